#!/usr/bin/env python3
"""Documents for the printer application's tests: a one-page vector PDF, and the files the
shipped ipptool tests name (Debian ships none of them). PWG raster is written at the
resolutions and colour spaces the printer offers, JPEG through ImageMagick; every other
file the tests name is left empty, which their guards skip.

Usage: make_documents.py FOLDER RESOLUTION...   (e.g. 600 400 300 200)
"""
import os
import re
import struct
import subprocess
import sys


def pdf(path, width_pt=595, height_pt=842):
    """A page with a frame, two diagonals and a filled square: vectors only."""
    content = (b"2 w 36 36 %d %d re S 36 36 m %d %d l S 36 %d m %d 36 l S "
               b"0.5 g 100 100 150 150 re f" % (width_pt - 72, height_pt - 72, width_pt - 36, height_pt - 36,
                                                 height_pt - 36, width_pt - 36))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents 4 0 R >>" % (width_pt, height_pt),
               b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (n, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def pwg_raster(path, width_in, height_in, dpi, colours):
    """One page of PWG raster: white with a dark band and a mid-grey block, so the lines
    run-length code to a few bytes."""
    w, h = int(width_in * dpi), int(height_in * dpi)
    header = bytearray(1796)
    header[0:9] = b"PwgRaster"
    ints = {276: dpi, 280: dpi, 340: 1, 352: int(width_in * 72), 356: int(height_in * 72), 372: w, 376: h,
            384: 8, 388: 8 * colours, 392: w * colours, 400: 18 if colours == 1 else 19, 420: colours, 452: 1}
    for off, v in ints.items():
        struct.pack_into(">I", header, off, v)
    white, dark, grey = b"\xff" * colours, b"\x20" * colours, b"\x80" * colours

    def runs(pixels):  # [(count, pixel)] -> PWG line bytes, runs of at most 128
        out = bytearray()
        for count, px in pixels:
            while count > 0:
                n = min(count, 128)
                out += bytes([n - 1]) + px
                count -= n
        return out

    def line(kind):
        if kind == "band":
            return runs([(w, dark)])
        if kind == "block":
            return runs([(w // 4, white), (w // 2, grey), (w - w // 4 - w // 2, white)])
        return runs([(w, white)])

    body = bytearray()
    y = 0
    for kind, rows in (("white", h // 8), ("band", h // 16), ("white", h // 8), ("block", h // 4), ("white", h)):
        rows = min(rows, h - y)
        y += rows
        while rows > 0:
            n = min(rows, 256)
            body += bytes([n - 1]) + line(kind)
            rows -= n
    with open(path, "wb") as f:
        f.write(b"RaS2" + header + body)


SIZES = {"a4": (8.27, 11.69), "letter": (8.5, 11.0), "4x6": (4.0, 6.0)}


def main():
    folder, resolutions = sys.argv[1], {int(r) for r in sys.argv[2:]}
    os.makedirs(folder, exist_ok=True)
    pdf(os.path.join(folder, "drawing.pdf"))
    pdf(os.path.join(folder, "document-a4.pdf"))
    pdf(os.path.join(folder, "document-letter.pdf"), 612, 792)
    for name, colour in (("color.jpg", "gradient:navy-orange"), ("gray.jpg", "gradient:black-white")):
        subprocess.run(["convert", "-size", "600x400", colour, os.path.join(folder, name)], check=True)
    tests = "/usr/share/cups/ipptool"
    named = set()
    for t in ("ipp-1.1.test", "ipp-2.0.test", "ipp-everywhere.test"):
        with open(os.path.join(tests, t)) as f:
            named |= set(re.findall(r"^\s*FILE\s+(\S+)", f.read(), re.M))
    for name in sorted(named):
        path = os.path.join(folder, name)
        if "$" in name or os.path.exists(path):
            continue
        os.makedirs(os.path.dirname(path) or folder, exist_ok=True)
        m = re.search(r"/(\w+-\d+)/(.+)-(?:sgray|srgb)-8-(\d+)dpi\.pwg$", name)
        if m and int(m.group(3)) in resolutions:
            size = next(v for k, v in SIZES.items() if k in m.group(2))
            pwg_raster(path, size[0], size[1], int(m.group(3)), 1 if m.group(1) == "sgray-8" else 3)
        else:
            open(path, "wb").close()


if __name__ == "__main__":
    main()
