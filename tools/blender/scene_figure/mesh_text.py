# The mesh files as the program reads and writes them, in plain Python: the line rules,
# the number conversion, the sections with their 16-bit counts, and numbers written so that
# the program reads back exactly the single-precision float that was held.
import math
import re
import struct

from .figure_parts import KEYWORD_TRIANGLES, KEYWORD_VERTICES, KEYWORDS, MAX_RECORDS

NO_VERTEX = MAX_RECORDS  # the vertices are numbered below it
UV_TOLERANCE = 1e-6
BYTE_ORDER_MARK = b"\xef\xbb\xbf"


def to_float32(value):
    """value rounded to the nearest single-precision float (ties to even), as a C cast."""
    try:
        return struct.unpack("<f", struct.pack("<f", value))[0]
    except OverflowError:
        return math.copysign(math.inf, value)


# --- line input ---------------------------------------------------------------------------


class Lines:
    """The program's line input: LF ends a line, a CR right before it goes with it, other
    CRs stay, a last unterminated line is read whole, and past the end lines are empty."""

    def __init__(self, data):
        self.data = data
        self.position = 0
        self.number = 0  # of the line last taken, counting on past the end

    def remain(self):
        return self.position < len(self.data)

    def take(self):
        self.number += 1
        if self.position >= len(self.data):
            return b""
        end = self.data.find(b"\n", self.position)
        if end < 0:
            line = self.data[self.position:]
            self.position = len(self.data)
        else:
            line = self.data[self.position:end]
            self.position = end + 1
        if line.endswith(b"\r"):
            line = line[:-1]
        return line


# --- number conversion --------------------------------------------------------------------

_BLANKS = b" \t\n\v\f\r"


def _digit(c, base):
    if 48 <= c <= 57:
        value = c - 48
    elif 97 <= c <= 102:
        value = c - 87
    elif 65 <= c <= 70:
        value = c - 55
    else:
        return -1
    return value if value < base else -1


def _decimal_length(text):
    """Length of the decimal number at the start of text (after its sign): digits with at
    most one point, at least one digit, an exponent only when it has digits."""
    i = 0
    digits = 0
    while i < len(text) and 48 <= text[i] <= 57:
        i += 1
        digits += 1
    if i < len(text) and text[i] == 46:
        i += 1
        while i < len(text) and 48 <= text[i] <= 57:
            i += 1
            digits += 1
    if digits == 0:
        return 0
    if i < len(text) and text[i] in b"eEdD":
        j = i + 1
        if j < len(text) and text[j] in b"+-":
            j += 1
        if j < len(text) and 48 <= text[j] <= 57:
            while j < len(text) and 48 <= text[j] <= 57:
                j += 1
            i = j
    return i


_BEYOND_DOUBLES = 1 << 1100


def _based_integer(rest):
    """Of text that starts with "&": the integer's value and the end of its digits (its
    first digit's index when there are none)."""
    base, first = {b"h": (16, 2), b"o": (8, 2), b"b": (2, 2)}.get(rest[1:2].lower(), (8, 1))
    value = 0
    i = first
    while i < len(rest) and _digit(rest[i], base) >= 0:
        # Past the doubles' range the value is infinite whatever follows: it stops growing,
        # so that a line of a million digits costs no more than its reading.
        if value < _BEYOND_DOUBLES:
            value = value * base + _digit(rest[i], base)
        i += 1
    return value, i, first


# The plain form that exporters write, which reads as float() reads it.
_PLAIN_NUMBER = re.compile(rb"-?(?:\d+\.?\d*|\.\d+)\Z")


def convert_number(text):
    """Text (bytes) to a double as the program converts it: leading spaces, &H/&O/&B and
    "&" octal integers, "0x" as 0, d/D exponents, the longest decimal prefix correctly
    rounded, and 0 where no number begins."""
    if _PLAIN_NUMBER.match(text):
        return float(text)
    start = 0
    while start < len(text) and text[start] == 32:
        start += 1
    rest = text[start:]
    if not rest:
        return 0.0
    if len(rest) >= 2 and rest[0] == 38:  # "&"
        value, _, _ = _based_integer(rest)
        try:
            return float(value)
        except OverflowError:
            return math.inf
    if len(rest) >= 2 and rest[0] == 48 and rest[1] in b"xX":
        return 0.0
    i = 0
    while i < len(rest) and rest[i] in _BLANKS:
        i += 1
    sign = 1.0
    if i < len(rest) and rest[i] in b"+-":
        sign = -1.0 if rest[i] == 45 else 1.0
        i += 1
    body = rest[i:]
    length = _decimal_length(body)
    if length == 0:
        return 0.0
    number = body[:length].replace(b"d", b"e").replace(b"D", b"E")
    return sign * float(number.decode("ascii"))


def number_text_length(text):
    """How much of text the conversion reads (leading blanks included); 0 when no number."""
    start = 0
    while start < len(text) and text[start] == 32:
        start += 1
    rest = text[start:]
    if len(rest) >= 2 and rest[0] == 38:  # "&"
        _, end, first = _based_integer(rest)
        return start + end if end > first else 0
    if len(rest) >= 2 and rest[0] == 48 and rest[1] in b"xX":
        return 0
    i = 0
    while i < len(rest) and rest[i] in _BLANKS:
        i += 1
    if i < len(rest) and rest[i] in b"+-":
        i += 1
    length = _decimal_length(rest[i:])
    return start + i + length if length else 0


def record_oddity(line, separators, triangle):
    """Why a record line reads otherwise than it looks, or "" when it reads as it looks."""
    rest = line
    for i in range(len(separators)):
        separator = separators[i:i + 1]
        last = i + 1 == len(separators)
        p = rest.find(separator)
        if p < 0:
            # A triangle line may leave out its leading field.
            if triangle and i == 0:
                continue
            if not last:
                return ("field %d has no \"%s\" after it, so the fields after it read the same "
                        "text again" % (i + 1, separator.decode("ascii")))
            head, rest = rest, b""
        else:
            head, rest = rest[:p], rest[p + 1:]
        head = head.strip(_BLANKS)
        if not head:
            return "field %d is empty and reads as 0" % (i + 1)
        length = number_text_length(head)
        if length < len(head):
            shown = head.decode("latin-1")
            return ("field %d, %r, is not a number and reads as 0" % (i + 1, shown) if length == 0
                    else "field %d, %r, reads as %r" % (i + 1, shown, head[:length].decode("latin-1")))
    if any(48 <= c <= 57 for c in rest):
        return "the text after the last field, %r, is ignored" % rest.decode("latin-1")
    return ""


SEPARATORS = {"#vert": b";;;", "#norm": b";;;", "#uv": b";;", "#tri": b";,,;"}
# Records that plainly read as they look, told at once.
_NUMBER = rb"-?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?"
PLAIN_RECORDS = {
    "#vert": re.compile(rb"(?:%s;){3}\Z" % _NUMBER),
    "#norm": re.compile(rb"(?:%s;){3}\Z" % _NUMBER),
    "#uv": re.compile(rb"(?:%s;){2}\Z" % _NUMBER),
    "#tri": re.compile(rb"(?:\d+;\d+,\d+,\d+;|\d+,\d+,\d+)\Z"),
}


def split_field(line, separator):
    """The field in front of the first separator, as a float32, and the line after it; a
    line without the separator converts whole and stays as it was."""
    p = line.find(separator)
    if p < 0:
        return to_float32(convert_number(line)), line
    return to_float32(convert_number(line[:p])), line[p + 1:]


def round_to_int32(value):
    """Nearest integer, ties to even; None for NaN, infinities and values outside 32 bits."""
    if not (-4294967296.0 < value < 4294967296.0):
        return None
    nearest = round(value)  # Python rounds ties to even
    if nearest < -2147483648 or nearest > 2147483647:
        return None
    return nearest


def records_from_count(field):
    count = round_to_int32(field)
    if count is None or count < 0:
        return 0
    return count & 0xFFFF


def index_from_field(field):
    index = round_to_int32(field)
    if index is None:
        return NO_VERTEX
    return index & 0xFFFF


# --- reading a mesh file ------------------------------------------------------------------


class Mesh:
    """One part as the program holds it: per vertex position, normal, (u, v) with v as
    stored (1 - the file's value), and the triangles; findings in words."""

    def __init__(self):
        self.positions = []
        self.normals = []
        self.uvs = []
        self.triangles = []
        self.findings = []
        self.sections = []  # (keyword, line)
        self.drawable = True
        self.has_uv = False


def _looks_like_keyword(line):
    if line.startswith(BYTE_ORDER_MARK):
        line = line[len(BYTE_ORDER_MARK):]
    line = line.strip(b" \t\r").lower()
    return line.decode("latin-1") in KEYWORDS


def read_mesh(data, name="mesh"):
    """Reads the bytes of a mesh file as the program does; says where the program reads
    the file otherwise than it looks."""
    mesh = Mesh()
    lines = Lines(data)
    say = mesh.findings.append
    if data[:2] in (b"\xff\xfe", b"\xfe\xff") or (len(data) >= 2 and (data[0] == 0 or data[1] == 0)):
        say("%s is UTF-16 or UTF-32 text: the program reads bytes and finds nothing in it; "
            "save it as UTF-8 or ASCII" % name)
    first_vertex_line = first_triangle_line = 0
    vertex_count = 0
    holding_uv = False
    while lines.remain():
        line = lines.take()
        keyword = line.decode("latin-1")
        if keyword not in KEYWORDS:
            if _looks_like_keyword(line):
                say("%s line %d: %r looks like a keyword but is not one; keywords are exactly "
                    "\"#vert\", \"#norm\", \"#uv\" and \"#tri\" on a line of their own"
                    % (name, lines.number, line.decode("latin-1")))
            continue
        keyword_line = lines.number
        mesh.sections.append((keyword, keyword_line))
        if not lines.remain():
            say("%s line %d: the file ends right after \"%s\", before its count"
                % (name, keyword_line, keyword))
        count_line = lines.take()
        if count_line.decode("latin-1") in KEYWORDS:
            say("%s line %d: a keyword line is read as the count of \"%s\" and begins no section"
                % (name, lines.number, keyword))
        count_field, _ = split_field(count_line, b";")
        if keyword in (KEYWORD_VERTICES, KEYWORD_TRIANGLES):
            first = first_vertex_line if keyword == KEYWORD_VERTICES else first_triangle_line
            if first:
                say("%s line %d: a second \"%s\" replaces the one at line %d and all it read"
                    % (name, keyword_line, keyword, first))
            elif keyword == KEYWORD_VERTICES:
                first_vertex_line = keyword_line
            else:
                first_triangle_line = keyword_line
            whole = round_to_int32(count_field)
            if whole is None or whole < 0:
                say("%s line %d: the count %.9g cannot be a number of records; it reads as 0"
                    % (name, lines.number, count_field))
            else:
                if whole != count_field:
                    say("%s line %d: the count %.9g is not a whole number; it is rounded to %d"
                        % (name, lines.number, count_field, whole))
                if whole > MAX_RECORDS:
                    say("%s line %d: the count %d is above %d; only its low 16 bits are kept, so "
                        "%d records are read" % (name, lines.number, whole, MAX_RECORDS, whole & 0xFFFF))
            records = records_from_count(count_field)
        else:
            records = vertex_count
            if records == 0:
                say("%s line %d: \"%s\" comes while there are no vertices and reads nothing; "
                    "the lines after its count are ignored" % (name, keyword_line, keyword))
            elif count_field != records:
                say("%s line %d: \"%s\" declares %.9g records, but it reads one per vertex: %d"
                    % (name, keyword_line, keyword, count_field, records))
        from_file = 0
        values = []
        odd = []  # (line, why) of records that read otherwise than they look
        for _ in range(records):
            if lines.remain():
                from_file += 1
                record = lines.take()
                if record.decode("latin-1") in KEYWORDS:
                    say("%s line %d: a keyword line is read as a record of \"%s\" and begins "
                        "no section" % (name, lines.number, keyword))
                elif not PLAIN_RECORDS[keyword].match(record):
                    why = record_oddity(record, SEPARATORS[keyword], keyword == "#tri")
                    if why:
                        odd.append((lines.number, why))
            else:
                lines.take()
                record = b""
            values.append(record)
        if len(odd) == 1:
            say("%s line %d: the record of \"%s\" reads otherwise than it looks: %s"
                % (name, odd[0][0], keyword, odd[0][1]))
        elif odd:
            say("%s lines %d-%d: %d records of \"%s\" read otherwise than they look; line %d: %s"
                % (name, odd[0][0], odd[-1][0], len(odd), keyword, odd[0][0], odd[0][1]))
        if from_file < records:
            say("%s line %d: \"%s\" is cut short by the end of the file: %d of its %d records "
                "are in the file, the rest read as zeros" % (name, keyword_line, keyword, from_file, records))
        if keyword == "#vert":
            vertex_count = records
            mesh.positions = []
            for record in values:
                x, record = split_field(record, b";")
                y, record = split_field(record, b";")
                z, record = split_field(record, b";")
                mesh.positions.append((x, y, z))
            # Fresh arrays are zeroed: normals 0, u 0 and the stored v 0.
            mesh.normals = [(0.0, 0.0, 0.0)] * records
            mesh.uvs = [(0.0, 0.0)] * records
            holding_uv = False
        elif keyword == "#norm":
            for i, record in enumerate(values):
                nx, record = split_field(record, b";")
                ny, record = split_field(record, b";")
                nz, record = split_field(record, b";")
                mesh.normals[i] = (nx, ny, nz)
        elif keyword == "#uv":
            for i, record in enumerate(values):
                u, record = split_field(record, b";")
                v, record = split_field(record, b";")
                mesh.uvs[i] = (u, to_float32(1.0 - v))
            holding_uv = holding_uv or records > 0
        else:
            mesh.triangles = []
            for record in values:
                _, record = split_field(record, b";")
                a, record = split_field(record, b",")
                b, record = split_field(record, b",")
                c, record = split_field(record, b";")
                mesh.triangles.append((index_from_field(a), index_from_field(b), index_from_field(c)))
    mesh.has_uv = holding_uv
    if not mesh.sections:
        say("%s: no \"#vert\", \"#norm\", \"#uv\" or \"#tri\" line: nothing is read from the file" % name)
    if mesh.triangles:
        if not mesh.positions:
            mesh.drawable = False
            say("%s: %d triangles but no vertices; the part will not be drawn" % (name, len(mesh.triangles)))
        else:
            bad = [i for t in mesh.triangles for i in t if i >= len(mesh.positions)]
            if bad:
                mesh.drawable = False
                say("%s: %d indices name no vertex (the first is %d; there are %d vertices); "
                    "the part will not be drawn" % (name, len(bad), bad[0], len(mesh.positions)))
    elif mesh.sections:
        say("%s has no triangles: the part is left out" % name)
    if mesh.positions and not mesh.has_uv:
        say("%s: no \"#uv\" section after the vertices: every texture coordinate is 0, so the "
            "whole part shows one colour from a corner of its picture" % name)
    outside = sum(1 for u, v in mesh.uvs[:len(mesh.positions)]
                  if not (-UV_TOLERANCE <= u <= 1 + UV_TOLERANCE and -UV_TOLERANCE <= 1 - v <= 1 + UV_TOLERANCE))
    if mesh.has_uv and outside:
        say("%s: %d texture coordinates lie outside 0 to 1: the picture repeats there" % (name, outside))
    return mesh


# --- writing a mesh file ------------------------------------------------------------------


_texts = {}  # values written before, which repeat often (normals, texture coordinates)


def number_text(value):
    """The shortest text that the program reads back as exactly this float32: its decimal
    reading is correctly rounded to double and then to single precision."""
    if value == 0.0:
        return "-0" if math.copysign(1.0, value) < 0 else "0"
    # (After the zeros: 0 and -0 are one key.)
    text = _texts.get(value)
    if text is not None:
        return text
    for digits in range(1, 18):
        text = "%.*e" % (digits - 1, value)
        if to_float32(float(text)) == value:
            break
    mantissa, exponent = text.split("e")
    exponent = int(exponent)
    sign = "-" if mantissa.startswith("-") else ""
    figures = mantissa.lstrip("-").replace(".", "").rstrip("0") or "0"
    # Plain positional text where it stays short, as people write numbers; else an exponent.
    if -7 <= exponent < 0:
        plain = "0." + "0" * (-exponent - 1) + figures
    elif 0 <= exponent < 16:
        if len(figures) <= exponent + 1:
            plain = figures + "0" * (exponent + 1 - len(figures))
        else:
            plain = figures[:exponent + 1] + "." + figures[exponent + 1:]
    else:
        plain = figures[0] + ("." + figures[1:] if len(figures) > 1 else "") + "e" + str(exponent)
    plain = sign + plain
    # The program's reading of such plain text is the correctly rounded one, as float()'s.
    assert to_float32(float(plain)) == value
    _texts[value] = plain
    return plain


def write_mesh(positions, normals, uvs, triangles, title):
    """The text of a mesh file. positions, normals: (x, y, z) in file axes; uvs: (u, v)
    with v counted from the top of the picture, as the file holds it."""
    out = [title, "#vert", "%d;" % len(positions)]
    out.extend("%s;%s;%s;" % tuple(number_text(c) for c in p) for p in positions)
    out.extend(["#norm", "%d;" % len(normals)])
    out.extend("%s;%s;%s;" % tuple(number_text(c) for c in n) for n in normals)
    out.extend(["#uv", "%d;" % len(uvs)])
    out.extend("%s;%s;" % (number_text(u), number_text(v)) for u, v in uvs)
    out.extend(["#tri", "%d;" % len(triangles)])
    out.extend("3;%d,%d,%d;" % t for t in triangles)
    return ("\n".join(out) + "\n").encode("ascii")
