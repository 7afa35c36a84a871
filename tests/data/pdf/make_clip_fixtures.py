#!/usr/bin/python3
"""Writes the small hand-made PDFs of the clip and dash tests (a few lines of PDF each, so
that each page holds exactly the construct under test):

  text_clip.pdf    hatching under a clip by text (render mode 7): only inside the glyphs
  empty_clip.pdf   the same hatching under a clip by blank text: nothing shows
  text_in_circle.pdf  a word under a round clip: its glyphs cut to the circle
  stroke_clip.pdf  filled bars painted as a pattern along a thick stroke: only where the
                   stroke paints (width, round joins and caps)
  dash_phase.pdf   one dash pattern started at four offsets
  image_mask_clip.pdf  bars of a pattern painted through an 8 x 8 stencil (an image mask):
                   only where the stencil's pixels are set
  missing_font.pdf text in a font the file names but does not hold (and in Helvetica, one
                   of the 14 every reader has)

Usage: make_clip_fixtures.py [FOLDER]  (default: this script's folder)
"""
import os
import sys


def pdf(path, content, resources, extra=(), w=300, h=200):
    objs = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents 4 0 R /Resources %s >>" % (w, h, resources),
            stream("", content), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"] + list(extra)
    out = b"%PDF-1.4\n"
    offsets = []
    for i, o in enumerate(objs):
        offsets.append(len(out))
        out += ("%d 0 obj\n%s\nendobj\n" % (i + 1, o)).encode()
    xref = len(out)
    out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)).encode()
    for o in offsets:
        out += ("%010d 00000 n \n" % o).encode()
    out += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)).encode()
    with open(path, "wb") as f:
        f.write(out)


def stream(entries, content):
    return "<< %s /Length %d >>\nstream\n%s\nendstream" % (entries, len(content) + 1, content)


def main(folder):
    font = "<< /Font << /F1 5 0 R >> >>"
    hatch = "1.5 w\n" + "\n".join("0 %d m 300 %d l" % (y, y + 40) for y in range(-40, 200, 6)) + " S"
    pdf(os.path.join(folder, "text_clip.pdf"), "BT /F1 110 Tf 7 Tr 20 50 Td (HI) Tj ET\n" + hatch, font)
    pdf(os.path.join(folder, "empty_clip.pdf"), "BT /F1 110 Tf 7 Tr 20 50 Td ( ) Tj ET\n" + hatch, font)
    circle = "60 0 m 60 33 33 60 0 60 c -33 60 -60 33 -60 0 c -60 -33 -33 -60 0 -60 c 33 -60 60 -33 60 0 c h"
    pdf(os.path.join(folder, "text_in_circle.pdf"), "1 0 0 1 150 100 cm %s W n BT /F1 60 Tf -90 -20 Td (Round) Tj ET" % circle, font)
    # One pattern cell covers the page, so that its bars are drawn as fills under the
    # clip by the stroke (not repeated as a tiling).
    bars = "0 0 0 rg\n" + "\n".join("%d 0 6 200 re" % x for x in range(0, 300, 12)) + " f"
    cell = stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 300 200] /XStep 300 /YStep 200 /Resources << >>", bars)
    pdf(os.path.join(folder, "stroke_clip.pdf"), "/Pattern CS /P1 SCN 30 w 1 J 1 j 40 40 m 150 160 l 260 40 l S",
        "<< /Pattern << /P1 6 0 R >> >>", [cell])
    # A ring-shaped stencil filled with the bars pattern: MuPDF clips by the mask.
    mask = stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true /BitsPerComponent 1 /Decode [1 0] "
                  "/Filter /ASCIIHexDecode", "FF81BDA5A5BD81FF>")
    pdf(os.path.join(folder, "image_mask_clip.pdf"), "/Pattern cs /P1 scn q 200 0 0 160 50 20 cm /M1 Do Q",
        "<< /Pattern << /P1 6 0 R >> /XObject << /M1 7 0 R >> >>", [cell, mask])
    garamond = "<< /Type /Font /Subtype /TrueType /BaseFont /GaramondPremrPro /FirstChar 32 /LastChar 126 " \
               "/Encoding /WinAnsiEncoding /FontDescriptor 7 0 R >>"
    descriptor = "<< /Type /FontDescriptor /FontName /GaramondPremrPro /Flags 34 /FontBBox [0 -200 1000 900] " \
                 "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>"
    pdf(os.path.join(folder, "missing_font.pdf"), "BT /F2 40 Tf 20 50 Td (Garamond) Tj ET BT /F1 30 Tf 20 120 Td (Helvetica) Tj ET",
        "<< /Font << /F1 5 0 R /F2 6 0 R >> >>", [garamond, descriptor])
    # [20 10] from 20 pt to 280 pt at phases 0, 5, 25 and -5 (= 25).
    dashes = "\n".join("[20 10] %d d 20 %d m 280 %d l S" % (phase, y, y) for phase, y in ((0, 160), (5, 120), (25, 80), (-5, 40)))
    pdf(os.path.join(folder, "dash_phase.pdf"), "2 w\n" + dashes, font)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
