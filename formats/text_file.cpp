// Line input for the mesh reader: a file on disk comes in chunks into one fixed buffer,
// and lines are views into it. A line longer than the buffer is condensed as it streams
// by, so that no file costs more memory than the buffer.
#include "formats/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "formats/number.h"

namespace {

constexpr std::size_t READ_PIECE = std::size_t(64) << 10;

// Fills the buffer behind the unread bytes, which move to its front first; false when
// nothing more came.
bool Refill(TextFile& file) {
    if (file.sourceEnded || !file.isOpen) {
        return false;
    }
    char* buffer = file.bytes.get();
    const std::size_t kept = file.size - file.position;
    if (kept > 0 && file.position > 0) {
        std::memmove(buffer, buffer + file.position, kept);
    }
    file.position = 0;
    file.size = kept;
    bool grew = false;
    while (file.size < TEXT_BUFFER_SIZE) {
        // Pieces of 64 kB, which the system copies fastest.
        const std::size_t wanted = std::min(TEXT_BUFFER_SIZE - file.size, READ_PIECE);
        const std::int64_t got = ReadFileChunk(file.source, buffer + file.size, wanted);
        if (got <= 0) {
            // A read that fails ends the file there, as a shorter file would.
            file.failed = got < 0;
            file.sourceEnded = true;
            break;
        }
        file.size += static_cast<std::size_t>(got);
        grew = true;
    }
    return grew;
}

// The segments of a line, cut at every ";" and ",": each is condensed to the short text
// that converts alike (NumberSketch). A run is a stretch of segments that end with the
// same separator. Four fields taken with ";" or "," start at most in the fourth segment
// of a run and in the sixth run: a field whose separator ends the next run, not this
// one, skips the rest of this run and a segment of the next, and when that was the next
// run's only segment, the field after it starts two runs on ("0,0;0,0;1,7;" takes its
// fourth field from the sixth run). Further segments and runs are dropped; where they
// held a digit a "0" stands for them in an unreachable place, for the checker's sake.
struct Condenser {
    NumberSketch sketch;
    bool segmentDigit;
    // Of the segment: bytes fed, the position (from 1) of its last byte that is not a
    // blank, and whether such a byte came once its number was complete.
    std::uint64_t segmentFed;
    std::uint64_t lastNonBlank;
    bool textAfterNumber;
    char runKind;     // the separator that ends the segments of the current run; 0 at first
    int runIndex;     // of the current run
    int segmentIndex; // within it
    bool runOverflow; // segments of the current run were dropped
    bool overflowDigit;
    bool tailDigit; // a digit among what was dropped after the kept runs
    bool cut;       // the runs after the fifth are being dropped
    std::string* out;
};

// The bytes that matter once a segment's number is complete.
struct StopTables {
    bool separator[256];
    bool separatorOrDigit[256];
    bool notBlank[256];
};

// The blanks that the checker trims from a field, and that count as nothing after a number.
constexpr bool IsFieldBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

constexpr StopTables MakeStopTables() {
    StopTables t{};
    for (const unsigned char c : {';', ','}) {
        t.separator[c] = t.separatorOrDigit[c] = true;
    }
    for (int d = '0'; d <= '9'; d++) {
        t.separatorOrDigit[d] = true;
    }
    for (int c = 0; c < 256; c++) {
        t.notBlank[c] = !IsFieldBlank(static_cast<char>(c));
    }
    return t;
}

constexpr StopTables STOP_TABLES = MakeStopTables();
constexpr const bool* SEPARATOR = STOP_TABLES.separator;
constexpr const bool* SEPARATOR_OR_DIGIT = STOP_TABLES.separatorOrDigit;
constexpr const bool* NOT_BLANK = STOP_TABLES.notBlank;

constexpr int KEPT_RUNS = 6;
constexpr std::size_t CONDENSED_START = 32;
constexpr int KEPT_SEGMENTS = 5;

// A kept segment's short text, and behind it, where the segment held more than its
// number and blanks, a "?" (and a "0" where that held a digit): the number reads as
// before, and the checker still sees that the field reads otherwise than it seems.
void FinishSegment(Condenser& c) {
    FinishNumberSketch(c.sketch, *c.out);
    if (c.textAfterNumber || c.lastNonBlank > c.sketch.used) {
        *c.out += c.segmentDigit ? "?0" : "?";
    }
}

void StartSegment(Condenser& c) {
    c.segmentDigit = false;
    c.segmentFed = c.lastNonBlank = 0;
    c.textAfterNumber = false;
    StartNumberSketch(c.sketch);
}

void CloseRun(Condenser& c) {
    if (c.runOverflow) {
        *c.out += c.overflowDigit ? "0" : "";
        *c.out += c.runKind;
    }
    c.runOverflow = c.overflowDigit = false;
}

void EndSegment(Condenser& c, char separator) {
    if (separator != c.runKind) {
        if (c.runKind != 0) {
            CloseRun(c);
        }
        c.runKind = separator;
        c.runIndex++;
        c.segmentIndex = 0;
    } else {
        c.segmentIndex++;
    }
    if (c.runIndex >= KEPT_RUNS) {
        c.cut = true;
        c.tailDigit = c.tailDigit || c.segmentDigit;
    } else if (c.segmentIndex >= KEPT_SEGMENTS) {
        c.runOverflow = true;
        c.overflowDigit = c.overflowDigit || c.segmentDigit;
    } else {
        FinishSegment(c);
        *c.out += separator;
    }
    StartSegment(c);
}

void FeedCondenser(Condenser& c, char byte) {
    if (byte == ';' || byte == ',') {
        EndSegment(c, byte);
        return;
    }
    c.segmentDigit = c.segmentDigit || (byte >= '0' && byte <= '9');
    if (c.cut) {
        return;
    }
    if (NumberSketchDone(c.sketch)) {
        c.textAfterNumber = c.textAfterNumber || !IsFieldBlank(byte);
        return;
    }
    FeedNumberSketch(c.sketch, byte);
    c.segmentFed++;
    if (!IsFieldBlank(byte)) {
        c.lastNonBlank = c.segmentFed;
    }
}

void EndLine(Condenser& c) {
    // The last segment, which no separator ends, continues the last run.
    const int index = c.runKind == 0 ? 0 : c.segmentIndex + 1;
    const bool kept = !c.cut && !c.runOverflow && c.runIndex < KEPT_RUNS && index < KEPT_SEGMENTS;
    if (c.runKind != 0 && !c.cut) {
        CloseRun(c);
    }
    if (kept) {
        FinishSegment(c);
    } else if (c.tailDigit || c.segmentDigit) {
        *c.out += '0';
    }
}

// The scans over the bytes of a long line that decide nothing on the way: kept out of
// line, so that a fuzz build can leave them untraced.
[[gnu::noinline]] std::size_t EndOfRun(const char* bytes, std::size_t i, std::size_t length,
                                       char byte) {
    while (i < length && bytes[i] == byte) {
        i++;
    }
    return i;
}

[[gnu::noinline]] std::size_t NextStop(const char* bytes, std::size_t i, std::size_t length,
                                       const bool* stop) {
    while (i < length && !stop[static_cast<unsigned char>(bytes[i])]) {
        i++;
    }
    return i;
}

// The rest of a line that does not fit the buffer, streamed through the condenser
// from the buffer's start.
std::string_view CondenseLongLine(TextFile& file) {
    file.condensed.clear();
    Condenser c{};
    c.out = &file.condensed;
    // The digits go into room taken when the file was opened: condensing allocates nothing.
    std::swap(c.sketch.digits, file.sketchDigits);
    StartSegment(c);
    c.runIndex = -1;
    bool carriageReturn = false; // held back: it may be the line's terminator
    // The line's start, with each run of one blank byte taken once: what the checker
    // makes of a line's start (a keyword but for blanks, a record) does not depend on how
    // long such runs are, and a run may be longer than the buffer.
    file.condensedStart.clear();
    bool blank = true;
    for (;;) {
        const char* start = file.text + file.position;
        const std::size_t left = file.size - file.position;
        const void* feed = std::memchr(start, '\n', left);
        const std::size_t length =
            feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - start) : left;
        for (std::size_t i = 0; i < length && blank;) {
            const char byte = start[i++];
            const bool isBlank = byte == ' ' || byte == '\t' || byte == '\r';
            if (file.condensedStart.size() == CONDENSED_START) {
                blank = isBlank;
            } else if (!isBlank || file.condensedStart.empty() ||
                       file.condensedStart.back() != byte) {
                file.condensedStart += byte;
            }
            if (isBlank) {
                i = EndOfRun(start, i, length, byte);
            }
        }
        for (std::size_t i = 0; i < length; i++) {
            // Where the segment's number is complete, only separators (and the first
            // digit and text, for the checker) change anything: skip to them.
            if (c.cut || NumberSketchDone(c.sketch)) {
                const bool* const stop = !c.cut && !c.textAfterNumber ? NOT_BLANK
                                         : c.segmentDigit             ? SEPARATOR
                                                                      : SEPARATOR_OR_DIGIT;
                i = NextStop(start, i, length, stop);
                carriageReturn = false; // fed or not, it changes nothing here
                if (i == length) {
                    break;
                }
            }
            if (carriageReturn) {
                FeedCondenser(c, '\r');
            }
            carriageReturn = start[i] == '\r';
            if (carriageReturn) {
                continue;
            }
            // A run of spaces in front of a number, in one step.
            if (start[i] == ' ' && !c.cut) {
                const std::size_t spaces = FeedNumberSketchSpaces(c.sketch, start + i, length - i);
                if (spaces > 0) {
                    c.segmentFed += spaces;
                    i += spaces - 1;
                    continue;
                }
            }
            FeedCondenser(c, start[i]);
        }
        file.position += feed ? length + 1 : length;
        if (feed || !Refill(file)) {
            break;
        }
    }
    EndLine(c);
    std::swap(c.sketch.digits, file.sketchDigits);
    file.condensedRestBlank = blank;
    file.lineCondensed = true;
    return file.condensed;
}

} // namespace

bool OpenTextFile(TextFile& file, const std::string& path) {
    CloseTextFile(file);
    if (!OpenFileForReading(path, file.source)) {
        return false;
    }
    file.bytes.reset(new (std::nothrow) char[TEXT_BUFFER_SIZE]);
    // Condensed lines stay below this; taken now, so that reading allocates no more.
    bool ready = file.bytes != nullptr;
    if (ready) {
        try {
            file.condensed.reserve(65536);
            file.condensedStart.reserve(64);
            file.sketchDigits.reserve(2048);
        } catch (const std::bad_alloc&) {
            ready = false;
        }
    }
    if (!ready) {
        CloseFile(file.source);
        file.bytes.reset();
        file.source.kind = FileKind::Unreadable;
        file.source.error = ENOMEM;
        return false;
    }
    file.text = file.bytes.get();
    file.isOpen = true;
    return true;
}

void OpenTextFromMemory(TextFile& file, std::string_view text) {
    CloseTextFile(file);
    file.bytes.reset(new char[text.size() + 1]);
    std::memcpy(file.bytes.get(), text.data(), text.size());
    file.text = file.bytes.get();
    file.size = text.size();
    file.sourceEnded = true;
    file.isOpen = true;
}

void OpenTextView(TextFile& file, std::string_view text) {
    CloseTextFile(file);
    file.text = text.data();
    file.size = text.size();
    file.sourceEnded = true;
    file.isOpen = true;
}

bool CharactersRemain(TextFile& file) {
    if (file.position < file.size) {
        return true;
    }
    return file.isOpen && Refill(file) && file.position < file.size;
}

std::string_view ReadLineView(TextFile& file) {
    file.lineCondensed = false;
    if (!CharactersRemain(file)) {
        return {};
    }
    file.linesRead++;
    std::size_t searched = 0;
    for (;;) {
        const char* start = file.text + file.position;
        const std::size_t left = file.size - file.position;
        const void* feed = std::memchr(start + searched, '\n', left - searched);
        if (feed == nullptr && !file.sourceEnded) {
            // The line goes on past the bytes in hand: fetch more behind it, or, when it
            // fills the whole buffer, condense it.
            if (left == TEXT_BUFFER_SIZE) {
                return CondenseLongLine(file);
            }
            searched = left;
            Refill(file);
            continue;
        }
        std::size_t length =
            feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - start) : left;
        file.position += feed ? length + 1 : length;
        // A CR right before the LF (or at the very end of the file) belongs to the terminator.
        if (length > 0 && start[length - 1] == '\r') {
            length--;
        }
        return std::string_view(start, length);
    }
}

std::string_view PeekText(TextFile& file, std::size_t count) {
    if (file.size - file.position < count) {
        Refill(file);
    }
    const std::size_t left = file.size - file.position;
    return std::string_view(file.text + file.position, left < count ? left : count);
}

void ReadLine(TextFile& file, std::string& line) {
    line.assign(ReadLineView(file));
}

void CloseTextFile(TextFile& file) {
    CloseFile(file.source);
    file.source = OpenedFile{FileKind::Missing, 0, 0, -1, 0};
    file.bytes.reset();
    file.text = nullptr;
    file.size = 0;
    file.position = 0;
    file.sourceEnded = false;
    file.isOpen = false;
    file.failed = false;
    file.lineCondensed = false;
    file.linesRead = 0;
}
