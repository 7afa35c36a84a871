#!/usr/bin/python3
"""Dense PDF pages for the PDF benchmark, written by cairo (as many programs write PDF):

  make_pages.py map N OUT.pdf     one A1 page of a map: N entities (street polylines,
                                  building outlines, filled blocks with courtyards, circles,
                                  dashed boundaries, text labels)
  make_pages.py text PAGES OUT.pdf  PAGES A4 pages of running text (about 3,000 glyphs each)
"""
import math
import random
import sys

import cairo

MM = 72 / 25.4
WORDS = ("plotter driver sheet raster vector polygon halftone pen width line type drawing scale "
         "paper roll margin image band printer job request host layer frame title block").split()


def make_map(n, out):
    rnd = random.Random(1)
    w, h = 841, 594
    s = cairo.PDFSurface(out, w * MM, h * MM)
    c = cairo.Context(s)
    c.scale(MM, MM)
    c.select_font_face("DejaVu Sans")
    for i in range(n):
        kind = i % 6
        x, y = rnd.uniform(20, w - 40), rnd.uniform(20, h - 40)
        c.set_source_rgb(*[rnd.choice((0, 0.3, 0.6)) for _ in range(3)])
        if kind == 0:  # a street: a polyline of a few segments
            c.set_line_width(rnd.choice((0.25, 0.5, 1.0)))
            c.move_to(x, y)
            for _ in range(4):
                x, y = x + rnd.uniform(-15, 15), y + rnd.uniform(-15, 15)
                c.line_to(x, y)
            c.stroke()
        elif kind == 1:  # a building outline
            c.set_line_width(0.18)
            c.rectangle(x, y, rnd.uniform(2, 8), rnd.uniform(2, 8))
            c.stroke()
        elif kind == 2:  # a block with a courtyard (even-odd)
            c.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
            bw, bh = rnd.uniform(6, 14), rnd.uniform(6, 14)
            c.rectangle(x, y, bw, bh)
            c.rectangle(x + bw / 4, y + bh / 4, bw / 2, bh / 2)
            c.fill()
        elif kind == 3:  # a roundabout
            c.set_line_width(0.35)
            c.arc(x, y, rnd.uniform(1, 5), 0, 2 * math.pi)
            c.stroke()
        elif kind == 4:  # a boundary, dashed, curved
            c.set_line_width(0.25)
            c.set_dash([3, 1.5])
            c.move_to(x, y)
            c.curve_to(x + 10, y - 10, x + 20, y + 10, x + 30, y)
            c.stroke()
            c.set_dash([])
        else:  # a label
            c.set_font_size(rnd.choice((1.8, 2.5, 3.5)))
            c.move_to(x, y)
            c.show_text(rnd.choice(WORDS).capitalize() + " " + str(i))
    s.finish()


def make_text(pages, out):
    rnd = random.Random(2)
    s = cairo.PDFSurface(out, 210 * MM, 297 * MM)
    c = cairo.Context(s)
    c.scale(MM, MM)
    c.select_font_face("DejaVu Serif")
    c.set_font_size(3.5)
    for p in range(pages):
        for line in range(60):
            c.move_to(20, 20 + line * 4.3)
            words = []
            while sum(len(w) + 1 for w in words) < 50:
                words.append(rnd.choice(WORDS))
            c.show_text(" ".join(words))
        c.move_to(100, 285)
        c.show_text(str(p + 1))
        c.show_page()
    s.finish()


if __name__ == "__main__":
    kind, count, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    (make_map if kind == "map" else make_text)(count, out)
