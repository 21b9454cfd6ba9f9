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


def read_bmp_size(data):
    """(width, height) from a BMP file's header, or None when it is none."""
    if len(data) < 26 or data[:2] != b"BM":
        return None
    header_size = struct.unpack_from("<I", data, 14)[0]
    if header_size == 12:
        width, height = struct.unpack_from("<HH", data, 18)
        return width, height
    if len(data) < 26:
        return None
    width, height = struct.unpack_from("<ii", data, 18)
    return width, abs(height)
