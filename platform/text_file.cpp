// Line input for the mesh reader: the whole file is read once, lines are views into it.
#include "platform/text_file.h"

#include <cstring>

#include "platform/file_read.h"

bool OpenTextFile(TextFile& file, const std::string& path) {
    CloseTextFile(file);
    FileBytes contents{};
    if (!ReadFileBytes(path, contents)) {
        return false;
    }
    file.bytes = std::move(contents.bytes);
    file.text = file.bytes.get();
    file.size = contents.size;
    file.isOpen = true;
    return true;
}

void OpenTextFromMemory(TextFile& file, std::string_view text) {
    CloseTextFile(file);
    file.bytes.reset(new char[text.size() + 1]);
    std::memcpy(file.bytes.get(), text.data(), text.size());
    file.text = file.bytes.get();
    file.size = text.size();
    file.isOpen = true;
}

void OpenTextView(TextFile& file, std::string_view text) {
    CloseTextFile(file);
    file.text = text.data();
    file.size = text.size();
    file.isOpen = true;
}

bool CharactersRemain(const TextFile& file) {
    return file.isOpen && file.position < file.size;
}

std::string_view ReadLineView(TextFile& file) {
    if (!CharactersRemain(file)) {
        return {};
    }
    const char* start = file.text + file.position;
    const std::size_t left = file.size - file.position;
    const void* feed = std::memchr(start, '\n', left);
    std::size_t length =
        feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - start) : left;
    file.position += feed ? length + 1 : length;
    // A CR right before the LF (or at the very end of the file) belongs to the terminator.
    if (length > 0 && start[length - 1] == '\r') {
        length--;
    }
    return std::string_view(start, length);
}

void ReadLine(TextFile& file, std::string& line) {
    line.assign(ReadLineView(file));
}

void CloseTextFile(TextFile& file) {
    file.bytes.reset();
    file.text = nullptr;
    file.size = 0;
    file.position = 0;
    file.isOpen = false;
}
