// scene-convert's file calls on Windows, where a rename does not replace a file by
// itself: in a folder named in Japanese, a new file is made where a stale one stood, a
// file renamed over another replaces it, a rename onto a folder says why it cannot, a
// file in a missing folder is refused with the C library's reason, and a name that is
// not UTF-8 names nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/files.h"
#include "tools/convert/file_replace.h"
#include "tools/convert/utf8_path.h"

namespace {

std::string Contents(const std::string& path) {
    std::ifstream file(PathFromUtf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool WriteNew(const std::string& path, const std::string& bytes) {
    std::FILE* file = CreateNewFile(path);
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool flushed = FlushToDisk(file);
    return std::fclose(file) == 0 && written && flushed;
}

} // namespace

TEST(FileReplaceWindows, ReplacesFilesInAFolderOfAnyNameAndSaysWhyItCannot) {
    const std::string temp = MakeTempDirectory("file_replace");
    ASSERT_FALSE(temp.empty());
    const std::string folder = temp + "/\xE5\x9B\xB3\xE5\xBD\xA2";
    ASSERT_TRUE(std::filesystem::create_directory(PathFromUtf8(folder)));
    const std::string beside = folder + "/pop_body.x.part";
    const std::string final = folder + "/pop_body.x";

    // A stale file at the new file's name gives way to an empty new one.
    ASSERT_TRUE(WriteNew(beside, "stale and longer"));
    ASSERT_TRUE(WriteNew(beside, "new"));
    EXPECT_EQ(Contents(beside), "new");

    ASSERT_TRUE(WriteNew(final, "old"));
    std::string why;
    EXPECT_TRUE(MoveOver(beside, final, why)) << why;
    EXPECT_EQ(Contents(final), "new");
    EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(beside)));

    // A folder that holds a file is not replaced; the file to move stays.
    const std::string blocked = folder + "/pop_hair.x";
    ASSERT_TRUE(std::filesystem::create_directory(PathFromUtf8(blocked)));
    ASSERT_TRUE(WriteNew(blocked + "/inside", "x"));
    ASSERT_TRUE(WriteNew(beside, "hair"));
    why.clear();
    EXPECT_FALSE(MoveOver(beside, blocked, why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(Contents(beside), "hair");
    RemoveFile(beside);
    EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(beside)));

    // Why a file cannot be made is told as fopen tells it.
    errno = 0;
    EXPECT_EQ(CreateNewFile(folder + "/missing/pop_face.x"), nullptr);
    EXPECT_EQ(errno, ENOENT);

    const std::string notUtf8 = folder + "/\xFF.x";
    EXPECT_EQ(CreateNewFile(notUtf8), nullptr);
    EXPECT_FALSE(MoveOver(final, notUtf8, why));
    EXPECT_EQ(Contents(final), "new");

    std::error_code ignored;
    std::filesystem::remove_all(PathFromUtf8(temp), ignored);
}
