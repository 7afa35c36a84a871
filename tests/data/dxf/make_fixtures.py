#!/usr/bin/python3
"""Writes the small DXF drawings the DXF plotting tests read (run it from this folder).

Every drawing is in millimetres ($INSUNITS 4), so that plotted at 1:1 with the origin at
the sheet's corner a point (x, y) lands on host units (40 x, 40 y) at 1016 units per inch.
"""
import math

import ezdxf
from ezdxf.enums import TextEntityAlignment


def new(version="R2000"):
    doc = ezdxf.new(version)
    doc.header["$INSUNITS"] = 4
    return doc, doc.modelspace()


def lines_and_pens():
    doc, msp = new("R2010")  # true colour needs R2004 or later
    doc.layers.add("WALLS", color=3, lineweight=35)
    msp.add_line((10, 10), (110, 10), dxfattribs={"color": 1, "lineweight": 50})
    msp.add_line((10, 20), (110, 20), dxfattribs={"layer": "WALLS"})
    msp.add_line((10, 30), (110, 30), dxfattribs={"true_color": ezdxf.rgb2int((250, 5, 5))})
    msp.add_point((50, 50), dxfattribs={"color": 5})
    doc.saveas("lines_and_pens.dxf")


def curves():
    doc, msp = new()
    msp.add_circle((200, 200), 100, dxfattribs={"color": 2})
    msp.add_arc((200, 200), 50, 0, 90, dxfattribs={"color": 3})
    msp.add_ellipse((500, 200), major_axis=(120, 0), ratio=0.5, dxfattribs={"color": 4})
    msp.add_spline([(100, 400), (200, 500), (300, 380), (400, 450)], dxfattribs={"color": 6})
    doc.saveas("curves.dxf")


def polylines():
    doc, msp = new()
    # A half circle of radius 50 by bulge 1 from (100, 100) to (200, 100), then straight on.
    msp.add_lwpolyline([(100, 100, 1), (200, 100, 0), (300, 100, 0)], format="xyb", dxfattribs={"color": 1})
    # 4 mm wide.
    msp.add_lwpolyline([(100, 300), (300, 300)], dxfattribs={"color": 2, "const_width": 4})
    # The old POLYLINE entity.
    msp.add_polyline2d([(100, 400), (200, 450), (300, 400)], dxfattribs={"color": 3})
    doc.saveas("polylines.dxf")


def nested_inserts():
    doc, msp = new()
    inner = doc.blocks.new("INNER")
    inner.add_line((0, 0), (10, 0), dxfattribs={"color": 1})
    inner.add_circle((20, 0), 5, dxfattribs={"color": 2})
    outer = doc.blocks.new("OUTER")
    outer.add_blockref("INNER", (0, 0), dxfattribs={"rotation": 90})
    # Mirrored (x scale -1), rotated 30 degrees, twice the size.
    msp.add_blockref("OUTER", (300, 300), dxfattribs={"xscale": -2, "yscale": 2, "rotation": 30})
    doc.saveas("nested_inserts.dxf")


def hatch_with_hole():
    doc, msp = new()
    h = msp.add_hatch(color=1)
    h.paths.add_polyline_path([(100, 100), (300, 100), (300, 300), (100, 300)], is_closed=True)
    h.paths.add_polyline_path([(150, 150), (250, 150), (250, 250), (150, 250)], is_closed=True)
    p = msp.add_hatch(color=3)
    p.set_pattern_fill("ANSI31", color=3, scale=2)
    p.paths.add_polyline_path([(400, 100), (500, 100), (500, 200), (400, 200)], is_closed=True)
    doc.saveas("hatch_with_hole.dxf")


def text():
    doc, msp = new()
    msp.add_text("HI", dxfattribs={"height": 40, "color": 1}).set_placement((100, 100))
    msp.add_mtext("two\\Plines", dxfattribs={"char_height": 20, "color": 2, "insert": (100, 300)})
    doc.saveas("text.dxf")


def image():
    # A 4 x 4 grey picture: the top half black, the bottom half white.
    with open("updown.pgm", "wb") as f:
        f.write(b"P5 4 4 255\n" + bytes([0] * 8 + [255] * 8))
    doc, msp = new()
    idef = doc.add_image_def(filename="updown.pgm", size_in_pixel=(4, 4))
    msp.add_image(idef, insert=(100, 100), size_in_units=(200, 200))
    see_through = msp.add_image(idef, insert=(400, 100), size_in_units=(100, 100))
    see_through.dxf.flags |= see_through.USE_TRANSPARENCY
    doc.saveas("image.dxf")


def layers():
    doc, msp = new()
    doc.layers.add("OFF").off()
    doc.layers.add("FROZEN").freeze()
    doc.layers.add("NOPLOT", plot=False)
    msp.add_line((0, 0), (100, 0), dxfattribs={"layer": "OFF"})
    msp.add_line((0, 10), (100, 10), dxfattribs={"layer": "FROZEN"})
    msp.add_line((0, 20), (100, 20), dxfattribs={"layer": "NOPLOT"})
    msp.add_line((0, 30), (100, 30), dxfattribs={"color": 4})
    doc.saveas("layers.dxf")


def unsupported():
    doc, msp = new()
    msp.add_line((0, 0), (100, 0))
    msp.add_xline((0, 0), (1, 1))
    msp.add_ray((0, 0), (1, 0))
    doc.saveas("unsupported.dxf")


def linetypes():
    doc, msp = new()
    doc.linetypes.add("PLOTDASH", pattern=[10.0, 5.0, -5.0], description="dash 5 gap 5")
    msp.add_line((0, 100), (100, 100), dxfattribs={"linetype": "PLOTDASH", "color": 1})
    doc.saveas("linetypes.dxf")


def solids():
    doc, msp = new()
    msp.add_solid([(100, 100), (200, 100), (100, 200), (200, 200)], dxfattribs={"color": 1})
    msp.add_trace([(300, 100), (400, 100), (300, 150), (400, 150)], dxfattribs={"color": 2})
    msp.add_3dface([(500, 100), (600, 100), (600, 200), (500, 200)], dxfattribs={"color": 3})
    doc.saveas("solids.dxf")


def big_fill():
    doc, msp = new()
    h = msp.add_hatch(color=1)
    h.paths.add_polyline_path([(300 + 250 * math.cos(a / 1500 * 2 * math.pi),
                                300 + 250 * math.sin(a / 1500 * 2 * math.pi)) for a in range(1500)], is_closed=True)
    doc.saveas("big_fill.dxf")


def versions():
    # The same two lines as an R12 ASCII file and an R2018 binary file.
    for version, name, fmt in (("R12", "r12_ascii.dxf", "asc"), ("R2018", "r2018_binary.dxf", "bin")):
        doc, msp = new(version)
        msp.add_line((10, 10), (110, 10), dxfattribs={"color": 1})
        msp.add_circle((60, 60), 25, dxfattribs={"color": 3})
        doc.saveas(name, fmt=fmt)


def r12_viewport_without_xdata():
    # Some writers leave an R12 VIEWPORT's XDATA (its view) out: the drawing still plots.
    doc, msp = new("R12")
    msp.add_line((10, 10), (110, 10), dxfattribs={"color": 1})
    doc.saveas("r12_viewport_without_xdata.dxf")
    text = open("r12_viewport_without_xdata.dxf").read()
    viewport = "  0\nVIEWPORT\n  8\n0\n 67\n1\n 10\n100.0\n 20\n100.0\n 30\n0.0\n 40\n50.0\n 41\n50.0\n 68\n1\n 69\n2\n"
    at = text.index("  0\nENDSEC", text.index("ENTITIES"))
    open("r12_viewport_without_xdata.dxf", "w").write(text[:at] + viewport + text[at:])


def array_with_attributes():
    doc, msp = new()
    tag = doc.blocks.new("TAG")
    tag.add_circle((0, 0), 5, dxfattribs={"color": 2})
    tag.add_attdef("NO", (-3, -2), dxfattribs={"height": 4})
    ref = msp.add_blockref("TAG", (100, 100))
    ref.add_auto_attribs({"NO": "7"})
    grid = msp.add_blockref("TAG", (200, 100))
    grid.grid(size=(2, 3), spacing=(20, 30))  # 2 rows, 3 columns
    doc.saveas("array_with_attributes.dxf")


def wipeout():
    doc, msp = new()
    msp.add_line((0, 100), (200, 100), dxfattribs={"color": 1})
    msp.add_wipeout([(50, 50), (150, 50), (150, 150), (50, 150)])
    msp.add_line((0, 120), (200, 120), dxfattribs={"color": 2})  # drawn after it: whole
    doc.saveas("wipeout.dxf")


def paper_layout():
    doc, msp = new("R2018")
    for i in range(10):
        msp.add_circle((i * 30, 0), 10, dxfattribs={"color": 1})
    lay = doc.layouts.new("Sheet1")
    lay.page_setup(size=(420, 297), margins=(10, 10, 10, 10), units="mm")
    lay.add_line((0, 0), (400, 0), dxfattribs={"color": 2})
    # Shows model space 100 +- 100 by 0 +- 50 at 1:1, from 100,100 to 300,200 on paper.
    lay.add_viewport(center=(200, 150), size=(200, 100), view_center_point=(100, 0), view_height=100)
    doc.saveas("paper_layout.dxf")


def arcs_through_zero():
    doc, msp = new()
    # The 90 degrees right of 100,100, through 0 degrees.
    msp.add_arc((100, 100), 50, 300, 30, dxfattribs={"color": 1})
    # Mirrored (extrusion 0,0,-1): the centre lands on 300,100 and the arc left of it.
    msp.add_arc((-300, 100), 50, 300, 30, dxfattribs={"color": 2, "extrusion": (0, 0, -1)})
    doc.saveas("arcs_through_zero.dxf")


def wide_frame():
    doc, msp = new()
    # A 2 mm wide frame on the drawing's extents, and a thin line across it.
    msp.add_lwpolyline([(0, 0), (400, 0), (400, 250), (0, 250)], close=True, dxfattribs={"lineweight": 200})
    msp.add_line((0, 125), (400, 125))
    doc.saveas("wide_frame.dxf")


def wide_crossing():
    doc, msp = new()
    # A wide LWPOLYLINE folding back over its first segment at 150,100 ...
    msp.add_lwpolyline([(100, 100), (200, 100), (200, 200), (150, 200), (150, 50)], dxfattribs={"const_width": 10})
    # ... and a thick old-style POLYLINE drawn as a figure crossing itself at 350,150.
    p = msp.add_polyline2d([(300, 100), (400, 200), (400, 100), (300, 200)])
    for v in p.vertices:
        v.dxf.start_width = v.dxf.end_width = 8
    doc.saveas("wide_crossing.dxf")


def paper_viewports():
    doc, msp = new("R2018")
    doc.layers.add("SHOWN", color=1)
    doc.layers.add("FROZEN", color=3)
    # Model: horizontal lines 0..100 at y = 0 (SHOWN), 10 (FROZEN in the first viewport)
    # and, inside a block, 20 (FROZEN) and 30 (SHOWN).
    msp.add_line((0, 0), (100, 0), dxfattribs={"layer": "SHOWN"})
    msp.add_line((0, 10), (100, 10), dxfattribs={"layer": "FROZEN"})
    inner = doc.blocks.new("INNER")
    inner.add_line((0, 20), (100, 20), dxfattribs={"layer": "FROZEN"})
    inner.add_line((0, 30), (100, 30), dxfattribs={"layer": "SHOWN"})
    msp.add_blockref("INNER", (0, 0))
    lay = doc.layouts.new("Sheet1")
    lay.page_setup(size=(420, 297), margins=(0, 0, 0, 0), units="mm")
    # 1: model 50,15 at paper 100,100, 1:1, layer FROZEN frozen here.
    vp = lay.add_viewport(center=(100, 100), size=(120, 60), view_center_point=(50, 15), view_height=60)
    vp.frozen_layers = ["FROZEN"]
    # 2: the same view centre, but about the target point 1000,0: model 1050,15 at paper
    # 300,100, so the lines (x 0..100) are not in its window.
    vp = lay.add_viewport(center=(300, 100), size=(120, 60), view_center_point=(50, 15), view_height=60)
    vp.dxf.view_target_point = (1000, 0, 0)
    # 3: model 50,15 at paper 100,220 through a triangle (paper 40,190 - 160,190 - 100,250).
    tri = lay.add_lwpolyline([(40, 190), (160, 190), (100, 250)], close=True)
    vp = lay.add_viewport(center=(100, 220), size=(120, 60), view_center_point=(50, 15), view_height=60)
    vp.dxf.flags |= 65536  # non-rectangular clipping
    vp.dxf.clipping_boundary_handle = tri.dxf.handle
    # A solid-filled logo in the title block: hatches and a SOLID inside a block.
    logo = doc.blocks.new("LOGO")
    h = logo.add_hatch(color=5)
    h.paths.add_polyline_path([(0, 0), (10, 0), (10, 10), (0, 10)], is_closed=True)
    logo.add_solid([(20, 0), (30, 0), (20, 10), (30, 10)], dxfattribs={"color": 5})
    # A hatch named SOLID whose writer left the solid-fill flag at 0.
    h = logo.add_hatch(color=5)
    h.paths.add_polyline_path([(40, 0), (50, 0), (50, 10), (40, 10)], is_closed=True)
    h.dxf.solid_fill = 0
    h.dxf.pattern_name = "SOLID"
    lay.add_blockref("LOGO", (350, 20))
    doc.saveas("paper_viewports.dxf")


def viewport_fill():
    doc, msp = new("R2018")
    # Model: a solid square 0..100 x 0..60 with a square hole 40..60 x 20..40.
    h = msp.add_hatch(color=1)
    h.paths.add_polyline_path([(0, 0), (100, 0), (100, 60), (0, 60)], is_closed=True, flags=1)
    h.paths.add_polyline_path([(40, 20), (60, 20), (60, 40), (40, 40)], is_closed=True, flags=16)
    lay = doc.layouts.new("Sheet1")
    lay.page_setup(size=(420, 297), margins=(0, 0, 0, 0), units="mm")
    # Model 50,30 at paper 100,100, 1:1 (the square from 50,70 to 150,130), seen through
    # the triangle 40,70 - 160,70 - 100,130.
    tri = lay.add_lwpolyline([(40, 70), (160, 70), (100, 130)], close=True)
    vp = lay.add_viewport(center=(100, 100), size=(120, 60), view_center_point=(50, 30), view_height=60)
    vp.dxf.flags |= 65536  # non-rectangular clipping
    vp.dxf.clipping_boundary_handle = tri.dxf.handle
    doc.saveas("viewport_fill.dxf")


def missing_fonts():
    doc, msp = new()
    doc.styles.new("GONE", dxfattribs={"font": "nosuchfont.ttf"})
    doc.styles.new("STROKES", dxfattribs={"font": "romans.shx"})
    msp.add_text("ABC", dxfattribs={"style": "GONE", "height": 5, "insert": (10, 10)})
    msp.add_text("DEF", dxfattribs={"style": "STROKES", "height": 5, "insert": (10, 20)})
    msp.add_text("GHI", dxfattribs={"height": 5, "insert": (10, 30)})  # the default style
    doc.saveas("missing_fonts.dxf")


def pictures_that_cannot_plot():
    doc, msp = new()
    msp.add_line((0, 0), (200, 0))
    # A picture whose file is nowhere, and one turned 30 degrees off the sheet's axes.
    gone = doc.add_image_def(filename="nowhere/missing.png", size_in_pixel=(4, 4))
    msp.add_image(gone, insert=(0, 10), size_in_units=(50, 50))
    there = doc.add_image_def(filename="updown.pgm", size_in_pixel=(4, 4))
    msp.add_image(there, insert=(100, 10), size_in_units=(50, 50), rotation=30)
    doc.saveas("pictures_that_cannot_plot.dxf")


def stray_header_endsec():
    doc, msp = new()
    doc.header["$INSUNITS"] = 5  # centimetres, after the stray ENDSEC below
    msp.add_line((0, 0), (10, 0))
    doc.saveas("stray_header_endsec.dxf")
    # As an old dxflib writes it: the HEADER section ended after its first variable,
    # the other variables after that.
    text = open("stray_header_endsec.dxf").read()
    first = text.index("$ACADVER\n  1\nAC1015\n") + len("$ACADVER\n  1\nAC1015\n")
    open("stray_header_endsec.dxf", "w").write(text[:first] + "  0\nENDSEC\n" + text[first:])


def missing_picture_only():
    doc, msp = new()
    gone = doc.add_image_def(filename="gone.png", size_in_pixel=(4, 4))
    msp.add_image(gone, insert=(0, 0), size_in_units=(50, 50))
    doc.saveas("missing_picture_only.dxf")


def skipped_kinds():
    doc, msp = new("R2018")
    msp.add_line((0, 0), (100, 0))
    # A spline through fit points, three of them in a line (the library cannot estimate
    # its tangents): drawn through them all the same.
    msp.add_spline([(0, 50), (50, 90), (100, 50), (150, 10)])
    # What does not plot is named with its reason: text standing out of the drawing plane,
    # a drawing referenced from outside (not loaded), a block that contains itself (drawn
    # once, its line at x = 200).
    msp.add_text("UP", dxfattribs={"height": 5, "extrusion": (1, 0, 0)})
    doc.add_xref_def("other.dxf", "OTHER")
    msp.add_blockref("OTHER", (0, 0))
    loop = doc.blocks.new("LOOP")
    loop.add_line((0, 0), (0, 50))
    loop.add_blockref("LOOP", (10, 0))
    msp.add_blockref("LOOP", (200, 0))
    # Text in a style the drawing does not define (as LibreCAD's sheet frames have): it
    # plots in the default font.
    msp.add_mtext("NOTE", dxfattribs={"char_height": 5, "insert": (0, 100), "style": "NO_SUCH_STYLE"})
    doc.saveas("skipped_kinds.dxf")


def unicode_escapes():
    # The same word in an R2000 file, which holds it as \U+ escapes (lower-case hex digits,
    # as LibreCAD's frames have), and in an R2018 file as the characters themselves.
    for version, name in (("R2000", "unicode_escapes.dxf"), ("R2018", "unicode_utf8.dxf")):
        doc, msp = new(version)
        msp.add_mtext("\u041b\u0438\u0441\u0442", dxfattribs={"char_height": 5, "insert": (10, 20)})
        doc.saveas(name)


for make in (unicode_escapes, r12_viewport_without_xdata, skipped_kinds, paper_viewports, wide_crossing, wide_frame, arcs_through_zero, versions, array_with_attributes, wipeout, paper_layout, lines_and_pens, curves, polylines, nested_inserts, hatch_with_hole, text, image, layers,
             unsupported, linetypes, solids, big_fill, viewport_fill, missing_fonts, pictures_that_cannot_plot,
             stray_header_endsec, missing_picture_only):
    make()
# A drawing cut short and one with a broken group code.
data = open("lines_and_pens.dxf").read()
open("truncated.dxf", "w").write(data[: len(data) * 2 // 3])
open("bad_group_code.dxf", "w").write(data.replace("\n 10\n", "\nXX\n", 1))
