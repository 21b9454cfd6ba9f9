# 24-bit BMP pictures as the scene reads them: an information header of 40 bytes, rows
# bottom-up, each filled out to a multiple of 4 bytes.
import struct


def write_bmp(width, height, rows):
    """rows: height byte strings of width * 3 bytes (red, green, blue), bottom row first,
    which is Blender's own order."""
    stride = (width * 3 + 3) & ~3
    padding = b"\0" * (stride - width * 3)
    pixels = bytearray()
    for row in rows:
        swapped = bytearray(row)
        swapped[0::3], swapped[2::3] = row[2::3], row[0::3]  # BMP stores blue, green, red
        pixels += swapped + padding
    offset = 14 + 40
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


_COMPRESSIONS = {0: "no compression", 1: "run-length compressed (8-bit)",
                 2: "run-length compressed (4-bit)", 3: "bit-field masks", 4: "JPEG inside",
                 5: "PNG inside", 6: "bit-field masks with alpha"}
_OTHER_FORMATS = ((b"\x89PNG\r\n\x1a\n", "PNG"), (b"\xff\xd8\xff", "JPEG"), (b"GIF87a", "GIF"),
                  (b"GIF89a", "GIF"), (b"II*\0", "TIFF"), (b"MM\0*", "TIFF"))


def read_bmp_header(head, size):
    """What the program's BMP reader makes of a file of size bytes whose first bytes are
    head (the first 64 kB are plenty): (width, height, problem), the problem in
    scene-check's words and "" when the picture is read; width and height are None when
    the headers are not read."""
    if size == 0:
        return None, None, "is empty (0 bytes): it is not read"
    if size < 2 or head[:2] != b"BM":
        for signature, name in _OTHER_FORMATS:
            if head.startswith(signature):
                return None, None, "is a %s picture, not a BMP: save it as BMP; it is not read" % name
        if head[:4] == b"RIFF" and head[8:12] == b"WEBP":
            return None, None, "is a WebP picture, not a BMP: save it as BMP; it is not read"
        return None, None, "is not a BMP file (it does not begin with \"BM\"): it is not read"
    if size < 18 or len(head) < 18:
        return None, None, "ends inside its headers: it is not read"
    offset, header_size = struct.unpack_from("<II", head, 10)
    if header_size not in (12, 40, 56, 108, 124):
        return None, None, ("has an information header of %u bytes; the program reads 12, 40, 56, "
                            "108 and 124: it is not read" % header_size)
    if size < 14 + header_size or len(head) < 14 + header_size:
        return None, None, "ends inside its headers: it is not read"
    if header_size == 12:
        width, height, planes, bits = struct.unpack_from("<HHHH", head, 18)
        compression = 0
    else:
        width, height, planes, bits, compression = struct.unpack_from("<iiHHI", head, 18)
    rows = abs(height)
    problem = ""
    if planes > 1:
        problem = "declares %u planes; a BMP has one" % planes
    elif width <= 0:
        problem = "has the width %d; it must be above 0" % width
    elif height == 0:
        problem = "has the height 0"
    elif bits not in (1, 4, 8, 16, 24, 32):
        problem = "has %u bits per pixel; the program reads 1, 4, 8, 16, 24 and 32" % bits
    elif compression not in (0, 3):
        problem = ("is %s, which the program does not read; save it uncompressed"
                   % _COMPRESSIONS.get(compression, "compression %u" % compression))
    elif compression == 3 and bits not in (16, 32):
        problem = "has bit-field masks at %u bits per pixel; masks go with 16 and 32" % bits
    elif compression == 3 and header_size == 40 and size < 14 + 40 + 12:
        problem = "ends inside its bit-field masks"
    if problem:
        return width, rows, problem + ": it is not read, and the texture keeps what was there before"
    row_bytes = (width * bits + 7) // 8
    stride = (width * bits + 31) // 32 * 4
    available = size - offset if offset < size else 0
    complete = 0 if available < row_bytes else min((available - row_bytes) // stride + 1, rows)
    if complete < rows:
        return width, rows, ("is cut short: %d of its %d rows are complete; the missing rows keep "
                             "what was there before" % (complete, rows))
    return width, rows, ""


