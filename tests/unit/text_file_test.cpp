// Line input: LF and CR LF ends, other CRs kept, a last line without terminator, a
// byte-order mark kept, lines of any length, and empty lines past the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "formats/text_file.h"

namespace {

// Puts one table of byte strings, each with the lines it must yield, through the reader twice,
// once from memory and once from a file in the temp directory, so both ways of opening answer to
// the same results. A shared loop drains the reader while characters remain, and the whole list is
// compared, so a lost or extra line fails just as a wrong one does. Further tests keep views
// across later reads and try paths that do not open.
struct LineCase {
    std::string bytes;
    std::vector<std::string> lines;
};

std::vector<std::string> AllLines(TextFile& file) {
    std::vector<std::string> lines;
    while (CharactersRemain(file)) {
        std::string line;
        ReadLine(file, line);
        lines.push_back(line);
    }
    return lines;
}

const std::vector<LineCase>& LineCases() {
    // A CR directly before an LF or at the very end of the input belongs to the terminator: "\r"
    // alone is one empty line, and "a\r\r\n" loses one CR and keeps "a\r". The case with a zero
    // byte gives its lengths, because a std::string built from a plain literal would stop at that
    // byte.
    static const std::vector<LineCase> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\r", {"a", "b"}},
        {"a\rb\n", {"a\rb"}},
        {"\ra\n", {"\ra"}},
        {"a\r\r\n", {"a\r"}},
        {"\r", {""}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"\r\n\r\n", {"", ""}},
        {"\xEF\xBB\xBF#vert\n", {"\xEF\xBB\xBF#vert"}},
        {std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
        {std::string(200000, 'x') + "\r\n" + "y", {std::string(200000, 'x'), "y"}},
    };
    return cases;
}

TEST(TextFile, LinesFromMemory) {
    for (const LineCase& c : LineCases()) {
        TextFile file{};
        OpenTextFromMemory(file, c.bytes);
        EXPECT_EQ(AllLines(file), c.lines) << "bytes of size " << c.bytes.size();
        // Past the end every read gives an empty line.
        EXPECT_FALSE(CharactersRemain(file));
        EXPECT_EQ(ReadLineView(file), "");
        EXPECT_EQ(ReadLineView(file), "");
        CloseTextFile(file);
    }
}

TEST(TextFile, LinesFromAFileOnDisk) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("text_file_test_" + std::to_string(getpid()) + ".txt");
    for (const LineCase& c : LineCases()) {
        std::FILE* out = std::fopen(path.string().c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), out);
        std::fclose(out);
        TextFile file{};
        ASSERT_TRUE(OpenTextFile(file, path.string()));
        EXPECT_EQ(AllLines(file), c.lines) << "bytes of size " << c.bytes.size();
        CloseTextFile(file);
    }
    std::filesystem::remove(path);
}

TEST(TextFile, ViewsStayValidUntilClose) {
    TextFile file{};
    OpenTextFromMemory(file, "first\nsecond\n");
    // Both views are taken before either is compared, so a second read that reused the storage of
    // the first line would show here.
    const std::string_view first = ReadLineView(file);
    const std::string_view second = ReadLineView(file);
    EXPECT_EQ(first, "first");
    EXPECT_EQ(second, "second");
    CloseTextFile(file);
}

TEST(TextFile, MissingOrUnreadableFilesDoNotOpen) {
    const std::string missing = "/nonexistent/text_file_test/none.x";
    const std::string directory = std::filesystem::temp_directory_path().string();
    // The directory exists but holds no text: on Linux fopen can open a directory for reading, and
    // the failure comes only with the first read.
    for (const std::string& path : {missing, directory}) {
        TextFile file{};
        EXPECT_FALSE(OpenTextFile(file, path)) << path;
        EXPECT_FALSE(CharactersRemain(file)) << path;
        EXPECT_EQ(ReadLineView(file), "") << path;
        CloseTextFile(file);
    }
}

} // namespace
