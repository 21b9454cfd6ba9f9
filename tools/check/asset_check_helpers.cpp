// scene-check's shared helpers: messages, findings, and what stands at a path.
#include "tools/check/asset_check_internal.h"

#include <cerrno>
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
    // Either separator: a Windows path given on the command line has backslashes.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileCheck StartFileCheck(const std::string& path, AssetKind kind, FileKind fileKind, int error) {
    FileCheck check{};
    check.path = path;
    check.name = FileNameOf(path);
    check.kind = kind;
    check.fileKind = fileKind;
    check.systemError = error;
    return check;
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

void AddNotRead(FileCheck& check, const char* outcome) {
    const std::string words = KindWords(check.fileKind);
    const int error = check.systemError;
    const std::string reason = SystemReason(error);
    if (!words.empty()) {
        check.cause = words;
        Add(check.findings, Severity::Problem, 0, "not-a-file",
            words +
                ", not a file: the program reads only regular files and takes it for a "
                "missing one, so " +
                outcome);
    } else if (check.fileKind == FileKind::Missing) {
        check.cause = "is missing";
        Add(check.findings, Severity::Problem, 0, "cannot-open",
            std::string("is missing: ") + outcome);
    } else if (error == EACCES || error == EPERM) {
        check.cause = "cannot be read: " + reason;
        Add(check.findings, Severity::Problem, 0, "permission-denied",
            check.cause + " (the files and the folders above them must be readable by whoever " +
                "runs the program), so " + outcome);
    } else if (error == ENOMEM) {
        check.cause = "cannot be read: the memory to read it cannot be had";
        Add(check.findings, Severity::Problem, 0, "out-of-memory",
            check.cause + " (" + reason + "), so " + outcome);
    } else if (check.readFailed) {
        check.cause = "cannot be read: " + (error != 0 ? reason : std::string("a read failed"));
        Add(check.findings, Severity::Problem, 0, "read-failed",
            "cannot be read: it opens, but reading it fails (" +
                (error != 0 ? reason : std::string("no reason given")) + "), so " + outcome);
    } else {
        check.cause = "cannot be read" + (error != 0 ? ": " + reason : std::string());
        Add(check.findings, Severity::Problem, 0, "cannot-open", check.cause + ", so " + outcome);
    }
}

void AddOtherFormat(FileCheck& check, FileContent content, const char* outcome) {
    const bool picture = IsPictureContent(content);
    // "an OBJ", "an FBX", "a glTF", as they are said.
    const bool vowel = content == FileContent::Obj || content == FileContent::Fbx;
    check.cause = Format("is %s %s %s", vowel ? "an" : "a", ContentName(content),
                         picture ? "picture" : "model");
    std::string advice;
    if (check.kind == AssetKind::Picture) {
        advice = picture ? ", not a BMP: save it as BMP" : ", not a BMP picture";
    } else {
        advice = picture ? ", not a mesh"
                         : ", another program's format, not a mesh file of the program: convert "
                           "it with scene-convert";
    }
    Add(check.findings, Severity::Problem, 0, "other-format",
        check.cause + advice + "; " + outcome);
}

FileKind KindAt(const std::string& path, int& error) {
    OpenedFile file{};
    OpenFileForReading(path, file);
    CloseFile(file);
    error = file.kind == FileKind::Regular ? 0 : file.error;
    return file.kind;
}

} // namespace asset_check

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
