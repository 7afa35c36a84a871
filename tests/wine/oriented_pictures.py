#!/usr/bin/env python3
"""Writes a 16 x 8 picture, its left half black, as BASE.png and BASE.jpg carrying EXIF
orientation N (0: none): the PNG in an eXIf chunk in Intel byte order, the JPEG in an APP1
segment in Motorola order, so that both orders are read. The EXIF block holds the one tag.
Usage: oriented_pictures.py N BASE   (needs ImageMagick's convert for the JPEG pixels)"""
import struct
import subprocess
import sys
import zlib


def exif(n, intel):
    e = "<" if intel else ">"
    return ((b"II*\0" if intel else b"MM\0*") + struct.pack(e + "IH", 8, 1) + struct.pack(e + "HHIHH", 274, 3, 1, n, 0) +
            struct.pack(e + "I", 0))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(n):
    rows = b"".join(b"\0" + b"\0\0\0" * 8 + b"\xff\xff\xff" * 8 for _ in range(8))
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 8, 8, 2, 0, 0, 0))
    if n:
        out += chunk(b"eXIf", exif(n, True))
    return out + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def main():
    n, base = int(sys.argv[1]), sys.argv[2]
    with open(base + ".png", "wb") as f:
        f.write(png(0))
    plain = subprocess.run(["convert", base + ".png", "-quality", "95", "jpg:-"], check=True, capture_output=True).stdout
    with open(base + ".png", "wb") as f:
        f.write(png(n))
    if n:
        block = b"Exif\0\0" + exif(n, False)
        plain = plain[:2] + b"\xff\xe1" + struct.pack(">H", len(block) + 2) + block + plain[2:]
    with open(base + ".jpg", "wb") as f:
        f.write(plain)


main()
