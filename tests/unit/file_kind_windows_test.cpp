// What the Windows file layer finds where no regular file is: a folder and a missing
// file are named, a device (the NUL device) is not read, and none of them opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "formats/file_read.h"

TEST(FileKindWindows, NamesWhatIsNoRegularFileAndOpensNone) {
    std::random_device entropy;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("file_kind_" + std::to_string(entropy() % 1000000u));
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string base = folder.string();
    struct {
        std::string path;
        FileKind kind;
    } const cases[] = {
        {base, FileKind::Directory},
        {base + "\\missing.x", FileKind::Missing},
        {base + "\\missing\\below.x", FileKind::Missing},
        {"\\\\.\\NUL", FileKind::Device},
    };
    for (const auto& c : cases) {
        OpenedFile file{};
        EXPECT_FALSE(OpenFileForReading(c.path, file)) << c.path;
        EXPECT_EQ(static_cast<int>(file.kind), static_cast<int>(c.kind)) << c.path;
        EXPECT_EQ(file.handle, -1) << c.path;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
