#!/usr/bin/python3
"""Writes examples/pdf/tour.pdf with cairo (Debian's python3-cairo): an A3 sheet as a CAD
program exports it, with what a PDF page brings to a plot: strokes of several widths and
colours, dashes, Bezier curves, fills with holes (even-odd and non-zero), a curved clip,
text, a picture, white paint over earlier lines, and a blank border round the drawing.

Usage: make_tour.py [OUT.pdf]
"""
import math
import sys

import cairo

MM = 72 / 25.4


def main(out):
    s = cairo.PDFSurface(out, 420 * MM, 297 * MM)
    c = cairo.Context(s)
    c.scale(MM, MM)
    # The frame and a title block, 20 mm in from the page's edge.
    c.set_line_width(0.7)
    c.rectangle(20, 20, 380, 257)
    c.stroke()
    c.rectangle(270, 237, 130, 40)
    c.stroke()
    c.select_font_face("DejaVu Sans")
    c.set_font_size(7)
    c.move_to(275, 252)
    c.show_text("Bracket, plate 3 mm")
    c.set_font_size(4)
    for k, line in enumerate(("Scale 1:1   Sheet A3", "Drawn: plothost tour", "Rev. B")):
        c.move_to(275, 260 + 6 * k)
        c.show_text(line)
    # A plate with bolt holes: one even-odd fill, holes stay empty.
    c.set_source_rgb(0.55, 0.55, 0.55)
    c.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    c.rectangle(40, 40, 160, 100)
    for x, y in ((60, 60), (180, 60), (60, 120), (180, 120)):
        c.new_sub_path()
        c.arc(x, y, 8, 0, 2 * math.pi)
    c.fill()
    # Centre lines, dash-dot, in red.
    c.set_source_rgb(0.8, 0, 0)
    c.set_line_width(0.25)
    c.set_dash([8, 2, 1, 2])
    for x, y in ((60, 60), (180, 60), (60, 120), (180, 120)):
        c.move_to(x - 12, y); c.line_to(x + 12, y)
        c.move_to(x, y - 12); c.line_to(x, y + 12)
    c.stroke()
    c.set_dash([])
    # A star, non-zero: its centre is filled.
    c.set_source_rgb(0, 0, 0.6)
    c.set_fill_rule(cairo.FILL_RULE_WINDING)
    c.move_to(300, 70)
    for i in range(1, 6):
        a = math.pi / 2 + i * 4 * math.pi / 5
        c.line_to(300 + 35 * math.cos(a), 105 - 35 * math.sin(a))
    c.close_path()
    c.fill()
    # Hatching cut by a round clip.
    c.save()
    c.arc(120, 200, 40, 0, 2 * math.pi)
    c.clip()
    c.set_source_rgb(0, 0, 0)
    c.set_line_width(0.35)
    for k in range(-20, 21):
        c.move_to(80 + 4 * k, 160)
        c.line_to(160 + 4 * k, 240)
    c.stroke()
    c.restore()
    c.set_line_width(0.5)
    c.arc(120, 200, 40, 0, 2 * math.pi)
    c.stroke()
    # A spline, thick, and a dimension line with arrows.
    c.set_line_width(1.0)
    c.move_to(180, 230)
    c.curve_to(210, 160, 250, 260, 290, 190)
    c.stroke()
    c.set_line_width(0.25)
    c.move_to(40, 150); c.line_to(200, 150)
    c.stroke()
    for x, d in ((40, 1), (200, -1)):
        c.move_to(x, 150); c.line_to(x + 4 * d, 148.5); c.line_to(x + 4 * d, 151.5); c.close_path()
        c.fill()
    c.set_font_size(4)
    c.move_to(112, 148)
    c.show_text("160")
    # A picture: a grey wedge with a disc, placed 60 x 40 mm.
    img = cairo.ImageSurface(cairo.FORMAT_RGB24, 240, 160)
    ic = cairo.Context(img)
    grad = cairo.LinearGradient(0, 0, 240, 0)
    grad.add_color_stop_rgb(0, 0.1, 0.1, 0.1)
    grad.add_color_stop_rgb(1, 0.95, 0.95, 0.95)
    ic.set_source(grad)
    ic.paint()
    ic.set_source_rgb(0, 0, 0)
    ic.arc(170, 80, 40, 0, 2 * math.pi)
    ic.fill()
    c.save()
    c.translate(320, 160)
    c.scale(60 / 240, 40 / 160)
    c.set_source_surface(img, 0, 0)
    c.paint()
    c.restore()
    # A white label box over the hatching's outline: white paint hides the lines under it.
    c.set_source_rgb(1, 1, 1)
    c.rectangle(140, 185, 40, 10)
    c.fill()
    c.set_source_rgb(0, 0, 0)
    c.move_to(143, 192)
    c.show_text("DETAIL A")
    s.finish()


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "examples/pdf/tour.pdf")
