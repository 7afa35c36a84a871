#!/usr/bin/python3
"""Reads a DXF drawing with ezdxf and writes what it draws as a plain primitive stream.

ezdxf's drawing front-end resolves the CAD rules (blocks and their transforms, layer
state, ByLayer/ByBlock, linetype patterns, hatch boundaries, text layout); this back-end
only writes the result, in drawing units, for plothost's C++ side to place, flatten and
send to the driver. One record a line, fields separated by blanks:

  H MM_PER_UNIT LAYOUT            first line: the drawing unit in millimetres, the layout
  S ID PEN WIDTH_MM NAME [ON OFF ...]   a style: colour number (0 ByBlock outside a block,
                                   256 the layout's default), lineweight, linetype name
                                   and its dash pattern in drawing units (none: solid)
  L S X0 Y0 X1 Y1                  a line
  P S X Y                          a point
  E S CX CY MX MY NX NY T0 T1      an elliptic arc: centre + M cos t + N sin t, t0 to t1
                                   (t1 > t0: mirroring is in M and N)
  C S PATH                         an open or closed outline
  F S PATH                         a filled area: every contour of PATH, even-odd
  G N PATH                         glyph N's outline, in text units (before its first use)
  T S A B C D E F N X [N X ...]    a line of text, filled: glyph N moved X along the
                                   baseline, then (x, y) -> (A x + C y + E, B x + D y + F)
  W PATH                           a wipeout area (masks what lies under it)
  I S OX OY UX UY VX VY W H T CLIP<TAB>FILE
                                   an image: pixel (0,0) corner at O, U and V one pixel
                                   along a row and up a column, W x H pixels, T 1 when its
                                   background is transparent, CLIP a PATH ("-" when
                                   unclipped), FILE as the drawing names it
  K PATH                           clip what follows to PATH (a paper-space viewport);
  K                                  a bare K ends the clipping
  U TYPE COUNT                     entities of this kind that were not drawn
  N<TAB>FONT<TAB>USED              a font the drawing names that this machine lacks, and
                                   the font family its text was drawn in instead
  Z                                last line: the stream is complete

A large drawing comes as several such parts one after the other, each with its own style
and glyph numbers; the last Z ends the stream.

PATH is a sequence of "m X Y", "l X Y", "q X1 Y1 X Y" and "c X1 Y1 X2 Y2 X Y".
Exit status 2 with one line on stderr when the file cannot be read as DXF.
"""
import collections
import gc
import logging
import math
import os
import re
import shutil
import sys
import tempfile
import time

import ezdxf
import ezdxf.path
import numpy
from ezdxf import colors, reorder, units
from ezdxf.tools import fonts
from ezdxf.addons.drawing.backend import Backend, prepare_string_for_rendering
from ezdxf.addons.drawing.config import Configuration, LinePolicy, ProxyGraphicPolicy
from ezdxf.addons.drawing.frontend import Frontend
from ezdxf.addons.drawing.gfxproxy import DXFGraphicProxy
from ezdxf.addons.drawing.mpl_text_renderer import MplTextRenderer
from matplotlib.ft2font import KERNING_DEFAULT, LOAD_NO_HINTING
from matplotlib.textpath import text_to_path
from ezdxf.addons.drawing.properties import Filling, RenderContext, layer_key
from ezdxf.math import BSpline, ConstructionEllipse, Matrix44, Vec3, global_bspline_interpolation
from ezdxf.path import Command
from ezdxf.render.trace import TraceBuilder

ARITHMETIC_FAULTS = (ArithmeticError, ValueError, numpy.linalg.LinAlgError)

# What entities on layers that are off, frozen or set not to plot are counted as.
HIDDEN_LAYERS = "entities on hidden layers (off, frozen or not to plot)"

# Entities the front-end would draw as something else than they are.
NOT_PLOTTED = {"XLINE": "construction line", "RAY": "construction line", "OLE2FRAME": "OLE object"}


def fmt(v):
    return "%.10g" % v


def aci_token(aci):
    """Colours travel through the front-end as text; ours carry the colour number."""
    return "#%06x" % aci


def nearest_aci(rgb):
    """The colour number whose palette colour is nearest in RGB; black counts as 7."""
    r, g, b = rgb
    best, best_d = 7, r * r + g * g + b * b
    for aci in range(1, 256):
        if aci == 7:
            continue
        pr, pg, pb = colors.aci2rgb(aci)
        d = (r - pr) ** 2 + (g - pg) ** 2 + (b - pb) ** 2
        if d < best_d:
            best, best_d = aci, d
    return best


class PenContext(RenderContext):
    """Resolves colours to colour numbers instead of screen colours."""

    def _aci_to_true_color(self, aci):
        return aci_token(aci)

    def _true_entity_color(self, true_color, aci):
        if true_color is not None:
            return aci_token(nearest_aci(true_color))
        return aci_token(aci) if 0 < aci < 256 else aci_token(256)

    def _true_layer_color(self, layer):
        if layer.dxf.hasattr("true_color"):
            return aci_token(nearest_aci(layer.rgb))
        return super()._true_layer_color(layer)


def pen_of(color):
    try:
        value = int(color[1:7], 16)
    except ValueError:
        return 256
    return value if value <= 255 else 256


def path_tokens(path, out):
    if not len(path):
        return
    out.append("m %s %s" % (fmt(path.start.x), fmt(path.start.y)))
    for cmd in path.commands():
        t = cmd.type
        e = cmd.end
        if t == Command.LINE_TO:
            out.append("l %s %s" % (fmt(e.x), fmt(e.y)))
        elif t == Command.MOVE_TO:
            out.append("m %s %s" % (fmt(e.x), fmt(e.y)))
        elif t == Command.CURVE3_TO:
            c = cmd.ctrl
            out.append("q %s %s %s %s" % (fmt(c.x), fmt(c.y), fmt(e.x), fmt(e.y)))
        else:
            a, b = cmd.ctrl1, cmd.ctrl2
            out.append("c %s %s %s %s %s %s" % (fmt(a.x), fmt(a.y), fmt(b.x), fmt(b.y), fmt(e.x), fmt(e.y)))


def exact_arc(e):
    """A circle's, arc's or ellipse's parameters, so that the plot side can place every
    chord point on the curve itself; None for anything else."""
    kind = e.dxftype()
    if kind not in ("CIRCLE", "ARC", "ELLIPSE"):
        return None
    try:
        if kind == "ELLIPSE":
            ct = e.construction_tool()
        else:
            d = e.dxf
            full = kind == "CIRCLE"
            ct = ConstructionEllipse.from_arc(
                d.center, d.radius, d.extrusion, 0 if full else d.start_angle, 360 if full else d.end_angle)
    except (AttributeError, ValueError, ZeroDivisionError):  # odd entity: its path will do
        return None
    c, major, minor = ct.center, ct.major_axis, ct.minor_axis
    t0, t1 = ct.start_param, ct.end_param
    if kind == "CIRCLE" or abs(t1 - t0) < 1e-12:
        t0, t1 = 0.0, math.tau
    return (c.x, c.y, major.x, major.y, minor.x, minor.y, t0, t0 + ccw_sweep(t0, t1))


def ccw_sweep(t0, t1):
    """A DXF arc runs counter-clockwise from its start to its end (in its own coordinate
    system, whose mirroring the axes carry): an arc from 300 to 30 degrees is the 90
    degrees through 0, never the 270 the other way. Equal ends are the whole turn."""
    sweep = math.fmod(t1 - t0, math.tau)
    if sweep < 0:
        sweep += math.tau
    return sweep if sweep > 1e-12 else math.tau


def crosses_itself(outline):
    """Whether a closed outline's edges cross (touching neighbours do not count)."""
    pts = [(p.x, p.y) for p in outline]
    if len(pts) > 1 and pts[0] == pts[-1]:
        pts.pop()
    n = len(pts)
    if n < 4:
        return False
    if n > 1000:
        return True  # not worth the search: one fill per segment is right either way
    edges = [(pts[i], pts[(i + 1) % n]) for i in range(n)]
    boxes = [(min(a[0], b[0]), min(a[1], b[1]), max(a[0], b[0]), max(a[1], b[1])) for a, b in edges]

    def side(a, b, c):
        v = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
        return (v > 1e-12) - (v < -1e-12)

    for i in range(n):
        (a, b), bi = edges[i], boxes[i]
        for j in range(i + 2, n):
            if i == 0 and j == n - 1:
                continue  # the closing neighbours
            bj = boxes[j]
            if bi[0] > bj[2] or bj[0] > bi[2] or bi[1] > bj[3] or bj[1] > bi[3]:
                continue
            c, d = edges[j]
            if side(a, b, c) * side(a, b, d) < 0 and side(c, d, a) * side(c, d, b) < 0:
                return True
    return False


def points_tokens(points):
    out = []
    for i, p in enumerate(points):
        out.append("%s %s %s" % ("m" if i == 0 else "l", fmt(p[0]), fmt(p[1])))
    return " ".join(out)


# Points each matplotlib path code takes, and the command it starts.
MPL_CODES = {1: (1, "m"), 2: (1, "l"), 3: (2, "q"), 4: (3, "c")}


def mpl_path_tokens(mpl_path):
    """A matplotlib path as PATH tokens."""
    verts = numpy.asarray(mpl_path.vertices, dtype=float)
    if not len(verts):
        return ""
    text = [fmt(v) for v in verts.ravel().tolist()]
    codes = mpl_path.codes.tolist() if mpl_path.codes is not None else [1] + [2] * (len(verts) - 1)
    out = []
    i, n = 0, len(codes)
    while i < n:
        count, op = MPL_CODES.get(codes[i], (1, None))
        if op is not None:  # CLOSEPOLY and STOP carry no point we need: the filler closes
            out.append(op)
            out.extend(text[2 * i: 2 * (i + count)])
        i += count
    return " ".join(out)


class Outline:
    """A text's glyph outlines: vertices (n x 2) and matplotlib path codes."""

    def __init__(self, vertices, codes):
        self.vertices = vertices
        self.codes = codes


class GlyphTextRenderer(MplTextRenderer):
    """matplotlib's text outlines and layout (kerning included), with each glyph's outline
    made once instead of once per string: drawings repeat their letters, not their texts.
    Glyph outlines are in text units (cap height about 0.7), numbered in order of first use."""

    def __init__(self):
        super().__init__()
        self.glyphs = {}    # (font, char) -> (number, vertices, codes, right edge, index, advance)
        self.layouts = {}   # (font hash, text) -> ([(glyph number, x)], width)
        self.by_number = []
        self.ft_fonts = {}  # font hash -> FT2Font
        self.kerning = {}   # (font, left glyph, right glyph) -> kerning
        self.props = {}     # FontFace -> FontProperties

    def get_font_properties(self, font):
        found = self.props.get(font)
        if found is None:
            found = self.props[font] = super().get_font_properties(font)
        return found

    def layout(self, text, prop):
        """matplotlib's text layout (advances and kerning, no hinting), with every glyph's
        advance, outline and kerning pair looked up once."""
        if prop is None:
            prop = self.default_font
        key = (hash(prop), text)
        found = self.layouts.get(key)
        if found is not None:
            return found
        ft = self.ft_fonts.get(key[0])
        if ft is None:  # the font search is slow, and a missing family is searched afresh each time
            ft = self.ft_fonts[key[0]] = text_to_path._get_font(prop)
        placed, width, x, prev = [], 0.0, 0.0, None
        for char in text:
            glyph = self.glyph(ft, char)
            number, _, _, right, index, advance = glyph
            if prev is not None:
                pair = (id(ft), prev, index)
                kern = self.kerning.get(pair)
                if kern is None:
                    kern = self.kerning[pair] = ft.get_kerning(prev, index, KERNING_DEFAULT) / 64
                x += kern
            if right is not None:
                placed.append((number, x / text_to_path.FONT_SCALE))
                width = max(width, (x + right) / text_to_path.FONT_SCALE)
            x += advance
            prev = index
        found = self.layouts[key] = (placed, width)
        return found

    def glyph(self, ft, char):
        gid = (id(ft), char)
        glyph = self.glyphs.get(gid)
        if glyph is None:
            index = ft.get_char_index(ord(char))
            g = ft.load_glyph(index, flags=LOAD_NO_HINTING)
            v, c = ft.get_path()
            v = numpy.asarray(v, dtype=float)
            right = float(v[:, 0].max()) if len(v) else None
            glyph = (len(self.by_number), v / text_to_path.FONT_SCALE, numpy.asarray(c), right, index,
                     g.linearHoriAdvance / 65536)
            self.glyphs[gid] = glyph
            self.by_number.append(glyph)
        return glyph

    def get_text_path(self, text, font):
        placed, _ = self.layout(text, font)
        if not placed:
            return Outline(numpy.empty((0, 2)), numpy.empty(0, dtype=numpy.uint8))
        glyphs = [self.by_number[n] for n, _ in placed]
        verts = numpy.concatenate([g[1] + (x, 0.0) for g, (_, x) in zip(glyphs, placed)])
        return Outline(verts, numpy.concatenate([g[2] for g in glyphs]))

    def get_text_line_width(self, text, cap_height, font=None):
        prop = self.get_font_properties(font)
        return self.layout(text, prop)[1] * self.get_scale(cap_height, prop)


class PrimitiveBackend(Backend):
    def __init__(self, write):
        super().__init__()
        self.out = write
        self.written = 0
        self.styles = {}
        self.text = GlyphTextRenderer()
        self.glyphs_written = 0
        self.clipping = False
        self.unsupported = collections.Counter()
        self.fonts_checked = set()
        self.missing_fonts = {}  # the font the drawing names -> the family drawn instead

    def write(self, record):
        self.out(record)
        self.written += 1

    def style(self, properties, solid=False):
        pattern = () if solid else tuple(properties.linetype_pattern)
        scale = properties.linetype_scale
        key = (properties.color, properties.lineweight, properties.linetype_name, pattern, scale)
        sid = self.styles.get(key)
        if sid is None:
            sid = len(self.styles)
            self.styles[key] = sid
            dashes = [max(v * scale, 0.0) for v in pattern]
            if len(dashes) % 2:
                dashes.pop()
            name = properties.linetype_name.replace(" ", "_") or "CONTINUOUS"
            self.write("S %d %d %s %s %s" % (sid, pen_of(properties.color), fmt(properties.lineweight), name,
                                              " ".join(fmt(v) for v in dashes)))
        return sid

    def entity_type(self):
        e = self.current_entity
        return e.dxftype() if e is not None else ""

    def set_background(self, color):
        pass

    def set_clipping_path(self, path=None, scale=1.0):
        if path is None or not len(path):
            self.clipping = False
            self.write("K")
        else:
            self.clipping = True
            out = []
            path_tokens(path, out)
            self.write("K " + " ".join(out))
        return True

    def draw_point(self, pos, properties):
        self.write("P %d %s %s" % (self.style(properties), fmt(pos.x), fmt(pos.y)))

    def draw_line(self, start, end, properties):
        self.write("L %d %s %s %s %s" % (self.style(properties), fmt(start.x), fmt(start.y), fmt(end.x), fmt(end.y)))

    def draw_solid_lines(self, lines, properties):
        sid = self.style(properties, solid=True)
        w = self.write
        for s, e in lines:
            w("L %d %s %s %s %s" % (sid, fmt(s.x), fmt(s.y), fmt(e.x), fmt(e.y)))

    def draw_exact_arc(self, entity, properties):
        arc = exact_arc(entity)
        if arc is None:
            return False
        self.enter_entity(entity, properties)
        self.write("E %d %s" % (self.style(properties), " ".join(fmt(v) for v in arc)))
        self.exit_entity(entity)
        return True

    def draw_path(self, path, properties):
        sid = self.style(properties)
        out = []
        path_tokens(path, out)
        if out:
            self.write("C %d %s" % (sid, " ".join(out)))

    def draw_filled_paths(self, paths, holes, properties):
        sid = self.style(properties, solid=True)
        out = []
        for p in paths:
            path_tokens(p, out)
        for p in holes:
            path_tokens(p, out)
        if out:
            self.write("F %d %s" % (sid, " ".join(out)))

    def draw_filled_polygon(self, points, properties):
        tokens = points_tokens([(p.x, p.y) for p in points])
        if not tokens:
            return
        if self.entity_type() == "WIPEOUT":
            self.write("W " + tokens)
        else:
            self.write("F %d %s" % (self.style(properties, solid=True), tokens))

    def draw_text(self, text, transform, properties, cap_height):
        if not text.strip():
            return
        font = self.text.get_font_properties(properties.font)
        self.check_font(properties.font, font)
        text = prepare_string_for_rendering(text, self.entity_type() or "TEXT")
        try:
            placed, _ = self.text.layout(text, font)
        except (RuntimeError, ValueError):
            self.unsupported["TEXT (no glyphs)"] += 1
            return
        if not placed:
            return
        for number, _ in placed:
            if number >= self.glyphs_written:
                self.write_glyphs(number)
        rows = list((Matrix44.scale(self.text.get_scale(cap_height, font)) @ transform).rows())
        m = (rows[0][0], rows[0][1], rows[1][0], rows[1][1], rows[3][0], rows[3][1])
        self.write("T %d %s %s" % (self.style(properties, solid=True), " ".join(fmt(v) for v in m),
                                   " ".join("%d %s" % (n, fmt(x)) for n, x in placed)))

    def check_font(self, face, prop):
        """Notes a font the drawing names (by its style or in the text) that matplotlib
        does not have and quietly replaces with its default."""
        if face is None or face in self.fonts_checked:
            return
        self.fonts_checked.add(face)
        if not (face.ttf or face.family):
            return
        try:
            used = text_to_path._get_font(prop).family_name
        except (RuntimeError, ValueError, OSError):
            return
        if face.family and used.lower() == face.family.lower():
            return
        named = fonts.map_ttf_to_shx(face.ttf) if face.ttf else None
        named = named.lower() if named else (face.ttf or face.family)
        self.missing_fonts[named] = used

    def write_glyphs(self, upto):
        for number in range(self.glyphs_written, upto + 1):
            verts, codes = self.text.by_number[number][1:3]
            self.write("G %d %s" % (number, mpl_path_tokens(Outline(verts, codes))))
        self.glyphs_written = upto + 1

    def draw_image(self, image, properties):
        d = image.dxf
        try:
            filename = image.image_def.dxf.filename
        except AttributeError:
            self.unsupported["IMAGE (no image definition)"] += 1
            return
        w, h = int(d.image_size.x), int(d.image_size.y)
        clip = "-"
        if d.flags & image.USE_CLIPPING_BOUNDARY and d.clipping:
            clip = points_tokens([(p.x, p.y) for p in image.boundary_path_wcs()])
        o, u, v = d.insert, d.u_pixel, d.v_pixel
        transparent = 1 if d.flags & image.USE_TRANSPARENCY else 0
        self.write("I %d %s %d %d %d %s\t%s" % (
            self.style(properties, solid=True),
            " ".join(fmt(x) for x in (o.x, o.y, u.x, u.y, v.x, v.y)), w, h, transparent, clip, filename))

    def get_font_measurements(self, cap_height, font=None):
        return self.text.get_font_measurements(self.text.get_font_properties(font)).scale_from_baseline(
            desired_cap_height=cap_height)

    def get_text_line_width(self, text, cap_height, font=None):
        props = self.text.get_font_properties(font)
        try:
            path = self.text.get_text_path(text, props)
        except (RuntimeError, ValueError):
            return 0.0
        if not len(path.vertices):
            return 0.0
        return float(numpy.max(path.vertices[:, 0])) * self.text.get_scale(cap_height, props)

    def clear(self):
        pass

    def finalize(self):
        pass


class PlotFrontend(Frontend):
    """Counts what is not drawn, by entity type, and hands images to the back-end."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.expanding = set()  # names of the blocks being drawn, outermost first

    def skip_entity(self, entity, msg):
        if msg != "invisible":
            self.out.unsupported["%s (%s)" % (entity.dxftype(), skip_reason(msg))] += 1
        elif self.on_hidden_layer(entity):
            # The author's choice, said once: an entity's own invisible flag (hidden
            # attributes) is ordinary and not counted.
            self.out.unsupported[HIDDEN_LAYERS] += 1

    def on_hidden_layer(self, entity):
        try:
            layer = self.ctx.layers.get(layer_key(self.ctx.resolve_layer(entity)))
        except (AttributeError, TypeError, ValueError):
            return False
        return layer is not None and not layer.is_visible

    def draw_hatch_entity(self, entity, properties, **kwargs):
        """A hatch whose pattern is named SOLID fills, with or without the solid-fill flag
        (writers that leave the flag at 0 give a logo drawn as its outline otherwise); a
        pattern without lines draws nothing, and is named."""
        filling = properties.filling
        if filling is not None and filling.type == Filling.PATTERN and entity.dxftype() == "HATCH":
            if filling.name.upper() == "SOLID":
                properties.filling = Filling()
            elif entity.pattern is None or not len(entity.pattern.lines):
                self.out.unsupported["HATCH (pattern %s has no lines)" % (filling.name or "without a name")] += 1
                return
        super().draw_hatch_entity(entity, properties, **kwargs)

    def draw_hatch_pattern(self, polygon, paths, properties):
        # The library gives up on a pattern that takes too long and says so only on the
        # console: the summary names it.
        t0 = time.perf_counter()
        super().draw_hatch_pattern(polygon, paths, properties)
        if time.perf_counter() - t0 >= self.config.hatching_timeout:
            self.out.unsupported["HATCH (pattern cut short after %g s)" % self.config.hatching_timeout] += 1

    def log_message(self, message):
        pass

    def draw_viewport_entity(self, entity, properties):
        """A paper-space viewport shows model space through its window, cut to its
        boundary (a polygon where the layout gives one). Drawn here rather than by the
        library, which leaves out the view's target point (the view lands elsewhere
        and shows something else), resolves the layers of block contents with the
        paper's layer states (a layer frozen in the viewport still shows inside blocks)
        and paints a viewport it cannot show as a grey rectangle."""
        vp = entity
        d = vp.dxf
        if d.id < 2 or d.status < 1:  # the layout's own view, or a viewport that is off
            return
        if not vp.is_top_view:
            self.out.unsupported["VIEWPORT (not a top view)"] += 1
            return
        try:
            scale = vp.get_scale()
            if not scale > 0 or vp.doc is None:
                raise ValueError("no view height")
            m = Matrix44.chain(
                Matrix44.translate(-d.view_target_point.x, -d.view_target_point.y, 0),
                Matrix44.z_rotate(math.radians(d.view_twist_angle)),
                Matrix44.translate(-d.view_center_point.x, -d.view_center_point.y, 0),
                Matrix44.scale(scale, scale, scale),
                Matrix44.translate(d.center.x, d.center.y, 0))
            boundary = ezdxf.path.make_path(vp)
        except ARITHMETIC_FAULTS + (AttributeError, TypeError):
            self.out.unsupported["VIEWPORT (no view size)"] += 1
            return
        designer = self._designer
        designer.scale, designer.transformation, designer.clipping_path = scale, m, boundary
        self.out.set_clipping_path(boundary, scale)
        paper = self.ctx
        self.ctx = paper.from_viewport(vp)
        try:
            msp = vp.doc.modelspace()
            order = list(msp.get_redraw_order())
            self.draw_entities(reorder.ascending(msp, order) if order else msp)
        finally:
            self.ctx = paper
            designer.reset_viewport()

    def draw_polyline_entity(self, entity, properties):
        """A wide polyline is ink wherever any of its segments is. The library fills each
        run of segments as one outline, and an even-odd fill of an outline that crosses
        itself leaves the overlap empty: such a run goes as one fill per segment."""
        if entity.dxftype() == "POLYLINE" and (entity.is_polygon_mesh or entity.is_poly_face_mesh):
            return super().draw_polyline_entity(entity, properties)
        if not entity.has_width:
            return super().draw_polyline_entity(entity, properties)
        ocs = entity.ocs()
        elevation = 0.0
        if ocs.transform:
            elevation = entity.dxf.elevation if entity.dxftype() == "LWPOLYLINE" else Vec3(entity.dxf.elevation).z
        trace = TraceBuilder.from_polyline(entity, segments=self.config.circle_approximation_count // 2)
        properties.filling = Filling()

        def wcs(points):
            return list(ocs.points_to_wcs(Vec3(v.x, v.y, elevation) for v in points)) if ocs.transform \
                else Vec3.list(points)

        for part in trace:
            outline = part.polygon()
            if crosses_itself(outline):
                for face in part.faces():
                    self._designer.draw_filled_polygon(wcs(face), properties)
            else:
                self._designer.draw_filled_polygon(wcs(outline), properties)

    def draw_spline_through_fit_points(self, spline, properties):
        """A spline the library refuses: one whose degree disagrees with its knots and
        control points (some writers put 3 on quadratic arcs; the knots tell the true
        order), or one given by fit points alone whose end tangents cannot be estimated
        (the interpolating B-spline through the same points instead)."""
        cps, knots, fit = spline.control_points, spline.knots, spline.fit_points
        try:
            if len(cps) >= 2 and 2 <= len(knots) - len(cps) <= len(cps):
                weights = spline.weights if len(spline.weights) == len(cps) else None
                curve = BSpline(cps, order=len(knots) - len(cps), knots=knots, weights=weights)
            elif len(fit) >= 2:
                curve = global_bspline_interpolation(fit, degree=max(1, min(spline.dxf.degree, len(fit) - 1)))
            else:
                return False
            box = ezdxf.math.BoundingBox(curve.control_points)
            points = list(curve.flattening(max(box.size.x, box.size.y, 1e-9) * 1e-5, segments=8))
            path = ezdxf.path.from_vertices(points)
        except ARITHMETIC_FAULTS:
            return False
        self._designer.draw_path(path, properties)
        return True

    def draw_curve_entity(self, entity, properties):
        # Circles, arcs and ellipses go as their parameters (no Bezier path on the way),
        # unless a viewport transforms them.
        if self._designer.transformation is None and self.out.draw_exact_arc(entity, properties):
            return
        super().draw_curve_entity(entity, properties)

    def draw_entity(self, entity, properties):
        kind = entity.dxftype()
        if kind in NOT_PLOTTED:
            self.out.unsupported["%s (%s)" % (kind, NOT_PLOTTED[kind])] += 1
            return
        if kind == "IMAGE":
            self.out.enter_entity(entity, properties)
            self.out.draw_image(entity, properties)
            self.out.exit_entity(entity)
            return
        if kind in TEXT_KINDS:
            decode_unicode_escapes(entity)
        if kind == "INSERT":
            block = entity.block()
            if block is None:
                self.out.unsupported["INSERT (its block does not exist)"] += 1
                return
            if block.block is not None and block.block.dxf.flags & 12:  # 4 external, 8 overlay
                self.out.unsupported["INSERT of external reference %s (not loaded)" % block.name] += 1
                return
            if block.name in self.expanding:
                self.out.unsupported["INSERT (block %s contains itself)" % block.name] += 1
                return
            self.expanding.add(block.name)
            try:
                self.draw_guarded(entity, properties, kind)
            finally:
                self.expanding.discard(block.name)
            return
        self.draw_guarded(entity, properties, kind)

    def draw_guarded(self, entity, properties, kind):
        before = self.out.written
        proxy_only = kind in self._proxy_graphic_only_entities
        depth, states = len(self.out.entity_stack), len(self.ctx._saved_states)
        try:
            super().draw_entity(entity, properties)
        except ARITHMETIC_FAULTS + (ezdxf.DXFStructureError, RecursionError) as e:
            # (Also a block reference whose definition is missing, or nested too deep.)
            del self.out.entity_stack[depth:]
            while len(self.ctx._saved_states) > states:
                self.ctx.pop_state()
            # One entity the library cannot compute (a spline through three points in a
            # line, a degenerate ellipse) costs that entity, named, not the drawing.
            if kind != "SPLINE" or not self.draw_spline_through_fit_points(entity, properties):
                self.out.unsupported["%s (cannot be computed: %s)" % (kind, type(e).__name__)] += 1
            return
        # An entity the library does not know, or draws only from its proxy graphic
        # (MLEADER), draws nothing without one: named, not dropped.
        if (isinstance(entity, DXFGraphicProxy) or proxy_only) and self.out.written == before:
            self.out.unsupported["%s (no proxy graphic)" % kind] += 1


TEXT_KINDS = {"TEXT", "MTEXT", "ATTRIB", "ATTDEF"}
UNICODE_ESCAPE = re.compile(r"\\U\+([0-9A-Fa-f]{4})")


def decode_unicode_escapes(entity):
    """Text that older files carry as \\U+041B escapes (any case of hex digits, which the
    library leaves undecoded in text it draws): the characters themselves, before the
    text is laid out."""
    if entity.dxftype() == "MTEXT":
        if "\\U+" in entity.text:
            entity.text = UNICODE_ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), entity.text)
    elif "\\U+" in entity.dxf.get("text", ""):
        entity.dxf.text = UNICODE_ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), entity.dxf.text)


def skip_reason(msg):
    """The library's reason for skipping an entity, short and without entity handles
    (one summary line per kind and reason, not per entity)."""
    msg = msg.split(" in entity ")[0].strip().rstrip(".")
    known = {"unsupported": "not supported", "Cannot parse DXF entity": "cannot be read",
             "non transformable": "cannot be moved into its block reference",
             "unsupported non-uniform scaling": "in a block scaled unevenly",
             "Invalid radius": "invalid radius", "non copyable": "cannot be copied into its block reference"}
    return known.get(msg, msg)


def tolerate_r12_viewports_without_xdata():
    """An R12 VIEWPORT keeps its view in XDATA; Debian's ezdxf (0.18) fails to read the
    whole file when a viewport has none (some writers leave it out). Such a viewport has
    no view to show: it keeps its defaults, and the drawing reads."""
    from ezdxf.entities.viewport import Viewport
    original = Viewport.load_xdata_into_dxf_namespace

    def load(self):
        if self.xdata is None:
            return
        try:
            original(self)
        except IndexError:  # XDATA too short to hold a view
            return
    Viewport.load_xdata_into_dxf_namespace = load


def transform_inserts_by_their_own_axes():
    """Debian's ezdxf (0.18) moves a block reference nested in another by the axes of
    its coordinate system rather than by the block's own, rotated ones: inside a block
    scaled unevenly, a rotated block reference comes out with the wrong scales and angle
    (lines of a rotated window block in a stretched elevation land elsewhere), and where
    the result is sheared it is not noticed. Here the new reference is read off the
    block's own axes under the whole transform; a sheared one is exploded into its
    entities, each transformed exactly (the library's fallback)."""
    from ezdxf.entities.insert import Insert, InsertTransformationError
    from ezdxf.math import OCS, X_AXIS, Y_AXIS, Z_AXIS

    def transform(self, m):
        dxf = self.dxf
        whole = self.matrix44() @ m  # block coordinates to the new world coordinates
        ux, uy, uz = whole.transform_directions((X_AXIS, Y_AXIS, Z_AXIS))
        sx, sy, sz = ux.magnitude, uy.magnitude, uz.magnitude
        if min(sx, sy, sz) < 1e-12:
            raise InsertTransformationError("a block reference scaled to nothing")
        ux, uy, uz = ux / sx, uy / sy, uz / sz
        if abs(ux.dot(uy)) > 1e-9 or abs(ux.dot(uz)) > 1e-9 or abs(uy.dot(uz)) > 1e-9:
            raise InsertTransformationError("a sheared block reference")
        # The block's z axis may have turned over: the extrusion follows it, and a y axis
        # against the right-handed one is a negative y scale.
        if not uz.cross(ux).isclose(uy, abs_tol=1e-9):
            sy = -sy
        ocs = OCS(uz)
        x_in_ocs = ocs.from_wcs(ux)
        insert_wcs = m.transform(self.ocs().to_wcs(dxf.insert))
        dxf.extrusion = uz
        dxf.insert = ocs.from_wcs(insert_wcs)
        dxf.rotation = math.degrees(math.atan2(x_in_ocs.y, x_in_ocs.x))
        # (A mirrored block shows as x scale 1, y scale -1 and the rotation turned half.)
        dxf.xscale, dxf.yscale, dxf.zscale = sx, sy, sz
        for attrib in self.attribs:
            attrib.transform(m)
        self.post_transform(m)
        return self

    Insert.transform = transform

    # The library's fallback for a sheared nested reference calls this with the
    # callback as a positional argument, which it does not take (so the fallback never
    # worked), and would leave out the reference's attributes and all but the first
    # copy of an array (MINSERT): the fallback gets all of them.
    from ezdxf import explode
    entities_of = explode.virtual_block_reference_entities

    def exploded(block_ref, *args, **kwargs):
        if not args:
            return entities_of(block_ref, **kwargs)
        return exploded_whole(block_ref, args[0])

    def exploded_whole(block_ref, callback):
        refs = list(block_ref.multi_insert()) if block_ref.mcount > 1 else [block_ref]
        for ref in refs:
            yield from entities_of(ref, skipped_entity_callback=callback)
            for attrib in ref.attribs:
                yield attrib.copy()

    explode.virtual_block_reference_entities = exploded


def transform_hatch_ellipse_edges_keeping_their_side():
    """A hatch's elliptic edge under a transform that the library resolves into an
    ellipse turned over (its own z axis against the hatch's, as a shear can give): the
    library keeps the parameters as they were and so draws the other half of the
    ellipse, a boundary inside out. Here the parameters are mirrored to match."""
    from ezdxf.entities.boundary_paths import EllipseEdge

    def transform(self, ocs, elevation):
        e = self.construction_tool()
        e.center = ocs.old_ocs.to_wcs(e.center.replace(z=elevation))
        e.major_axis = ocs.old_ocs.to_wcs(e.major_axis)
        e.extrusion = ocs.old_extrusion
        e.transform(ocs.m)
        start, end = e.start_param, e.end_param
        if e.extrusion.dot(ocs.new_extrusion) < 0:
            start, end = -end, -start
        self.center = ocs.new_ocs.from_wcs(e.center).vec2
        self.major_axis = ocs.new_ocs.from_wcs(e.major_axis).vec2
        self.ratio = e.ratio
        self.start_param, self.end_param = start, end
        self.start_angle %= 360.0
        self.end_angle %= 360.0
        if math.isclose(self.end_angle, 0):
            self.end_angle = 360.0

    EllipseEdge.transform = transform


def default_font_for_unknown_faces():
    """An MTEXT whose font change names no font the library can resolve leaves it with
    no font face at all, and Debian's ezdxf (0.18) then fails on the whole drawing (the
    drawing frames LibreCAD ships do this). Such text takes the default font, as any
    font this machine lacks does."""
    from ezdxf import const
    from ezdxf.tools import fonts
    find = fonts.find_ttf_path

    def find_ttf_path(font_face, default=const.DEFAULT_TTF):
        return default if font_face is None else find(font_face, default)
    fonts.find_ttf_path = find_ttf_path


def without_stray_header_endsec(path):
    """Some writers (an old dxflib among them) end the HEADER section early and go on
    with header variables after it; the library then refuses the whole file. Group code
    9 names a header variable and occurs nowhere else, so an ENDSEC followed by one is
    stray: the drawing without it, in a temporary file (its name), or None when there is
    no such ENDSEC."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    kept, dropped = [], False
    k = 0
    while k + 1 < len(lines):
        code, value = lines[k].strip(), lines[k + 1].strip()
        if code == b"0" and value == b"ENDSEC" and k + 2 < len(lines) and lines[k + 2].strip() == b"9":
            dropped = True
        else:
            kept += [lines[k], lines[k + 1]]
        k += 2
    kept += lines[k:]
    if not dropped:
        return None
    fd, name = tempfile.mkstemp(suffix=".dxf")
    with os.fdopen(fd, "wb") as f:
        f.write(b"\n".join(kept))
    return name


def read(path):
    tolerate_r12_viewports_without_xdata()
    default_font_for_unknown_faces()
    transform_inserts_by_their_own_axes()
    transform_hatch_ellipse_edges_keeping_their_side()
    try:
        try:
            return ezdxf.readfile(path)
        except ezdxf.DXFStructureError as e:
            if "ENDSEC tag without previous SECTION" not in str(e):
                raise
            repaired = without_stray_header_endsec(path)
            if repaired is None:
                raise
            try:
                return ezdxf.readfile(repaired)
            finally:
                os.unlink(repaired)
    except IOError as e:
        raise SystemExit(fail("cannot read the file: %s" % (e.strerror or e)))
    except ezdxf.DXFError as e:
        raise SystemExit(fail("not a readable DXF file: %s" % e))
    except (ValueError, IndexError, KeyError, TypeError, UnicodeError) as e:
        raise SystemExit(fail("not a readable DXF file: %s" % e))
    except Exception as e:  # the library tripping over the file's content is no crash of ours
        raise SystemExit(fail("not a readable DXF file: %s: %s" % (type(e).__name__, e)))


def fail(message):
    sys.stderr.write(message.replace("\n", " ") + "\n")
    return 2


# Drawings larger than this are drawn by two processes, each a half of the entities in
# drawing order, the second forked after reading (the document is shared, not read twice).
STREAM = sys.stdout  # main() keeps it for the stream alone
PARALLEL_FROM = int(os.environ.get("PLOTHOST_DXF_PARALLEL_FROM", "20000"))  # tests set it low


def draw_part(doc, layout, header, entities, out):
    """Draws `entities` (None: the whole layout) and writes one part of the stream to
    `out`: header, records, unsupported counts, end mark. Returns the exit status."""
    buf = [header]
    ctx = PenContext(doc, export_mode=True)
    backend = PrimitiveBackend(buf.append)
    config = Configuration.defaults().with_changes(
        line_policy=LinePolicy.SOLID, proxy_graphic_policy=ProxyGraphicPolicy.SHOW)
    try:
        frontend = PlotFrontend(ctx, backend, config=config)
        if entities is None:
            frontend.draw_layout(layout, finalize=True)
        else:
            ctx.set_current_layout(layout)
            frontend.draw_entities(entities)
    except (ezdxf.DXFError, ValueError, TypeError, AttributeError, KeyError, IndexError) as e:
        return fail("the drawing cannot be drawn: %s" % e)
    except Exception as e:
        return fail("the drawing cannot be drawn: %s: %s" % (type(e).__name__, e))
    for kind, n in sorted(backend.unsupported.items()):
        buf.append("U %s %d" % (kind.replace(" ", "_"), n))
    for named, used in sorted(backend.missing_fonts.items()):
        buf.append("N\t%s\t%s" % (named.replace("\t", " ").replace("\n", " "), used.replace("\t", " ").replace("\n", " ")))
    buf.append("Z\n")
    out.write("\n".join(buf))
    out.flush()
    return 0


def draw_in_two(doc, layout, header):
    """The layout's entities in drawing order, halved: this process draws the first half
    straight to stdout (where plothost reads it at once) while a forked child draws the
    second into a temporary file, copied after it."""
    order = list(layout.get_redraw_order())
    entities = list(reorder.ascending(layout, order) if order else layout)
    half = len(entities) // 2
    second = tempfile.TemporaryFile(mode="w+")
    gc.freeze()  # the collector leaves the shared document alone: fewer copied pages
    pid = os.fork()
    if pid == 0:
        status = 2
        try:
            status = draw_part(doc, layout, header, entities[half:], second)
        finally:
            os._exit(status)
    status = draw_part(doc, layout, header, entities[:half], STREAM)
    _, code = os.waitpid(pid, 0)
    if status:
        return status
    code = os.waitstatus_to_exitcode(code)
    if code:
        return code if code > 0 else 2
    second.seek(0)
    shutil.copyfileobj(second, STREAM)
    STREAM.flush()
    return 0


def main(argv):
    # A font the drawing names and this machine lacks falls back to the default one.
    logging.getLogger("matplotlib.font_manager").setLevel(logging.ERROR)
    if len(argv) not in (2, 3):
        sys.stderr.write("usage: dxf_primitives.py DRAWING.dxf [LAYOUT]\n")
        return 2
    doc = read(argv[1])
    if len(argv) == 3 and argv[2] not in ("", "Model"):
        if argv[2] not in doc.layouts:
            return fail("the drawing has no layout named '%s' (it has: %s)" % (
                argv[2], ", ".join(doc.layouts.names())))
        layout = doc.layouts.get(argv[2])
    else:
        layout = doc.modelspace()
    insunits = doc.header.get("$INSUNITS", 0) if layout.is_modelspace else layout.units
    try:
        mm_per_unit = units.conversion_factor(insunits or units.MM, units.MM)
    except (KeyError, ValueError, TypeError):
        mm_per_unit = 1.0
    header = "H %s %s" % (fmt(mm_per_unit), layout.name.replace(" ", "_"))
    if len(layout) >= PARALLEL_FROM and (os.cpu_count() or 1) > 1:
        return draw_in_two(doc, layout, header)
    return draw_part(doc, layout, header, None, STREAM)


if __name__ == "__main__":
    # The drawing makes many objects and few cycles: no collections on the way, and no
    # tearing down of the document at exit (the output is flushed by then).
    gc.disable()
    # The stream has standard output to itself: what the library prints on its way
    # (a hatch pattern that timed out, a proxy graphic it cannot read) goes to stderr.
    STREAM = sys.stdout
    sys.stdout = sys.stderr
    status = main(sys.argv)
    STREAM.flush()
    sys.stderr.flush()
    os._exit(status)
