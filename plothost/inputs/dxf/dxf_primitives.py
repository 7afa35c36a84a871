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
  Z                                last line: the stream is complete

A large drawing comes as several such parts one after the other, each with its own style
and glyph numbers; the last Z ends the stream.

PATH is a sequence of "m X Y", "l X Y", "q X1 Y1 X Y" and "c X1 Y1 X2 Y2 X Y".
Exit status 2 with one line on stderr when the file cannot be read as DXF.
"""
import collections
import gc
import logging
import os
import shutil
import sys
import tempfile

import ezdxf
import numpy
from ezdxf import colors, reorder, units
from ezdxf.addons.drawing.backend import Backend, prepare_string_for_rendering
from ezdxf.addons.drawing.config import Configuration, LinePolicy, ProxyGraphicPolicy
from ezdxf.addons.drawing.frontend import Frontend
from ezdxf.addons.drawing.gfxproxy import DXFGraphicProxy
from ezdxf.addons.drawing.mpl_text_renderer import MplTextRenderer
from matplotlib.ft2font import KERNING_DEFAULT, LOAD_NO_HINTING
from matplotlib.textpath import text_to_path
from ezdxf.addons.drawing.properties import RenderContext
from ezdxf.math import ConstructionEllipse, Matrix44
from ezdxf.path import Command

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
        t0, t1 = 0.0, 2 * 3.141592653589793
    return (c.x, c.y, major.x, major.y, minor.x, minor.y, t0, t1)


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

    def skip_entity(self, entity, msg):
        if msg != "invisible":
            self.out.unsupported[entity.dxftype()] += 1

    def log_message(self, message):
        pass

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
        before = self.out.written
        super().draw_entity(entity, properties)
        # An entity the library does not know draws only its proxy graphic, if it has one.
        if isinstance(entity, DXFGraphicProxy) and self.out.written == before:
            self.out.unsupported[kind] += 1


def read(path):
    try:
        return ezdxf.readfile(path)
    except IOError as e:
        raise SystemExit(fail("cannot read the file: %s" % (e.strerror or e)))
    except ezdxf.DXFError as e:
        raise SystemExit(fail("not a readable DXF file: %s" % e))
    except (ValueError, IndexError, KeyError, TypeError, UnicodeError) as e:
        raise SystemExit(fail("not a readable DXF file: %s" % e))


def fail(message):
    sys.stderr.write(message.replace("\n", " ") + "\n")
    return 2


# Drawings larger than this are drawn by two processes, each a half of the entities in
# drawing order, the second forked after reading (the document is shared, not read twice).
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
    for kind, n in sorted(backend.unsupported.items()):
        buf.append("U %s %d" % (kind.replace(" ", "_"), n))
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
    status = draw_part(doc, layout, header, entities[:half], sys.stdout)
    _, code = os.waitpid(pid, 0)
    if status:
        return status
    code = os.waitstatus_to_exitcode(code)
    if code:
        return code if code > 0 else 2
    second.seek(0)
    shutil.copyfileobj(second, sys.stdout)
    sys.stdout.flush()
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
    return draw_part(doc, layout, header, None, sys.stdout)


if __name__ == "__main__":
    # The drawing makes many objects and few cycles: no collections on the way, and no
    # tearing down of the document at exit (the output is flushed by then).
    gc.disable()
    status = main(sys.argv)
    sys.stdout.flush()
    sys.stderr.flush()
    os._exit(status)
