// Line input with the mesh reader's exact rules: LF ends a line, a CR right before
// it goes with it, other CRs are kept, a last unterminated line is read whole, and
// reading past the end gives an empty line.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// An open text file: its whole contents, read once when it was opened (or text that
// lives elsewhere), and the position of the next unread byte. Lines are handed out as
// views into the contents.
struct TextFile {
    std::unique_ptr<char[]>
        bytes;        // owned contents; not zero-filled first: the read overwrites it all
    const char* text; // the contents, owned or not
    std::size_t size;
    std::size_t position;
    bool isOpen;
};

// Opens an existing file and reads it whole; false (and the file stays closed)
// when it cannot be opened or read.
bool OpenTextFile(TextFile& file, const std::string& path);

// Opens text held in memory, as if it were a file with these bytes.
void OpenTextFromMemory(TextFile& file, std::string_view text);

// The same without a copy: the text must outlive the file.
void OpenTextView(TextFile& file, std::string_view text);

// True while at least one byte of the file is unread.
bool CharactersRemain(const TextFile& file);

// The next line without its terminator, or an empty line when nothing remains.
// The view stays valid until the file is closed.
std::string_view ReadLineView(TextFile& file);

// The same, copied into line.
void ReadLine(TextFile& file, std::string& line);

// Releases the contents; nothing happens if the file never opened.
void CloseTextFile(TextFile& file);
