// Line input with the mesh reader's exact rules: LF ends a line, a CR right before
// it goes with it, other CRs are kept, a last unterminated line is read whole, and
// reading past the end gives an empty line. A file on disk is read in chunks into one
// buffer of fixed size, so that reading costs the same memory whatever the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "formats/file_read.h"

// Lines up to this long are handed out as they are; longer ones condensed (see below).
constexpr std::size_t TEXT_BUFFER_SIZE = std::size_t(1) << 20;

// An open text file: a file on disk read chunk by chunk, or text held in memory. Lines
// are handed out as views into the bytes in hand.
struct TextFile {
    OpenedFile source;             // the file on disk; its handle is -1 for text in memory
    std::unique_ptr<char[]> bytes; // the buffer (or the owned copy); not zero-filled first
    const char* text;              // the bytes in hand, owned or not
    std::size_t size;              // bytes in hand
    std::size_t position;          // of the next unread byte in hand
    bool sourceEnded;              // every byte of the source is in hand
    bool isOpen;
    bool failed; // a read failed: the file ended there
    // The last line was longer than the buffer, and the view is its condensed form: its
    // fields read (with ";" and "," as separators, up to four fields) exactly as the
    // whole line's would. Such a line is never a keyword.
    bool lineCondensed;
    std::string condensed;
    // Of such a line: its first bytes, each run of one blank byte (" ", tab, CR) taken
    // once, and whether blanks alone follow them.
    std::string condensedStart;
    bool condensedRestBlank;
    std::string sketchDigits; // room for a field's digits while a line is condensed
    std::uint64_t linesRead;  // lines taken while characters remained
};

// Opens an existing regular file; false (and the file stays closed) when it cannot be
// opened, with file.source.kind telling what stood there.
bool OpenTextFile(TextFile& file, const std::string& path);

// Opens text held in memory, as if it were a file with these bytes.
void OpenTextFromMemory(TextFile& file, std::string_view text);

// The same without a copy: the text must outlive the file.
void OpenTextView(TextFile& file, std::string_view text);

// True while at least one byte of the file is unread.
bool CharactersRemain(TextFile& file);

// The next line without its terminator, or an empty line when nothing remains. For text
// in memory the view stays valid until the file is closed; for a file on disk, until
// the next call on the file.
std::string_view ReadLineView(TextFile& file);

// Up to count of the next unread bytes, without reading them; valid until the next call.
std::string_view PeekText(TextFile& file, std::size_t count);

// The same, copied into line.
void ReadLine(TextFile& file, std::string& line);

// Releases the contents; nothing happens if the file never opened.
void CloseTextFile(TextFile& file);
