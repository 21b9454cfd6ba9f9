// Whole-file reads and writes, scratch folders and copies for the tests.
#include "tests/support/files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file),
                                     std::istreambuf_iterator<char>());
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    return bool(file);
}

int CountInFile(const std::string& path, const std::string& text) {
    std::string data = ReadWholeFile(path);
    int count = 0;
    for (std::size_t at = data.find(text); at != std::string::npos;
         at = data.find(text, at + text.size())) {
        ++count;
    }
    return count;
}

std::string MakeTempDirectory(const char* stem) {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) {
        return "";
    }
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            base / (std::string(stem) + "-" + std::to_string(entropy() % 1000000000u));
        if (std::filesystem::create_directory(candidate, error)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, error);
            return error ? "" : candidate.generic_string();
        }
    }
    return "";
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
    std::filesystem::permissions(to, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    return !error;
}
