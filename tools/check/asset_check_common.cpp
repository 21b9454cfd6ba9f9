// scene-check's shared helpers: messages, findings, and what stands at a path.
#include "tools/check/asset_check_parts.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "formats/file_read.h"
#include "mesh/mesh_table.h"

namespace asset_check {

std::string Format(const char* format, ...) {
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    return buffer;
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Add(std::vector<Finding>& findings, Severity severity, long line, std::string kind,
         std::string text) {
    // A run of lines alike is one finding.
    if (!findings.empty() && line > 0) {
        Finding& last = findings.back();
        if (last.kind == kind && last.text == text && last.lastLine + 1 == line) {
            last.lastLine = line;
            return;
        }
    }
    // So many at most, so that a file of any length costs bounded memory.
    if (findings.size() >= MAX_FINDINGS) {
        if (findings.back().kind != "more-not-listed") {
            findings.push_back(
                Finding{Severity::Note, 0, 0, "more-not-listed", "more findings are not listed"});
        }
        return;
    }
    findings.push_back(Finding{severity, line, line, std::move(kind), std::move(text)});
}

void EmptySlot(int slot) {
    FreeMeshSlot(meshTable[slot]);
}

std::string KindWords(FileKind kind) {
    switch (kind) {
    case FileKind::Directory:
        return "is a directory";
    case FileKind::Fifo:
        return "is a FIFO (a named pipe)";
    case FileKind::Device:
        return "is a device";
    case FileKind::Socket:
        return "is a socket";
    case FileKind::LoopingLink:
        return "is a symbolic link that loops";
    default:
        return "";
    }
}

void AddNotRead(FileCheck& check, const char* outcome) {
    const std::string words = KindWords(check.fileKind);
    if (words.empty()) {
        Add(check.findings, Severity::Problem, 0, "cannot-open",
            std::string("cannot be opened or read: ") + outcome);
    } else {
        Add(check.findings, Severity::Problem, 0, "not-a-file",
            words +
                ", not a file: the program reads only regular files and takes it for a "
                "missing one, so " +
                outcome);
    }
}

FileKind KindAt(const std::string& path) {
    OpenedFile file{};
    OpenFileForReading(path, file);
    CloseFile(file);
    return file.kind;
}

} // namespace asset_check
