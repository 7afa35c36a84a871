#!/usr/bin/python3
"""Plots PDF pages written by other programs (matplotlib, cairo, LibreCAD's dxf2pdf) and by hand through plothost and the
driver at 1:1, and compares the preview of each job with pdftoppm's render of the same
page at the same resolution: the dark pixels of both, each cut to its own ink and after a
small blur and aligned within 3 pixels, must overlap with an intersection over union of at least 0.9 (the DXF tests'
method and threshold). On a failure a side-by-side picture (ours, pdftoppm's, and their
overlap) is left in the current folder.

Usage: pdf_overlap_test.py PLOTHOST [KEEP_DIR]
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile

import cairo
import matplotlib
matplotlib.use("Agg")
import matplotlib.image
import matplotlib.pyplot as plt
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from ink import dark  # noqa: E402  (one definition of ink for both overlap tests)

DPI = 50
THRESHOLD = 0.9
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))  # the source tree


def chart(path):
    """matplotlib: axes, ticks and labels (text), curves, a dashed line, a filled area."""
    fig, ax = plt.subplots(figsize=(11, 8))
    x = np.linspace(0, 10, 500)
    ax.plot(x, np.sin(x), "k-", lw=2, label="sin x")
    ax.plot(x, np.cos(x), "--", color="tab:blue", lw=1.5, label="cos x")
    ax.fill_between(x, 0, 0.5 * np.sin(x), color="0.5")
    ax.set_title("Response", fontsize=20)
    ax.set_xlabel("time (s)")
    ax.legend(loc="lower left")
    ax.grid(True, color="0.3", lw=0.5)
    fig.savefig(path)
    plt.close(fig)


def shapes(path):
    """cairo: even-odd and non-zero fills with holes, a curved clip, dashes, text, Beziers."""
    s = cairo.PDFSurface(path, 842, 595)
    c = cairo.Context(s)
    c.set_line_width(3)
    c.rectangle(40, 40, 300, 200)
    c.stroke()
    c.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    c.rectangle(400, 40, 200, 200)
    c.rectangle(450, 90, 100, 100)
    c.fill()
    c.set_fill_rule(cairo.FILL_RULE_WINDING)
    c.move_to(190, 280)
    for i in range(1, 6):  # a pentagram: non-zero fills its centre
        a = math.pi / 2 + i * 4 * math.pi / 5
        c.line_to(190 + 110 * math.cos(a), 390 - 110 * math.sin(a))
    c.close_path()
    c.fill()
    c.save()
    c.arc(600, 420, 110, 0, 2 * math.pi)  # a round clip around hatching
    c.clip()
    c.set_line_width(2)
    for k in range(-12, 13):
        c.move_to(480 + k * 20, 300)
        c.line_to(720 + k * 20, 540)
    c.stroke()
    c.restore()
    c.set_dash([12, 6])
    c.move_to(40, 540)
    c.curve_to(200, 420, 300, 600, 420, 480)
    c.stroke()
    c.set_dash([])
    c.select_font_face("DejaVu Sans")
    c.set_font_size(36)
    c.move_to(300, 300)
    c.show_text("Plot 1:1")
    s.finish()


def picture(path):
    """matplotlib: a raster image (imshow) with axes around it."""
    fig, ax = plt.subplots(figsize=(8, 6))
    yy, xx = np.mgrid[0:60, 0:80]
    ax.imshow(np.sin(xx / 8.0) * np.cos(yy / 6.0), cmap="gray", interpolation="nearest")
    ax.set_title("Picture")
    fig.savefig(path)
    plt.close(fig)


def effects(path):
    """cairo: what driver requests cannot express (a gradient, a picture under a round
    clip), among vectors and text."""
    s = cairo.PDFSurface(path, 595, 420)
    c = cairo.Context(s)
    g = cairo.LinearGradient(40, 0, 300, 0)
    g.add_color_stop_rgb(0, 0, 0, 0)
    g.add_color_stop_rgb(1, 0.8, 0.8, 0.8)
    c.set_source(g)
    c.rectangle(40, 40, 260, 150)
    c.fill()
    img = cairo.ImageSurface(cairo.FORMAT_RGB24, 100, 100)
    ic = cairo.Context(img)
    ic.set_source_rgb(0.2, 0.2, 0.2)
    ic.paint()
    c.save()
    c.arc(450, 120, 70, 0, 2 * math.pi)
    c.clip()
    c.translate(370, 40)
    c.scale(1.6, 1.6)
    c.set_source_surface(img, 0, 0)
    c.paint()
    c.restore()
    c.set_source_rgb(0, 0, 0)
    c.set_line_width(3)
    c.rectangle(30, 30, 540, 360)
    c.stroke()
    c.select_font_face("DejaVu Sans")
    c.set_font_size(30)
    c.move_to(60, 300)
    c.show_text("Rendered parts")
    s.finish()


def librecad(path):
    """LibreCAD's dxf2pdf: the DXF tour drawing (every entity kind that plots), monochrome,
    fitted to an A3 page. It writes the PDF beside the DXF, under the DXF's name."""
    folder = os.path.dirname(path)
    dxf = os.path.join(folder, "librecad.dxf")
    shutil.copy(os.path.join(ROOT, "examples", "dxf", "tour.dxf"), dxf)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    subprocess.run(["librecad", "dxf2pdf", "-a", "-m", "-p", "420x297", dxf], cwd=folder, env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.path.exists(path):
        raise RuntimeError("librecad dxf2pdf wrote no " + path)


def hand_made(name):
    """A page written by hand (tests/data/pdf/make_clip_fixtures.py) around one construct:
    hatching under a clip by text, bars under a clip by a thick stroke, a word under a round
    clip."""
    def copy(path):
        shutil.copy(os.path.join(ROOT, "tests", "data", "pdf", name + ".pdf"), path)
    copy.__name__ = name
    return copy


def ink_crop(mask):
    rows, cols = np.nonzero(mask)
    if rows.size == 0:
        return mask[:0, :0]
    return mask[rows.min():rows.max() + 1, cols.min():cols.max() + 1]


def same_size(a, b):
    h, w = max(a.shape[0], b.shape[0]), max(a.shape[1], b.shape[1])
    pad = lambda m: np.pad(m, ((0, h - m.shape[0]), (0, w - m.shape[1])))
    return pad(a), pad(b)


def best_overlap(a, b):
    """The intersection over union of a and b, b shifted by up to 3 pixels each way: each
    picture is cut to its own ink, and the two ink boxes may differ by a pixel or two."""
    best = (0.0, a, b)
    for dy in range(-3, 4):
        for dx in range(-3, 4):
            s = np.roll(np.roll(b, dy, axis=0), dx, axis=1)
            iou = (a & s).sum() / max((a | s).sum(), 1)
            if iou > best[0]:
                best = (iou, a, s)
    return best


def side_by_side(a, b, path):
    h, w = a.shape
    out = np.ones((h, 3 * w + 20, 3))
    out[:, :w][a] = 0
    out[:, w + 10:2 * w + 10][b] = 0
    both = out[:, 2 * w + 20:]
    both[a & ~b] = (1, 0, 0)   # only ours: red
    both[b & ~a] = (0, 0, 1)   # only pdftoppm's: blue
    both[a & b] = (0, 0, 0)
    matplotlib.image.imsave(path, out)


def compare_all(plothost, work):
    passed = failed = 0
    for kind in (chart, shapes, picture, effects, librecad, hand_made("text_clip"), hand_made("stroke_clip"),
                 hand_made("text_in_circle")):
        name = kind.__name__
        pdf = os.path.join(work, name + ".pdf")
        kind(pdf)
        job = os.path.join(work, name + ".prn")
        ours = os.path.join(work, name + "_plotted.png")
        # Full size on A1 (the page's ink fits it), solid fills as pdftoppm paints them.
        subprocess.run([plothost, "plot", pdf, "-o", job, "--paper", "A1", "--set", "plot_flags=0"], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run([plothost, "preview", job, "-o", ours, "--dpi", str(DPI)], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["pdftoppm", "-r", str(DPI), "-gray", "-png", "-singlefile", pdf, os.path.join(work, name + "_pdftoppm")],
                       check=True)
        a, b = same_size(ink_crop(dark(ours)), ink_crop(dark(os.path.join(work, name + "_pdftoppm.png"))))
        a, b = np.pad(a, 3), np.pad(b, 3)
        iou, a, b = best_overlap(a, b)
        ok = iou >= THRESHOLD
        print("%s: ink overlap %.3f (%s)" % (name, iou, "ok" if ok else "below %.2f" % THRESHOLD))
        if not ok:
            picture_path = os.path.abspath("pdf_overlap_%s.png" % name)
            side_by_side(a, b, picture_path)
            print("  side by side (ours, pdftoppm's, overlap: red ours only, blue theirs only): %s" % picture_path)
        passed += ok
        failed += not ok
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


def main(argv):
    plothost = argv[1]
    if len(argv) > 2:
        os.makedirs(argv[2], exist_ok=True)
        return compare_all(plothost, argv[2])
    with tempfile.TemporaryDirectory() as work:
        return compare_all(plothost, work)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
