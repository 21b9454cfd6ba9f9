// Whole-file reading by a UTF-8 path: folders with spaces and non-ASCII letters in
// their names, empty and larger files, and what cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "formats/file_read.h"

namespace {

struct FileReadTest : ::testing::Test {
    std::filesystem::path directory;

    void SetUp() override {
        // "Scène données ü": a space and letters outside ASCII, as a user's folder may have.
        std::random_device entropy;
        directory = std::filesystem::temp_directory_path() /
                    std::filesystem::u8path("Sc\xC3\xA8ne donn\xC3\xA9"
                                            "es \xC3\xBC-" +
                                            std::to_string(entropy() % 1000000000u));
        ASSERT_TRUE(std::filesystem::create_directory(directory));
    }

    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    // The UTF-8 path of a file in the directory, written with these bytes.
    std::string Put(const char* utf8Name, const std::string& bytes) {
        const std::filesystem::path path = directory / std::filesystem::u8path(utf8Name);
        std::ofstream(path, std::ios::binary) << bytes;
        const std::u8string name = path.u8string();
        return std::string(name.begin(), name.end());
    }
};

TEST_F(FileReadTest, ReadsWholeFilesInFoldersWithNonAsciiNames) {
    std::string large(200000, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>(i * 7 + i / 251);
    }
    struct {
        const char* name;
        std::string bytes;
    } const cases[] = {
        {"pop_body.x", "#vert\n1;2;3\n"},
        {"caf\xC3\xA9 \xE6\x97\xA5.bmp", std::string("BM\0\r\n\x1a", 6)},
        {"empty", ""},
        {"large.bin", large},
    };
    for (const auto& c : cases) {
        const std::string path = Put(c.name, c.bytes);
        FileBytes file{};
        ASSERT_TRUE(ReadFileBytes(path, file)) << path;
        ASSERT_NE(file.bytes, nullptr) << path;
        EXPECT_EQ(std::string(file.bytes.get(), file.size), c.bytes) << path;
    }
}

TEST_F(FileReadTest, RefusesWhatIsNoReadableFileAndLeavesTheResultAlone) {
    const std::string existing = Put("kept", "x");
    const std::u8string folder = directory.u8string();
    const std::string folderPath(folder.begin(), folder.end());
    const std::string unreadable[] = {
        folderPath,                     // a directory
        folderPath + "/missing.x",      // no such file
        "",                             // no name at all
        folderPath + "/bad \xFF\xFE.x", // not UTF-8
    };
    for (const std::string& path : unreadable) {
        FileBytes file{};
        ASSERT_TRUE(ReadFileBytes(existing, file));
        EXPECT_FALSE(ReadFileBytes(path, file)) << path;
        EXPECT_EQ(std::string(file.bytes.get(), file.size), "x") << path;
    }
}

} // namespace
