#!/usr/bin/python3
"""ezdxf's own reference renderer (its matplotlib back-end): a DXF drawing to a PNG of the
given size in millimetres at the given resolution, the drawing fitted to it.

Usage: ezdxf_render.py DRAWING.dxf OUT.png DPI WIDTH_MM HEIGHT_MM"""
import logging
import sys

import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt

import ezdxf
from ezdxf.addons.drawing import Frontend, RenderContext
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend


def main(path, png, dpi, width_mm, height_mm):
    logging.getLogger("matplotlib.font_manager").setLevel(logging.ERROR)
    doc = ezdxf.readfile(path)
    fig = plt.figure(figsize=(width_mm / 25.4, height_mm / 25.4), dpi=dpi)
    ax = fig.add_axes([0, 0, 1, 1])
    ctx = RenderContext(doc)
    ctx.set_current_layout(doc.modelspace())
    ctx.current_layout_properties.set_colors("#ffffff")
    Frontend(ctx, MatplotlibBackend(ax, adjust_figure=False)).draw_layout(doc.modelspace(), finalize=True)
    ax.set_aspect("equal", adjustable="datalim")
    ax.axis("off")
    fig.savefig(png, dpi=dpi, facecolor="white")
    plt.close(fig)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]))
