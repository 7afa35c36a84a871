#!/usr/bin/python3
"""Writes tour.dxf (and its picture tour_picture.png): one drawing with every entity kind
plothost plots, for the README's DXF tour. Run it from this folder with Debian's Python."""
import math

import ezdxf
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np
from ezdxf.enums import TextEntityAlignment
from ezdxf.math import Vec2


def picture(path):
    # A small landscape: sky above, hills below, a sun in the upper right.
    h, w = 60, 90
    y, x = np.mgrid[0:h, 0:w]
    img = np.zeros((h, w, 3))
    img[..., 0] = 0.55 + 0.4 * y / h
    img[..., 1] = 0.7 + 0.25 * y / h
    img[..., 2] = 1.0
    hills = y > 38 + 6 * np.sin(x / 9.0)
    img[hills] = (0.25, 0.55, 0.2)
    sun = (x - 70) ** 2 + (y - 14) ** 2 < 64
    img[sun] = (1.0, 0.85, 0.1)
    plt.imsave(path, img)


def title_block(doc, msp):
    block = doc.blocks.new("TITLE")
    block.add_lwpolyline([(0, 0), (180, 0), (180, 40), (0, 40)], close=True, dxfattribs={"lineweight": 50})
    block.add_line((0, 20), (180, 20))
    block.add_attdef("TITLE", (5, 25), dxfattribs={"height": 8})
    block.add_attdef("SCALE", (5, 5), dxfattribs={"height": 6})
    ref = msp.add_blockref("TITLE", (390, 10))
    ref.add_auto_attribs({"TITLE": "DXF TOUR", "SCALE": "ALL ENTITY KINDS"})


def curves(msp):
    msp.add_line((10, 10), (120, 10), dxfattribs={"color": 1, "lineweight": 35})
    msp.add_circle((40, 60), 25, dxfattribs={"color": 5})
    msp.add_arc((40, 60), 32, 20, 160, dxfattribs={"color": 3, "linetype": "DASHED"})
    msp.add_ellipse((110, 60), major_axis=(30, 10), ratio=0.45, dxfattribs={"color": 6})
    msp.add_spline([(10, 110), (40, 140), (70, 100), (100, 135), (130, 110)], dxfattribs={"color": 4})
    msp.add_point((140, 20))
    msp.add_point((145, 20))


def polylines(msp):
    msp.add_lwpolyline([(160, 20, 0.5), (210, 20, 0), (210, 60, -0.6), (160, 60, 0)], format="xyb", close=True,
                       dxfattribs={"color": 2})
    msp.add_lwpolyline([(160, 80), (260, 80)], dxfattribs={"const_width": 3, "color": 1})
    p = msp.add_polyline2d([(160, 100), (190, 130), (220, 100), (250, 130)], dxfattribs={"color": 3})
    p.dxf.linetype = "CENTER"


def inserts(doc, msp):
    gear = doc.blocks.new("GEAR")
    gear.add_circle((0, 0), 8)
    for k in range(8):
        a = k * math.pi / 4
        gear.add_line((8 * math.cos(a), 8 * math.sin(a)), (12 * math.cos(a), 12 * math.sin(a)))
    pair = doc.blocks.new("PAIR")
    pair.add_blockref("GEAR", (0, 0))
    pair.add_blockref("GEAR", (25, 0), dxfattribs={"xscale": 0.6, "yscale": 0.6, "rotation": 22.5})
    msp.add_blockref("PAIR", (290, 30), dxfattribs={"color": 1})
    msp.add_blockref("PAIR", (290, 70), dxfattribs={"rotation": 30, "xscale": -1})  # mirrored
    arr = msp.add_blockref("GEAR", (290, 110), dxfattribs={"color": 5})
    arr.grid(size=(2, 3), spacing=(26, 26))  # a 2 x 3 array insert


def fills(msp):
    h = msp.add_hatch(color=1)
    h.paths.add_polyline_path([(10, 160), (90, 160), (90, 220), (10, 220)], is_closed=True)
    h.paths.add_polyline_path([(30, 175), (70, 175), (70, 205), (30, 205)], is_closed=True)
    p = msp.add_hatch()
    p.set_pattern_fill("ANSI31", color=3, scale=1.5)
    p.paths.add_polyline_path([(100, 160), (170, 160), (170, 220), (100, 220)], is_closed=True)
    msp.add_solid([(180, 160), (220, 160), (180, 200), (220, 200)], dxfattribs={"color": 6})
    msp.add_trace([(230, 160), (270, 160), (230, 170), (270, 170)], dxfattribs={"color": 2})
    msp.add_3dface([(230, 180), (270, 180), (270, 220), (230, 220)], dxfattribs={"color": 4})


def texts(msp):
    msp.add_text("Orvix 4410 DXF", dxfattribs={"height": 10, "color": 5}).set_placement((10, 240))
    msp.add_text("turned", dxfattribs={"height": 6, "rotation": 30}).set_placement((200, 240))
    msp.add_mtext("MTEXT over\\Ptwo lines", dxfattribs={"char_height": 6, "insert": (290, 260), "color": 1})


def dimensions(doc, msp):
    dim = msp.add_linear_dim(base=(10, 280), p1=(10, 260), p2=(120, 260), dimstyle="EZDXF",
                             override={"dimtxt": 5, "dimasz": 4, "dimexe": 2, "dimexo": 1, "dimgap": 1, "dimlfac": 1})
    dim.render()
    msp.add_leader([(150, 290), (170, 270), (190, 270)], override={"dimasz": 4})


def image_and_wipeout(doc, msp):
    idef = doc.add_image_def(filename="tour_picture.png", size_in_pixel=(90, 60))
    msp.add_image(idef, insert=(400, 80), size_in_units=(135, 90))
    msp.add_circle((520, 160), 14, dxfattribs={"color": 1})
    msp.add_wipeout([(500, 135), (545, 135), (545, 160), (500, 160)])  # hides the lower half


def layers(doc, msp):
    doc.layers.add("HIDDEN_NOTES").off()
    msp.add_text("this layer is off", dxfattribs={"layer": "HIDDEN_NOTES", "height": 5}).set_placement((300, 200))


def main():
    picture("tour_picture.png")
    doc = ezdxf.new("R2018", setup=True)
    doc.header["$INSUNITS"] = 4  # millimetres
    doc.header["$LWDISPLAY"] = 1
    doc.header["$LTSCALE"] = 8  # the line type patterns are drawn for metres
    msp = doc.modelspace()
    title_block(doc, msp)
    curves(msp)
    polylines(msp)
    inserts(doc, msp)
    fills(msp)
    texts(msp)
    dimensions(doc, msp)
    image_and_wipeout(doc, msp)
    layers(doc, msp)
    msp.add_xline((0, 0), (1, 0.2))  # a construction line: named, not plotted
    doc.saveas("tour.dxf")


main()
