#!/usr/bin/python3
"""Writes a DXF drawing of N mixed entities for the DXF benchmarks: lines, arcs, circles,
polylines with bulges, text, and solid hatches with a hole, spread over an E-size sheet.

Usage: make_drawing.py N OUT.dxf"""
import random
import sys

import ezdxf


def main(n, path):
    rnd = random.Random(n)  # the same drawing for the same size
    doc = ezdxf.new("R2018")
    doc.header["$INSUNITS"] = 4
    msp = doc.modelspace()
    for i in range(n):
        x, y = rnd.uniform(20, 1180), rnd.uniform(20, 880)
        colour = rnd.randint(1, 255)
        kind = i % 20
        if kind < 8:
            msp.add_line((x, y), (x + rnd.uniform(-30, 30), y + rnd.uniform(-30, 30)), dxfattribs={"color": colour})
        elif kind < 11:
            msp.add_arc((x, y), rnd.uniform(2, 25), rnd.uniform(0, 180), rnd.uniform(180, 360), dxfattribs={"color": colour})
        elif kind < 13:
            msp.add_circle((x, y), rnd.uniform(1, 15), dxfattribs={"color": colour})
        elif kind < 14:
            msp.add_lwpolyline([(x, y, 0.5), (x + 20, y, 0), (x + 20, y + 10, -0.3), (x, y + 10, 0)], format="xyb",
                               close=True, dxfattribs={"color": colour})
        elif kind < 18:
            msp.add_text("R%d-%d" % (i, colour), dxfattribs={"height": rnd.uniform(2, 6), "color": colour,
                                                             "rotation": rnd.choice((0, 0, 90))}).set_placement((x, y))
        else:
            h = msp.add_hatch(color=colour)
            s = rnd.uniform(5, 20)
            h.paths.add_polyline_path([(x, y), (x + s, y), (x + s, y + s), (x, y + s)], is_closed=True)
            h.paths.add_polyline_path([(x + s / 4, y + s / 4), (x + s * 3 / 4, y + s / 4), (x + s * 3 / 4, y + s * 3 / 4),
                                       (x + s / 4, y + s * 3 / 4)], is_closed=True)
    doc.saveas(path)


if __name__ == "__main__":
    main(int(sys.argv[1]), sys.argv[2])
