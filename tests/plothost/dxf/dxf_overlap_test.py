#!/usr/bin/python3
"""Plots three DXF drawings of different kinds through plothost and the driver, and
compares the preview of each job with ezdxf's own matplotlib render of the same drawing
at the same scale: the dark pixels of both, after a small blur, must overlap with an
intersection over union of at least 0.9.

Usage: dxf_overlap_test.py PLOTHOST [KEEP_DIR]
"""
import logging
import math
import os
import subprocess
import sys
import tempfile

import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from ink import dark  # noqa: E402  (one definition of ink for both overlap tests)

import ezdxf
from ezdxf.addons.drawing import Frontend, RenderContext
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend

DPI = 50
SHEET_MM = (1219.2, 914.4)  # E-arch, the driver's default paper, margin 0
THRESHOLD = 0.9


def mechanical(doc, msp):
    """A flange: circles, arcs, bulged polylines, centre lines, a dimension."""
    doc.linetypes.add("CENTRE", pattern=[40.0, 30.0, -5.0, 0.0, -5.0])
    msp.add_circle((300, 400), 150, dxfattribs={"lineweight": 50})
    msp.add_circle((300, 400), 60, dxfattribs={"lineweight": 50})
    for k in range(6):
        a = k * math.pi / 3
        msp.add_circle((300 + 110 * math.cos(a), 400 + 110 * math.sin(a)), 12)
    msp.add_line((120, 400), (480, 400), dxfattribs={"linetype": "CENTRE"})
    msp.add_line((300, 220), (300, 580), dxfattribs={"linetype": "CENTRE"})
    msp.add_lwpolyline([(600, 250, 0), (900, 250, 0.4), (900, 550, 0), (600, 550, -0.4)], format="xyb", close=True,
                       dxfattribs={"lineweight": 70})
    msp.add_arc((750, 400), 100, 30, 330)
    msp.add_ellipse((750, 400), major_axis=(60, 20), ratio=0.5)
    dim = msp.add_linear_dim(base=(300, 150), p1=(150, 400), p2=(450, 400), dimstyle="EZDXF",
                             override={"dimtxt": 12, "dimasz": 10, "dimlfac": 1})
    dim.render()


def architectural(doc, msp):
    """A floor plan: wide walls, a solid hatch with a hole, furniture blocks, room names."""
    walls = [(100, 100), (1000, 100), (1000, 700), (100, 700)]
    msp.add_lwpolyline(walls, close=True, dxfattribs={"const_width": 12})
    msp.add_lwpolyline([(550, 100), (550, 450)], dxfattribs={"const_width": 8})
    h = msp.add_hatch(color=8)
    h.paths.add_polyline_path([(600, 150), (950, 150), (950, 400), (600, 400)], is_closed=True)
    h.paths.add_polyline_path([(700, 220), (850, 220), (850, 330), (700, 330)], is_closed=True)
    table = doc.blocks.new("TABLE")
    table.add_lwpolyline([(-40, -25), (40, -25), (40, 25), (-40, 25)], close=True)
    for x in (-50, 50):
        table.add_circle((x, 0), 8)
    msp.add_blockref("TABLE", (300, 500))
    msp.add_blockref("TABLE", (300, 250), dxfattribs={"rotation": 90})
    msp.add_blockref("TABLE", (800, 580), dxfattribs={"xscale": -1.5, "yscale": 1.5, "rotation": 15})
    msp.add_arc((550, 450), 90, 0, 90)  # a door swing
    msp.add_text("LIVING", dxfattribs={"height": 30}).set_placement((200, 620))
    msp.add_text("STUDY", dxfattribs={"height": 30, "rotation": 90}).set_placement((520, 200))


def schematic(doc, msp):
    """Notes and curves: MTEXT, splines, solids, a pattern hatch, an ellipse."""
    msp.add_mtext("NOTES\\P1. All curves are splines.\\P2. Fills are solid.", dxfattribs={
        "char_height": 25, "insert": (100, 800), "width": 700})
    msp.add_spline([(100, 300), (250, 500), (400, 150), (550, 450), (700, 250)], dxfattribs={"lineweight": 50})
    msp.add_spline([(100, 200), (300, 100), (500, 300), (700, 120)])
    msp.add_solid([(800, 100), (1000, 100), (800, 300), (1000, 300)])
    p = msp.add_hatch()
    p.set_pattern_fill("ANSI31", color=7, scale=8)
    p.paths.add_polyline_path([(800, 400), (1050, 400), (1050, 650), (800, 650)], is_closed=True)
    msp.add_ellipse((450, 600), major_axis=(200, 80), ratio=0.4, dxfattribs={"lineweight": 35})


def make(kind, path):
    doc = ezdxf.new("R2018")
    doc.header["$INSUNITS"] = 4
    kind(doc, doc.modelspace())
    doc.saveas(path)


class BlackFrontend(Frontend):
    """A monochrome printer prints every pen black: so does the reference."""

    def override_properties(self, entity, properties):
        properties.color = "#000000"


def reference(dxf_path, png_path):
    doc = ezdxf.readfile(dxf_path)
    fig = plt.figure(figsize=(SHEET_MM[0] / 25.4, SHEET_MM[1] / 25.4), dpi=DPI)
    ax = fig.add_axes([0, 0, 1, 1])
    ctx = RenderContext(doc)
    ctx.set_current_layout(doc.modelspace())
    ctx.current_layout_properties.set_colors("#ffffff")
    BlackFrontend(ctx, MatplotlibBackend(ax, adjust_figure=False)).draw_layout(doc.modelspace(), finalize=True)
    ax.set_xlim(0, SHEET_MM[0])
    ax.set_ylim(0, SHEET_MM[1])
    ax.set_aspect("auto")
    ax.axis("off")
    fig.savefig(png_path, dpi=DPI, facecolor="white")
    plt.close(fig)


def main(argv):
    logging.getLogger("matplotlib.font_manager").setLevel(logging.ERROR)  # SHX names fall back quietly
    plothost = argv[1]
    if len(argv) > 2:
        os.makedirs(argv[2], exist_ok=True)
        return compare_all(plothost, argv[2])
    with tempfile.TemporaryDirectory() as work:
        return compare_all(plothost, work)


def compare_all(plothost, work):
    shape = (round(SHEET_MM[1] / 25.4 * DPI), round(SHEET_MM[0] / 25.4 * DPI))
    passed = failed = 0
    for kind in (mechanical, architectural, schematic):
        name = kind.__name__
        dxf_path = os.path.join(work, name + ".dxf")
        make(kind, dxf_path)
        job = os.path.join(work, name + ".prn")
        ours = os.path.join(work, name + "_plotted.png")
        theirs = os.path.join(work, name + "_ezdxf.png")
        # Full size, the drawing's origin on the sheet's corner; solid fills, as the reference.
        subprocess.run([plothost, "plot", dxf_path, "-o", job, "--scale", "1:1", "--origin", "0,0",
                        "--set", "plot_flags=0"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([plothost, "preview", job, "-o", ours, "--dpi", str(DPI)], check=True, stdout=subprocess.DEVNULL)
        reference(dxf_path, theirs)
        a, b = dark(ours, shape), dark(theirs, shape)
        iou = (a & b).sum() / max((a | b).sum(), 1)
        ok = iou >= THRESHOLD
        print("%s: ink overlap %.3f (%s)" % (name, iou, "ok" if ok else "below %.2f" % THRESHOLD))
        passed += ok
        failed += not ok
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
