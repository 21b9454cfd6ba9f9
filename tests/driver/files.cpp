// Scratch folders, copies and logs of the tests that drive real programs.
#include "files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// Reads, writes and copies whole files and makes and removes scratch directories for the tests.
// Nothing here throws on a file system error: failures come back as false or an empty string, or,
// when a directory is removed, are dropped.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    return bool(file);
}

int CountInFile(const std::string& path, const std::string& text) {
    std::string data = ReadWholeFile(path);
    int count = 0;
    // The search resumes behind each match, so matches never overlap: "aa" in "aaaa" is found at 0
    // and 2 and counts 2.
    for (std::size_t at = data.find(text); at != std::string::npos;
         at = data.find(text, at + text.size())) {
        ++count;
    }
    return count;
}

std::string MakeTempDirectory() {
    std::error_code error;
    std::string pattern =
        (std::filesystem::temp_directory_path(error) / "scene-e2e-XXXXXX").string();
    // mkdtemp overwrites the six X in pattern itself, so afterwards pattern holds the path of the
    // new directory.
    if (error || mkdtemp(pattern.data()) == nullptr) {
        return "";
    }
    return pattern;
}

void RemoveDirectoryTree(const std::string& path) {
    if (!path.empty()) {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

bool CopyExecutable(const std::string& from, const std::string& to) {
    if (!CopyFile(from, to)) {
        return false;
    }
    std::error_code error;
    // Adds the owner's bits to those already there.
    std::filesystem::permissions(to, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    return !error;
}
