#!/usr/bin/env python3
"""Tiles scene-capture's PNG pictures into one contact sheet, each cropped and halved.

    scripts/contact_sheet.py OUT.png COLUMNS X,Y,WIDTH,HEIGHT IN.png...

docs/characters.png: the characters converted with no option, each captured with
scene-capture --assets DIR, cropped to 260,200,400,400, four to a row.
"""
import struct, sys, zlib

def read_png(path):
    data = open(path, 'rb').read()
    pos, chunks, idat = 8, {}, b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            w, h, depth, colour = struct.unpack('>IIBB', body[:10])
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    bpp = {2: 3, 6: 4}[colour]
    raw = zlib.decompress(idat)
    rows, prev, stride = [], bytearray(w * bpp), w * bpp
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(b''.join(bytes(line[j * bpp:j * bpp + 3]) for j in range(w)))
        prev = line
    return w, h, rows

def write_png(path, w, h, rows):
    raw = b''.join(b'\0' + r for r in rows)
    def chunk(k, b): return struct.pack('>I', len(b)) + k + b + struct.pack('>I', zlib.crc32(k + b))
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
                           chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))

out, columns, crop = sys.argv[1], int(sys.argv[2]), [int(v) for v in sys.argv[3].split(',')]
x0, y0, cw, ch = crop
tiles = []
for path in sys.argv[4:]:
    w, h, rows = read_png(path)
    tile = []
    for y in range(y0, y0 + ch, 2):
        r = rows[y]
        tile.append(b''.join(r[x * 3:x * 3 + 3] for x in range(x0, x0 + cw, 2)))
    tiles.append(tile)
tw, th = cw // 2, ch // 2
n = len(tiles); lines = (n + columns - 1) // columns
sheet = []
for line in range(lines):
    for y in range(th):
        row = b''
        for c in range(columns):
            k = line * columns + c
            row += tiles[k][y] if k < n else b'\0' * (tw * 3)
        sheet.append(row)
write_png(out, tw * columns, th * lines, sheet)
