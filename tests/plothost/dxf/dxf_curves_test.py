#!/usr/bin/python3
"""Every curved DXF kind as the reading back-end (plothost/inputs/dxf/dxf_primitives.py) writes
it: arcs that pass through 0 degrees, mirrored ones (extrusion 0,0,-1, or a block
inserted with a negative scale), ellipse arcs by their parameters, bulges of both signs,
hatch boundary arcs and ellipse edges with their clockwise flag, splines. Each case names
points the curve must pass through (or a fill must cover) and points where there must be
no ink, in the case's own coordinates; the cases are drawn in model space as they are,
inside blocks inserted straight, mirrored and turned (also nested in a block scaled
unevenly), and through a paper-space viewport.

Usage: dxf_curves_test.py BACKEND_SCRIPT
"""
import math
import os
import subprocess
import sys
import tempfile

import ezdxf
from ezdxf.math import Matrix44, Vec3

# Each case: (name, draw(layout), [points on the ink], [points with no ink]). A fill's
# points are inside or outside it; a line's points on or away from it.


def arc_through_zero(msp):
    msp.add_arc((100, 100), 50, 300, 30)  # the 90 degrees on the right


def arc_mirrored(msp):
    # Extrusion 0,0,-1: the OCS x axis is -x, so the right-hand arc of the OCS lands on
    # the left of the centre, which is at x = -100.
    msp.add_arc((100, 100), 50, 300, 30, dxfattribs={"extrusion": (0, 0, -1)})


def circle(msp):
    msp.add_circle((100, 100), 50, dxfattribs={"extrusion": (0, 0, -1)})


def ellipse_through_zero(msp):
    msp.add_ellipse((100, 100), major_axis=(50, 0), ratio=0.5, start_param=5.0, end_param=1.0)


def ellipse_mirrored(msp):
    # The minor axis is extrusion x major: (0, -25), so parameter t lies at
    # (100 + 50 cos t, 100 - 25 sin t).
    msp.add_ellipse((100, 100), major_axis=(50, 0), ratio=0.5, start_param=5.0, end_param=1.0,
                    dxfattribs={"extrusion": (0, 0, -1)})


def lwpolyline_bulges(msp):
    # Bulge 1 is a half circle turning left (counter-clockwise), -1 turning right.
    msp.add_lwpolyline([(0, 0, 1), (100, 0, -1), (200, 0, 0)], format="xyb")


def lwpolyline_mirrored(msp):
    msp.add_lwpolyline([(0, 0, 1), (100, 0, 0)], format="xyb", dxfattribs={"extrusion": (0, 0, -1)})


def polyline_bulges(msp):
    p = msp.add_polyline2d([(0, 0), (100, 0), (200, 0)])
    p.vertices[0].dxf.bulge = 1
    p.vertices[1].dxf.bulge = -1


def hatch_arc_ccw(msp):
    # A D: the straight side on x = 0, the round side through 0 degrees.
    h = msp.add_hatch()
    e = h.paths.add_edge_path()
    e.add_line((0, 50), (0, -50))
    e.add_arc((0, 0), 50, 270, 90, ccw=True)


def hatch_arc_cw(msp):
    # The same D travelled the other way: a clockwise arc edge from 90 through 0 to 270
    # degrees, which the file stores as 270 and 90 with the counter-clockwise flag 0.
    h = msp.add_hatch()
    e = h.paths.add_edge_path()
    e.add_line((0, -50), (0, 50))
    e.add_arc((0, 0), 50, 270, 90, ccw=False)


def hatch_ellipse_cw(msp):
    h = msp.add_hatch()
    e = h.paths.add_edge_path()
    e.add_line((0, -25), (0, 25))
    e.add_ellipse((0, 0), major_axis=(0, 25), ratio=0.5, start_angle=180, end_angle=0,
                  ccw=False)


def spline(msp):
    msp.add_spline([(0, 0), (50, 40), (100, 0), (150, -40)])


def spline_wrong_degree(msp):
    # A quarter circle as a rational quadratic spline, its degree written as 3 (as some
    # writers do): the knots (3 control points, 6 knots) give the true order, 3.
    s = msp.add_spline(dxfattribs={"degree": 3})
    s.control_points = [(150, 100), (150, 150), (100, 150)]
    s.knots = [0, 0, 0, 1, 1, 1]
    s.weights = [1, math.sqrt(0.5), 1]


def on_arc(cx, cy, r, deg):
    return (cx + r * math.cos(math.radians(deg)), cy + r * math.sin(math.radians(deg)))


CASES = [
    ("ARC from 300 to 30 degrees", arc_through_zero, [on_arc(100, 100, 50, a) for a in (300, 345, 0, 30)],
     [on_arc(100, 100, 50, a) for a in (90, 180, 270)]),
    ("ARC, extrusion 0,0,-1", arc_mirrored, [on_arc(-100, 100, 50, a) for a in (150, 180, 195, 240)],
     [on_arc(-100, 100, 50, a) for a in (0, 90, 270)]),
    ("CIRCLE, extrusion 0,0,-1", circle, [on_arc(-100, 100, 50, a) for a in (0, 90, 180, 270)], [(-100, 100)]),
    ("ELLIPSE from parameter 5 to 1", ellipse_through_zero,
     [(100 + 50 * math.cos(t), 100 + 25 * math.sin(t)) for t in (5.0, -1.0, 0.0, 0.5, 1.0)],
     [(100 + 50 * math.cos(t), 100 + 25 * math.sin(t)) for t in (2.0, 3.14, 4.0)]),
    ("ELLIPSE, extrusion 0,0,-1", ellipse_mirrored,
     [(100 + 50 * math.cos(t), 100 - 25 * math.sin(t)) for t in (5.0, -1.2, 0.0, 1.0)],
     [(100 + 50 * math.cos(t), 100 - 25 * math.sin(t)) for t in (1.5, 3.14, 4.5)]),
    ("LWPOLYLINE bulges 1 and -1", lwpolyline_bulges, [(50, -50), (150, 50)], [(50, 50), (150, -50)]),
    ("LWPOLYLINE bulge, extrusion 0,0,-1", lwpolyline_mirrored, [(-50, -50)], [(-50, 50), (50, -50)]),
    ("POLYLINE bulges 1 and -1", polyline_bulges, [(50, -50), (150, 50)], [(50, 50), (150, -50)]),
    ("HATCH arc edge, counter-clockwise", hatch_arc_ccw, [(25, 0), (45, 10)], [(-25, 0)]),
    ("HATCH arc edge, clockwise", hatch_arc_cw, [(25, 0), (45, 10)], [(-25, 0)]),
    ("HATCH ellipse edge, clockwise", hatch_ellipse_cw, [(6, 0), (10, 5)], [(-6, 0), (15, 0)]),
    ("SPLINE", spline, [(0, 0), (150, -40)], []),
    ("SPLINE, degree not matching its knots", spline_wrong_degree, [on_arc(100, 100, 50, a) for a in (0, 30, 45, 60, 90)],
     [on_arc(100, 100, 50, a) for a in (180, 270)]),
]

# Where each case is drawn: model space as it is, or inside a block inserted with this
# scale and rotation (the points follow the insert's transform).
PLACINGS = [
    ("as drawn", None),
    ("in a block", (1, 1, 0)),
    ("in a block mirrored in x", (-1, 1, 0)),
    ("in a block mirrored in y", (1, -1, 0)),
    ("in a block mirrored and turned 90 degrees", (-2, 2, 90)),
    # Turned 30 degrees inside a block stretched 2 by 1: the case comes out sheared.
    ("in a block turned 30 degrees inside one scaled 2 by 1", (2, 1, 0, 30)),
    ("in a block turned 90 degrees inside one scaled 1 by -3", (1, -3, 0, 90)),
]
SPACING = 1000  # between the cases' origins


def build(path):
    doc = ezdxf.new("R2018")
    doc.header["$INSUNITS"] = 4
    msp = doc.modelspace()
    expect = []  # (name, on points, off points, is_fill) in model coordinates
    for i, (name, draw, on, off) in enumerate(CASES):
        block = doc.blocks.new("CASE%d" % i)
        draw(block)
        for j, (where, placing) in enumerate(PLACINGS):
            origin = Vec3(i * SPACING, j * SPACING)
            if placing is None:
                m = Matrix44.translate(origin.x, origin.y, 0)
                draw_at(doc, msp, draw, origin)
            elif len(placing) == 3:
                sx, sy, rot = placing
                msp.add_blockref(block.name, origin, dxfattribs={"xscale": sx, "yscale": sy, "rotation": rot})
                m = Matrix44.chain(Matrix44.scale(sx, sy, 1), Matrix44.z_rotate(math.radians(rot)),
                                   Matrix44.translate(origin.x, origin.y, 0))
            else:
                sx, sy, rot, inner = placing
                outer = doc.blocks.new("OUTER%d_%d" % (i, j))
                outer.add_blockref(block.name, (0, 0), dxfattribs={"rotation": inner})
                msp.add_blockref(outer.name, origin, dxfattribs={"xscale": sx, "yscale": sy, "rotation": rot})
                m = Matrix44.chain(Matrix44.z_rotate(math.radians(inner)), Matrix44.scale(sx, sy, 1),
                                   Matrix44.z_rotate(math.radians(rot)), Matrix44.translate(origin.x, origin.y, 0))
            expect.append(("%s, %s" % (name, where), [m.transform(Vec3(p)) for p in on],
                           [m.transform(Vec3(p)) for p in off], draw.__name__.startswith("hatch")))
    doc.saveas(path)
    return doc, expect


def draw_at(doc, msp, draw, origin):
    """Draws a case straight into model space, moved to `origin` (only moved: a general
    transform would rewrite the angles the case is about)."""
    scratch = doc.blocks.new("SCRATCH%d" % len(doc.blocks))
    draw(scratch)
    for e in scratch:
        c = e.copy()
        c.translate(origin.x, origin.y, 0)
        msp.add_entity(c)


# ---- reading the stream back ----

def bezier(p0, pts, steps=32):
    out = []
    for k in range(1, steps + 1):
        s = k / steps
        ctrl = [p0] + pts
        while len(ctrl) > 1:
            ctrl = [(a[0] + (b[0] - a[0]) * s, a[1] + (b[1] - a[1]) * s) for a, b in zip(ctrl, ctrl[1:])]
        out.append(ctrl[0])
    return out


def path_polylines(tokens):
    lines, cur, i = [], None, 0
    need = {"m": 1, "l": 1, "q": 2, "c": 3}
    while i < len(tokens):
        op = tokens[i]
        n = need[op]
        pts = [(float(tokens[i + 1 + 2 * k]), float(tokens[i + 2 + 2 * k])) for k in range(n)]
        i += 1 + 2 * n
        if op == "m":
            lines.append([pts[0]])
        elif op == "l":
            lines[-1].append(pts[0])
        else:
            lines[-1].extend(bezier(lines[-1][-1], pts))
    return lines


def read_stream(text):
    strokes, fills = [], []
    for line in text.splitlines():
        f = line.split()
        if not f:
            continue
        if f[0] == "L":
            v = [float(x) for x in f[2:6]]
            strokes.append([(v[0], v[1]), (v[2], v[3])])
        elif f[0] == "E":
            cx, cy, mx, my, nx, ny, t0, t1 = (float(x) for x in f[2:10])
            n = 720
            strokes.append([(cx + mx * math.cos(t) + nx * math.sin(t), cy + my * math.cos(t) + ny * math.sin(t))
                            for t in (t0 + (t1 - t0) * k / n for k in range(n + 1))])
        elif f[0] == "C":
            strokes.extend(path_polylines(f[2:]))
        elif f[0] == "F":
            fills.append(path_polylines(f[2:]))
    return strokes, fills


def near(p, strokes, tol):
    for s in strokes:
        for a, b in zip(s, s[1:]):
            dx, dy = b[0] - a[0], b[1] - a[1]
            ll = dx * dx + dy * dy
            t = 0 if ll == 0 else max(0, min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / ll))
            if math.hypot(a[0] + t * dx - p[0], a[1] + t * dy - p[1]) <= tol:
                return True
    return False


def covered(p, fills):
    """Inside any fill (each fill even-odd over its contours)."""
    for contours in fills:
        inside = False
        for c in contours:
            for a, b in zip(c, c[1:] + c[:1]):
                if (a[1] > p[1]) != (b[1] > p[1]) and p[0] < (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]) + a[0]:
                    inside = not inside
        if inside:
            return True
    return False


def check(backend, dxf_path, layout, expect, to_sheet, tol):
    args = [sys.executable, backend, dxf_path] + ([layout] if layout else [])
    run = subprocess.run(args, capture_output=True, text=True)
    if run.returncode:
        print("FAIL: the back-end exits %d: %s" % (run.returncode, run.stderr.strip()[-2000:]))
        return 1
    text = run.stdout
    strokes, fills = read_stream(text)
    failed = 0
    for name, on, off, is_fill in expect:
        for want, points in ((True, on), (False, off)):
            for p in points:
                q = to_sheet(p)
                got = covered(q, fills) if is_fill else near(q, strokes, tol)
                if got != want:
                    print("FAIL %s (%s): %s at %.3f,%.3f" % (name, layout or "model space",
                                                            "no ink" if want else "ink", p.x, p.y))
                    failed += 1
    return failed


def main(argv):
    backend = argv[1]
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "curves.dxf")
        doc, expect = build(path)
        failed = check(backend, path, None, expect, lambda p: p, 0.05)
        # Through a viewport at 1:10: the model's point p lands at 50 + (p - c) / 10 + vc.
        layout = doc.layouts.new("VIEW")
        x1, y1 = len(CASES) * SPACING, len(PLACINGS) * SPACING
        cx, cy = x1 / 2 - 500, y1 / 2 - 500
        layout.add_viewport(center=(300, 300), size=(x1 / 10 + 40, y1 / 10 + 40), view_center_point=(cx, cy),
                            view_height=(y1 / 10 + 40) * 10)
        doc.saveas(path)
        failed += check(backend, path, "VIEW", expect,
                         lambda p: Vec3(300 + (p.x - cx) / 10, 300 + (p.y - cy) / 10), 0.05)
    total = sum(len(on) + len(off) for _, on, off, _ in expect) * 2
    print("%d of %d points wrong" % (failed, total))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
