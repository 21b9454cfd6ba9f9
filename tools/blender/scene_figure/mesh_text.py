# The mesh files as the program reads and writes them, in plain Python: the line rules,
# the number conversion, the sections with their 16-bit counts, and numbers written so that
# the program reads back exactly the single-precision float that was held.
import itertools
import math
import re
import struct
from array import array

from .figure_parts import KEYWORD_TRIANGLES, KEYWORD_VERTICES, KEYWORDS, MAX_RECORDS

_KEYWORD_BYTES = tuple(k.encode("ascii") for k in KEYWORDS)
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

BLOCK_SIZE = 1 << 16  # bytes read at a time
# Bytes of a line kept, as the program's line buffer holds them; the rest of a longer one
# is read past.
LONG_LINE = 1 << 20


class Lines:
    """The program's line input: LF ends a line, a CR right before it goes with it, other
    CRs stay, a last unterminated line is read whole, and past the end lines are empty.
    The source (bytes, or a file opened for binary reading) is read by blocks, so that
    memory stays bounded whatever the file's size: a line longer than LONG_LINE keeps its
    first LONG_LINE bytes, and the rest is read past."""

    def __init__(self, source):
        self.buffer = bytearray()  # the bytes in hand; those before position are read
        self.source = source
        if isinstance(source, (bytes, bytearray, memoryview)):
            self.buffer = bytearray(source)
            self.source = None
        self.position = 0
        self.number = 0  # of the line last taken, counting on past the end
        self.cut = 0  # the length of the line last taken when it was cut to LONG_LINE, else 0

    def _more(self):
        """Appends the next block to the bytes in hand, dropping those read; False at the
        end of the source."""
        if self.source is None:
            return False
        block = self.source.read(BLOCK_SIZE)
        if not block:
            self.source = None
            return False
        del self.buffer[:self.position]
        self.position = 0
        self.buffer += block
        return True

    def remain(self):
        while self.position >= len(self.buffer):
            if not self._more():
                return False
        return True

    def _pass_long_line(self):
        """Reads past the rest of a line that is longer than LONG_LINE; its length."""
        length = len(self.buffer) - self.position
        self.buffer, self.position = bytearray(), 0
        while self.source is not None:
            block = self.source.read(BLOCK_SIZE)
            if not block:
                self.source = None
                break
            end = block.find(b"\n")
            if end >= 0:
                self.buffer, self.position = bytearray(block), end + 1
                return length + end
            length += len(block)
        return length

    def take(self):
        self.number += 1
        self.cut = 0
        if not self.remain():
            return b""
        searched = 0  # bytes after position known to hold no LF
        while True:
            end = self.buffer.find(b"\n", self.position + searched)
            if end >= 0:
                line = bytes(self.buffer[self.position:end])
                self.position = end + 1
                if self.position > BLOCK_SIZE:
                    # A long line is held once, as the line, not again in the buffer.
                    del self.buffer[:self.position]
                    self.position = 0
                break
            searched = len(self.buffer) - self.position
            if searched > LONG_LINE:
                # Cut: a CR that ends the part kept is no line end.
                line = bytes(self.buffer[self.position:self.position + LONG_LINE])
                self.cut = self._pass_long_line()
                return line
            if not self._more():
                line = bytes(self.buffer[self.position:])
                self.position = len(self.buffer)
                break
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


# Runs of one kind of byte, matched from a position. Each is a single greedy class with
# nothing after it, so it never backtracks: every scan below is linear in the text.
_DIGITS = re.compile(rb"[0-9]*")
_BASED_DIGITS = {16: re.compile(rb"[0-9A-Fa-f]*"), 8: re.compile(rb"[0-7]*"), 2: re.compile(rb"[01]*")}
_ANY_DIGIT = re.compile(rb"[0-9]")


def _digits_end(text, i):
    return _DIGITS.match(text, i).end()


def _decimal_length(text, start=0):
    """Length of the decimal number at text[start:] (after its sign): digits with at most
    one point, at least one digit, an exponent only when it has digits."""
    i = _digits_end(text, start)
    digits = i - start
    if i < len(text) and text[i] == 46:
        j = _digits_end(text, i + 1)
        digits += j - i - 1
        i = j
    if digits == 0:
        return 0
    if i < len(text) and text[i] in b"eEdD":
        j = i + 1
        if j < len(text) and text[j] in b"+-":
            j += 1
        k = _digits_end(text, j)
        if k > j:
            i = k
    return i - start


# Past the doubles' range the value is infinite whatever follows.
_BEYOND_DOUBLES = 1 << 1100


def _based_integer(rest):
    """Of text that starts with "&": the integer's value and the end of its digits (its
    first digit's index when there are none)."""
    base, first = {b"h": (16, 2), b"o": (8, 2), b"b": (2, 2)}.get(rest[1:2].lower(), (8, 1))
    end = _BASED_DIGITS[base].match(rest, first).end()
    digits = rest[first:end].lstrip(b"0")
    # 1100 digits of any of these bases reach past the doubles: the value is infinite, and
    # a line of a million digits costs no more than its reading.
    if len(digits) > 1100:
        return _BEYOND_DOUBLES, end, first
    return int(digits, base) if digits else 0, end, first


def _is_plain_decimal(text, exponent):
    """True for -?(digits[.digits]|.digits), with [eE][-+]?digits after it when exponent
    is True: the plain form that exporters write, which float() reads as the program
    does."""
    i = 1 if text[:1] == b"-" else 0
    j = _digits_end(text, i)
    whole = j > i
    if j < len(text) and text[j] == 46:
        k = _digits_end(text, j + 1)
        if not whole and k == j + 1:
            return False
        j = k
    elif not whole:
        return False
    if exponent and j < len(text) and text[j] in b"eE":
        k = j + 1
        if k < len(text) and text[k] in b"+-":
            k += 1
        j = _digits_end(text, k)
        if j == k:
            return False
    return j == len(text)


def convert_number(text):
    """Text (bytes) to a double as the program converts it: leading spaces, &H/&O/&B and
    "&" octal integers, "0x" as 0, d/D exponents, the longest decimal prefix correctly
    rounded, and 0 where no number begins."""
    if _is_plain_decimal(text, False):
        return float(text)
    start = 0
    while start < len(text) and text[start] == 32:
        start += 1
    rest = text[start:] if start else text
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
    length = _decimal_length(rest, i)
    if length == 0:
        return 0.0
    return sign * float(rest[i:i + length].translate(_D_AS_E))


_D_AS_E = bytes.maketrans(b"dD", b"eE")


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
    length = _decimal_length(rest, i)
    return start + i + length if length else 0


def quoted(text):
    """A piece of a line in a finding: at most 24 bytes, in quotes."""
    return repr(text[:24].decode("latin-1") + ("..." if len(text) > 24 else ""))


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
            return ("field %d, %s, is not a number and reads as 0" % (i + 1, quoted(head)) if length == 0
                    else "field %d, %s, reads as %s" % (i + 1, quoted(head), quoted(head[:length])))
    if _ANY_DIGIT.search(rest):
        return "the text after the last field, %s, is ignored" % quoted(rest)
    return ""


SEPARATORS = {"#vert": b";;;", "#norm": b";;;", "#uv": b";;", "#tri": b";,,;"}


def is_plain_record(record, keyword):
    """True when a record plainly reads as it looks: numbers each ended by ";" ("#vert"
    and "#norm" three, "#uv" two), or a triangle "3;a,b,c;" or "a,b,c" of whole numbers."""
    if keyword == "#tri":
        head, mark, rest = record.partition(b";")
        if not mark:
            rest = record + b";"
        elif not head.isdigit():
            return False
        if not rest.endswith(b";"):
            return False
        indices = rest[:-1].split(b",")
        return len(indices) == 3 and all(i.isdigit() for i in indices)
    fields = record.split(b";")
    return (len(fields) == (3 if keyword == "#uv" else 4) and fields[-1] == b""
            and all(_is_plain_decimal(f, True) for f in fields[:-1]))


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
        self.sections = 0  # keyword lines read
        self.drawable = True
        self.has_uv = False


def _looks_like_keyword(line):
    if len(line) > 64:
        return False
    if line.startswith(BYTE_ORDER_MARK):
        line = line[len(BYTE_ORDER_MARK):]
    line = line.strip(b" \t\r").lower()
    return line in _KEYWORD_BYTES


def wide_text_kind(start):
    """16 or 32 for UTF-16 and UTF-32 text, told as scene-check tells it: by its
    byte-order mark, or by the zero bytes around ASCII letters; 0 for neither. With it,
    the words for its byte order and mark."""
    b = [start[i] if i < len(start) else -1 for i in range(4)]
    if b[:4] == [0xFF, 0xFE, 0, 0]:
        return 32, "little-endian, with a byte-order mark"
    if b[:4] == [0, 0, 0xFE, 0xFF]:
        return 32, "big-endian, with a byte-order mark"
    if b[:2] in ([0xFF, 0xFE], [0xFE, 0xFF]):
        return 16, "%s-endian, with a byte-order mark" % ("big" if b[0] == 0xFE else "little")
    if b[0] > 0 and b[1] == 0 and b[2] == 0 and b[3] == 0:
        return 32, "little-endian, without a byte-order mark"
    if b[0] == 0 and b[1] == 0 and b[2] == 0 and b[3] > 0:
        return 32, "big-endian, without a byte-order mark"
    if b[0] > 0 and b[1] == 0 and b[2] > 0 and b[3] == 0:
        return 16, "little-endian, without a byte-order mark"
    if b[0] == 0 and b[1] > 0 and b[2] == 0 and b[3] > 0:
        return 16, "big-endian, without a byte-order mark"
    return 0, ""


# Each kind of finding that can come once a line is told this often; the rest are counted.
KEPT_PER_KIND = 20


def _parse_record(keyword, record):
    if keyword == "#uv":
        u, record = split_field(record, b";")
        v, record = split_field(record, b";")
        return (u, to_float32(1.0 - v))
    if keyword == "#tri":
        _, record = split_field(record, b";")
        a, record = split_field(record, b",")
        b, record = split_field(record, b",")
        c, record = split_field(record, b";")
        return (index_from_field(a), index_from_field(b), index_from_field(c))
    x, record = split_field(record, b";")
    y, record = split_field(record, b";")
    z, record = split_field(record, b";")
    return (x, y, z)


def read_mesh(source, name="mesh"):
    """Reads a mesh file (its bytes, or the file opened for binary reading, which is read
    by blocks) as the program does; says where the program reads the file otherwise than
    it looks. Memory stays bounded whatever the file's size: MAX_RECORDS records a section and
    a bounded number of findings."""
    mesh = Mesh()
    lines = Lines(source)
    say = mesh.findings.append
    lines.remain()
    bits, byte_order = wide_text_kind(lines.buffer[lines.position:lines.position + 4])
    if bits:
        say("%s: the file is UTF-%d text (%s): the program reads bytes, and finds no keyword "
            "or number it can use in it; save it as UTF-8 or ASCII" % (name, bits, byte_order))
    first_vertex_line = first_triangle_line = 0
    vertex_count = 0
    holding_uv = False
    lookalikes = 0
    long_lines = []  # (line, length) of counts and records longer than LONG_LINE
    while lines.remain():
        line = lines.take()
        keyword = line.decode("latin-1") if len(line) <= 5 else ""
        if keyword not in KEYWORDS:
            if _looks_like_keyword(line):
                lookalikes += 1
                if lookalikes <= KEPT_PER_KIND:
                    say("%s line %d: %s looks like a keyword but is not one; keywords are exactly "
                        "\"#vert\", \"#norm\", \"#uv\" and \"#tri\" on a line of their own"
                        % (name, lines.number, quoted(line)))
            continue
        keyword_line = lines.number
        mesh.sections += 1
        if not lines.remain():
            say("%s line %d: the file ends right after \"%s\", before its count"
                % (name, keyword_line, keyword))
        count_line = lines.take()
        if lines.cut:
            long_lines.append((lines.number, lines.cut))
        if count_line in _KEYWORD_BYTES:
            say("%s line %d: a keyword line is read as the count of \"%s\" and begins no section"
                % (name, lines.number, keyword))
        count_field, _ = split_field(count_line, b";")
        if keyword in (KEYWORD_VERTICES, KEYWORD_TRIANGLES):
            first = first_vertex_line if keyword == KEYWORD_VERTICES else first_triangle_line
            if first:
                if mesh.sections <= KEPT_PER_KIND:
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
                if mesh.sections <= KEPT_PER_KIND:
                    say("%s line %d: \"%s\" comes while there are no vertices and reads nothing; "
                        "the lines after its count are ignored" % (name, keyword_line, keyword))
            elif count_field != records:
                say("%s line %d: \"%s\" declares %.9g records, but it reads one per vertex: %d"
                    % (name, keyword_line, keyword, count_field, records))
        from_file = 0
        values = []
        odd_count = 0
        odd_first = odd_last = 0
        odd_why = ""
        for _ in range(records):
            if lines.remain():
                from_file += 1
                record = lines.take()
                if lines.cut:
                    long_lines.append((lines.number, lines.cut))
                if record in _KEYWORD_BYTES:
                    if mesh.sections <= KEPT_PER_KIND:
                        say("%s line %d: a keyword line is read as a record of \"%s\" and begins "
                            "no section" % (name, lines.number, keyword))
                elif not is_plain_record(record, keyword):
                    why = record_oddity(record, SEPARATORS[keyword], keyword == "#tri")
                    if why:
                        odd_count += 1
                        odd_last = lines.number
                        if odd_count == 1:
                            odd_first, odd_why = lines.number, why
            else:
                lines.take()
                record = b""
            # Parsed at once: the section holds numbers, never the lines themselves.
            values.append(_parse_record(keyword, record))
        if odd_count == 1:
            say("%s line %d: the record of \"%s\" reads otherwise than it looks: %s"
                % (name, odd_first, keyword, odd_why))
        elif odd_count:
            say("%s lines %d-%d: %d records of \"%s\" read otherwise than they look; line %d: %s"
                % (name, odd_first, odd_last, odd_count, keyword, odd_first, odd_why))
        if from_file < records:
            say("%s line %d: \"%s\" is cut short by the end of the file: %d of its %d records "
                "are in the file, the rest read as zeros" % (name, keyword_line, keyword, from_file, records))
        if keyword == "#vert":
            vertex_count = records
            mesh.positions = values
            # Fresh arrays are zeroed: normals 0, u 0 and the stored v 0.
            mesh.normals = [(0.0, 0.0, 0.0)] * records
            mesh.uvs = [(0.0, 0.0)] * records
            holding_uv = False
        elif keyword == "#norm":
            mesh.normals[:len(values)] = values
        elif keyword == "#uv":
            mesh.uvs[:len(values)] = values
            holding_uv = holding_uv or records > 0
        else:
            mesh.triangles = values
    mesh.has_uv = holding_uv
    if lookalikes > KEPT_PER_KIND:
        say("%s: %d more lines look like keywords but are not" % (name, lookalikes - KEPT_PER_KIND))
    if mesh.sections > KEPT_PER_KIND:
        say("%s: %d keyword lines in all; the findings of the first %d are told"
            % (name, mesh.sections, KEPT_PER_KIND))
    for number, length in long_lines[:KEPT_PER_KIND]:
        say("%s line %d is %d bytes long: the import reads its first %d bytes only, where the "
            "program reads it whole (scene-check tells how)" % (name, number, length, LONG_LINE))
    if len(long_lines) > KEPT_PER_KIND:
        say("%s: %d more counts or records longer than %d bytes" % (
            name, len(long_lines) - KEPT_PER_KIND, LONG_LINE))
    if not mesh.sections:
        say("%s: no \"#vert\", \"#norm\", \"#uv\" or \"#tri\" line: nothing is read from the file" % name)
    if mesh.triangles:
        if not mesh.positions:
            mesh.drawable = False
            say("%s: %d triangles but no vertices; the part will not be drawn" % (name, len(mesh.triangles)))
        else:
            count = len(mesh.positions)
            bad = [i for t in mesh.triangles for i in t if i >= count]
            if bad:
                mesh.drawable = False
                say("%s: %d indices name no vertex (the first is %d; there are %d vertices); "
                    "the part will not be drawn" % (name, len(bad), bad[0], count))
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


# The last text of each section of each mesh written, by (title, keyword): the live
# preview writes all three parts at every edit, and an edit mostly leaves the other parts,
# and the other sections of the edited one, as they were. One entry a section and title.
_sections = {}


def _section_text(title, keyword, rows, line):
    """The lines of one section's records, rows written by line(row), joined; the text of
    the last write of that section under that title when rows are the same to the bit
    (0 and -0 are written apart)."""
    held = array("d", itertools.chain.from_iterable(rows)).tobytes()
    kept = _sections.get((title, keyword))
    if kept is not None and kept[0] == held:
        return kept[1]
    text = "\n".join(line(row) for row in rows)
    _sections[(title, keyword)] = (held, text)
    return text


def _position_line(p):
    return "%s;%s;%s;" % (number_text(p[0]), number_text(p[1]), number_text(p[2]))


def _uv_line(uv):
    return "%s;%s;" % (number_text(uv[0]), number_text(uv[1]))


def _triangle_line(t):
    return "3;%d,%d,%d;" % tuple(t)


def write_mesh(positions, normals, uvs, triangles, title):
    """The text of a mesh file. positions, normals: (x, y, z) in file axes; uvs: (u, v)
    with v counted from the top of the picture, as the file holds it."""
    out = [title]
    for keyword, rows, line in (("#vert", positions, _position_line), ("#norm", normals, _position_line),
                                ("#uv", uvs, _uv_line), ("#tri", triangles, _triangle_line)):
        out.extend([keyword, "%d;" % len(rows)])
        if rows:
            out.append(_section_text(title, keyword, rows, line))
    return ("\n".join(out) + "\n").encode("ascii")
