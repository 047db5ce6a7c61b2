#!/usr/bin/env python3
# Draws the tray icon (36 x 36 RGBA): a bar with rounded ends near the top and three
# outlined rounded columns below it, light grey on transparent, anti-aliased by 4 x 4
# supersampling. Prints the PNG as a C++ byte list for src/main/tray_icon.cpp.
import struct, zlib

SIZE, SS = 36, 4

def in_round_rect(x, y, rx, ry, w, h, r):
    if x < rx or x >= rx + w or y < ry or y >= ry + h:
        return False
    cx = min(max(x, rx + r), rx + w - r)
    cy = min(max(y, ry + r), ry + h - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

def covered(x, y):
    if in_round_rect(x, y, 8, 2, 20, 6, 3):
        return True
    for left in (1, 13, 25):
        outer = in_round_rect(x, y, left, 12, 10, 19, 3)
        inner = in_round_rect(x, y, left + 2, 14, 6, 15, 1.5)
        if outer and not inner:
            return True
    return False

rows = []
for py in range(SIZE):
    row = bytearray([0])
    for px in range(SIZE):
        hits = sum(covered(px + (i + 0.5) / SS, py + (j + 0.5) / SS) for i in range(SS) for j in range(SS))
        alpha = round(255 * hits / (SS * SS))
        row += bytes([230, 230, 230, alpha]) if alpha else bytes(4)
    rows.append(bytes(row))

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
print(f"// {len(png)} bytes")
for i in range(0, len(png), 16):
    print("    " + ", ".join(f"0x{b:02x}" for b in png[i:i + 16]) + ",")
