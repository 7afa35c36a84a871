#!/usr/bin/python3
"""Plots each drawing of the DXF corpus (scripts/dxf_corpus) through plothost and compares
the job's preview with two other renderers by their ink: ezdxf's own matplotlib back-end
(which shares plothost's reading front end) and LibreCAD's dxf2pdf (an independent
reader), rasterised by pdftoppm. Each picture is cut to its ink's bounding box and scaled
into the same frame (the renderers fit and centre differently), blurred a little, and
the dark pixels of each pair compared by intersection over union (the DXF tests' ink
overlap) and, tolerant of line widths, by the share of each one's ink lying within two
pixels of the other's; the two renderers that agree on a drawing outvote the third.

Usage: dxf_compare.py [--reuse] PLOTHOST CORPUS_DIR OUT_DIR [NAME_FILTER]
Prints one line per drawing and a summary; writes OUT_DIR/compare.tsv."""
import csv
import os
import subprocess
import sys
import time

import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.image

HERE = os.path.dirname(os.path.abspath(__file__))
DPI = 50
FRAME = 400  # pixels: the longer side of the common frame
TIMEOUT = 120


def run(args, timeout=TIMEOUT, cwd=None):
    try:
        r = subprocess.run(args, capture_output=True, text=True, timeout=timeout, cwd=cwd)
        return r.returncode, r.stdout + r.stderr
    except subprocess.TimeoutExpired:
        return -1, "timeout"


def grey(png):
    img = matplotlib.image.imread(png)
    if img.ndim == 3:
        img = img[..., :3].mean(axis=2)
    if img.max() > 1:
        img = img / 255.0
    return img


def framed(png):
    """The picture's ink, cut to its bounding box and scaled into a FRAME x FRAME square
    (aspect kept, centred), as booleans after a small blur; None when there is no ink."""
    img = grey(png) < 0.5
    ys, xs = np.nonzero(img)
    if not len(xs):
        return None
    img = img[ys.min(): ys.max() + 1, xs.min(): xs.max() + 1]
    h, w = img.shape
    k = FRAME / max(h, w)
    out = np.zeros((FRAME, FRAME), dtype=float)
    nh, nw = max(1, int(h * k)), max(1, int(w * k))
    # Any ink in a target pixel's source area counts (thin lines survive shrinking).
    yi = (np.arange(h) * k).astype(int).clip(0, nh - 1)
    xi = (np.arange(w) * k).astype(int).clip(0, nw - 1)
    small = np.zeros((nh, nw), dtype=bool)
    yy, xx = np.nonzero(img)
    small[yi[yy], xi[xx]] = True
    oy, ox = (FRAME - nh) // 2, (FRAME - nw) // 2
    out[oy:oy + nh, ox:ox + nw] = small
    return out > 0


def blurred(mask):
    """The DXF tests' small blur (a 5 x 5 box), as booleans."""
    if mask is None:
        return None
    padded = np.pad(mask.astype(float), 2)
    return sum(padded[dy:dy + FRAME, dx:dx + FRAME] for dy in range(5) for dx in range(5)) / 25 > 0.04


def dilated(mask, r=2):
    padded = np.pad(mask, r)
    out = np.zeros_like(mask)
    for dy in range(2 * r + 1):
        for dx in range(2 * r + 1):
            out |= padded[dy:dy + FRAME, dx:dx + FRAME]
    return out


def near(a, b):
    """Line-width tolerant agreement: the smaller of the share of a's ink within two
    frame pixels of b's and the share of b's within two of a's (a renderer that draws
    lineweights wider is not a different drawing)."""
    if a is None or b is None:
        return float("nan")
    return min((a & dilated(b)).sum() / max(a.sum(), 1), (b & dilated(a)).sum() / max(b.sum(), 1))


def iou(a, b):
    """The DXF tests' ink overlap: intersection over union of the blurred ink."""
    if a is None or b is None:
        return float("nan")
    a, b = blurred(a), blurred(b)
    return (a & b).sum() / max((a | b).sum(), 1)


def unturned(png, turned):
    """plothost's picture, turned back when the fit turned the drawing a quarter turn
    (counter-clockwise on the sheet)."""
    pic = framed(png)
    return np.rot90(pic, k=-1) if pic is not None and turned else pic


def librecad(src, stem):
    """LibreCAD's render, fitted to its page: dxf2pdf writes NAME.pdf beside a drawing
    NAME.dxf (whatever -o says) on a page of its own choosing, so the drawing is copied
    into the output folder first and the page rasterised 2400 pixels across."""
    copy = stem + "_librecad.dxf"
    pdf = stem + "_librecad.pdf"
    with open(src, "rb") as a, open(copy, "wb") as b:
        b.write(a.read())
    if os.path.exists(pdf):
        os.remove(pdf)
    code, _ = run(["librecad", "dxf2pdf", "-a", "-m", os.path.basename(copy)], cwd=os.path.dirname(copy) or ".")
    os.remove(copy)
    if code != 0 or not os.path.exists(pdf):
        return None
    if run(["pdftoppm", "-scale-to", "2400", "-gray", "-png", "-singlefile", pdf, stem + "_librecad"])[0] != 0:
        return None
    return framed(stem + "_librecad.png")


def ezdxf_render(src, png):
    """ezdxf's matplotlib render of model space, every colour black, fitted to the figure."""
    import logging
    import matplotlib.pyplot as plt
    import ezdxf
    from ezdxf.addons.drawing import Frontend, RenderContext
    from ezdxf.addons.drawing.matplotlib import MatplotlibBackend

    class Black(Frontend):
        def override_properties(self, entity, properties):
            properties.color = "#000000"

    logging.getLogger("matplotlib.font_manager").setLevel(logging.ERROR)
    doc = ezdxf.readfile(src)
    fig = plt.figure(figsize=(48, 36), dpi=DPI)
    ax = fig.add_axes([0, 0, 1, 1])
    ctx = RenderContext(doc)
    ctx.set_current_layout(doc.modelspace())
    ctx.current_layout_properties.set_colors("#ffffff")
    Black(ctx, MatplotlibBackend(ax)).draw_layout(doc.modelspace(), finalize=True)
    ax.axis("off")
    fig.savefig(png, dpi=DPI, facecolor="white")
    plt.close(fig)
    return 0


AGREE, MARGIN = 0.7, 0.2  # ink overlap of two that agree, and how far below it the third is


def summarise(rows):
    """Which renderer stands alone on each drawing: the two that agree outvote the third."""
    groups = {"all agree": [], "plothost alone differs": [], "ezdxf alone differs": [],
              "LibreCAD alone differs": [], "unclear": [], "not compared": []}
    for name, _, _, _, pe, pl, el, _, _ in rows:
        if any(v != v for v in (pe, pl, el)):  # nan: a renderer drew nothing or failed
            groups["not compared"].append(name)
        elif min(pe, pl, el) >= AGREE:
            groups["all agree"].append(name)
        elif el >= AGREE and max(pe, pl) < el - MARGIN:
            groups["plothost alone differs"].append(name)
        elif pl >= AGREE and max(pe, el) < pl - MARGIN:
            groups["ezdxf alone differs"].append(name)
        elif pe >= AGREE and max(pl, el) < pe - MARGIN:
            groups["LibreCAD alone differs"].append(name)
        else:
            groups["unclear"].append(name)
    for group, names in groups.items():
        print("%s: %d%s" % (group, len(names), (" (" + ", ".join(names) + ")") if names and group != "all agree" else ""))


def main(argv):
    reuse = "--reuse" in argv  # score the pictures an earlier run left, render nothing
    argv = [a for a in argv if a != "--reuse"]
    plothost, corpus, out = argv[1:4]
    only = argv[4] if len(argv) > 4 else ""
    os.makedirs(out, exist_ok=True)
    names = sorted(f for f in os.listdir(corpus) if f.lower().endswith(".dxf") and only in f)
    rows = []
    for name in names:
        src = os.path.join(corpus, name)
        stem = os.path.join(out, os.path.splitext(name)[0])
        t0 = time.time()
        summary = stem + "_plothost.txt"
        if reuse and os.path.exists(summary):
            code, text = 0, open(summary).read()
        else:
            # What plothost would refuse (a missing picture, content off the sheet) is plotted
            # without and named: the comparison is of what plots.
            code, text = run([plothost, "plot", src, "-o", stem + ".prn", "--set", "plot_flags=0", "--allow-dropped"])
            if code == 0:
                code = run([plothost, "preview", stem + ".prn", "-o", stem + "_plothost.png", "--dpi", str(DPI)])[0]
            if code != 0 and os.path.exists(stem + "_plothost.png"):
                os.remove(stem + "_plothost.png")
            with open(summary, "w") as f:
                f.write(text)
        ours = None
        if code == 0 and os.path.exists(stem + "_plothost.png"):
            ours = unturned(stem + "_plothost.png", "turned a quarter turn" in text)
        warn = ""
        for line in text.splitlines():
            if line.strip().startswith("not plotted:"):
                warn = line.strip()[len("not plotted:"):].strip()
        if code != 0:
            warn = "plot failed: " + text.strip().splitlines()[-1] if text.strip() else "plot failed"
        t1 = time.time()
        ez = lc = None
        if reuse:
            ez = framed(stem + "_ezdxf.png") if os.path.exists(stem + "_ezdxf.png") else None
            lc = framed(stem + "_librecad.png") if os.path.exists(stem + "_librecad.png") else None
        else:
            if run(["/usr/bin/python3", os.path.abspath(__file__), "--ezdxf", src, stem + "_ezdxf.png"])[0] == 0:
                ez = framed(stem + "_ezdxf.png")
            lc = librecad(src, stem)
        row = (name, iou(ours, ez), iou(ours, lc), iou(ez, lc), near(ours, ez), near(ours, lc), near(ez, lc),
               t1 - t0, warn)
        rows.append(row)
        print("%-60s overlap plothost~ezdxf %.2f plothost~librecad %.2f ezdxf~librecad %.2f; "
              "within 2 px %.2f %.2f %.2f; %.1f s %s" % row, flush=True)
    summarise(rows)
    with open(os.path.join(out, "compare.tsv"), "w", newline="") as f:
        w = csv.writer(f, delimiter="\t")
        w.writerow(["drawing", "overlap plothost~ezdxf", "overlap plothost~librecad", "overlap ezdxf~librecad",
                    "within 2 px plothost~ezdxf", "within 2 px plothost~librecad", "within 2 px ezdxf~librecad",
                    "plot s", "not plotted"])
        w.writerows(rows)
    return 0


if __name__ == "__main__":
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    if len(sys.argv) == 4 and sys.argv[1] == "--ezdxf":
        sys.exit(ezdxf_render(sys.argv[2], sys.argv[3]))
    sys.exit(main(sys.argv))
