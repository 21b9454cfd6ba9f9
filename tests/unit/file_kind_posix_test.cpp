// What the file layer finds at a path that holds no regular file: each kind is named,
// none is opened for reading, and none can hold the caller (a FIFO without a writer).
// Regular files read whole, at offsets and chunk after chunk.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include "formats/file_read.h"
#include "tests/support/child_process.h"

namespace {

struct FileKindTest : ::testing::Test {
    std::filesystem::path directory;

    void SetUp() override {
        std::random_device entropy;
        directory = std::filesystem::temp_directory_path() /
                    ("file_kind_" + std::to_string(entropy() % 1000000000u));
        ASSERT_TRUE(std::filesystem::create_directory(directory));
        // A FIFO that nobody writes: opening it for reading the ordinary way would wait
        // for a writer for ever, so a second thought is bounded by the alarm.
        alarm(20);
    }

    void TearDown() override {
        alarm(0);
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    std::string At(const char* name) const {
        return (directory / name).string();
    }
};

const char* NameOf(FileKind kind) {
    switch (kind) {
    case FileKind::Regular:
        return "regular";
    case FileKind::Missing:
        return "missing";
    case FileKind::Directory:
        return "directory";
    case FileKind::Fifo:
        return "fifo";
    case FileKind::Device:
        return "device";
    case FileKind::Socket:
        return "socket";
    case FileKind::LoopingLink:
        return "looping link";
    case FileKind::Unreadable:
        return "unreadable";
    }
    return "?";
}

TEST_F(FileKindTest, NamesWhatIsNoRegularFileAndOpensNone) {
    ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(directory / "folder");
    std::filesystem::create_symlink(directory / "loop_b", directory / "loop_a");
    std::filesystem::create_symlink(directory / "loop_a", directory / "loop_b");
    std::filesystem::create_symlink("/dev/zero", directory / "zero");
    std::filesystem::create_symlink(directory / "nowhere", directory / "dangling");
    std::filesystem::create_symlink(directory / "fifo", directory / "link_to_fifo");
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = At("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    struct {
        std::string path;
        FileKind kind;
    } const cases[] = {
        {At("fifo"), FileKind::Fifo},
        {At("link_to_fifo"), FileKind::Fifo},
        {At("folder"), FileKind::Directory},
        {At("loop_a"), FileKind::LoopingLink},
        {At("zero"), FileKind::Device},
        {"/dev/null", FileKind::Device},
        {At("socket"), FileKind::Socket},
        {At("dangling"), FileKind::Missing},
        {At("missing"), FileKind::Missing},
        {At("missing") + "/below", FileKind::Missing},
        {"", FileKind::Missing},
    };
    for (const auto& c : cases) {
        OpenedFile file{};
        EXPECT_FALSE(OpenFileForReading(c.path, file)) << c.path;
        EXPECT_STREQ(NameOf(file.kind), NameOf(c.kind)) << c.path;
        EXPECT_EQ(file.handle, -1) << c.path;
        FileBytes bytes{};
        EXPECT_FALSE(ReadFileBytes(c.path, bytes)) << c.path;
    }
    close(listening);
}

// Root reads every file, so the opening is done as nobody in a child.
TEST_F(FileKindTest, AFileWithoutReadPermissionIsUnreadable) {
    const std::string path = At("locked");
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("#vert\n", out);
    std::fclose(out);
    chmod(path.c_str(), 0);
    chmod(directory.c_str(), 0755);
    const std::optional<std::string> found = childprocess::RunUnprivileged([&] {
        OpenedFile file{};
        const bool opened = OpenFileForReading(path, file);
        return std::string(opened ? "opened " : "refused ") + NameOf(file.kind) + ": " +
               SystemReason(file.error) + (file.handle == -1 ? "" : " (left open)");
    });
    ASSERT_TRUE(found.has_value()) << "the child could not run as nobody";
    EXPECT_EQ(*found, "refused unreadable: permission denied");
}

TEST_F(FileKindTest, RegularFilesReadAtOffsetsAndInChunks) {
    std::string bytes(100000, '\0');
    for (std::size_t i = 0; i < bytes.size(); i++) {
        bytes[i] = static_cast<char>(i * 13 + i / 7);
    }
    const std::string path = At("data.bin");
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    // Reached through a link, as an asset folder may hold it.
    std::filesystem::create_symlink(path, directory / "link.bin");
    OpenedFile file{};
    ASSERT_TRUE(OpenFileForReading(At("link.bin"), file));
    EXPECT_STREQ(NameOf(file.kind), NameOf(FileKind::Regular));
    EXPECT_EQ(file.size, bytes.size());
    char piece[10];
    ASSERT_EQ(ReadFileAt(file, 54321, piece, sizeof piece), 10);
    EXPECT_EQ(std::string(piece, 10), bytes.substr(54321, 10));
    EXPECT_EQ(ReadFileAt(file, bytes.size() - 3, piece, sizeof piece), 3);
    EXPECT_EQ(ReadFileAt(file, bytes.size() + 5, piece, sizeof piece), 0);
    // Chunks of an odd size go on where the last one ended, offsets notwithstanding.
    std::string again;
    char chunk[4099];
    std::int64_t got = 0;
    while ((got = ReadFileChunk(file, chunk, sizeof chunk)) > 0) {
        again.append(chunk, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(got, 0);
    EXPECT_EQ(again, bytes);
    CloseFile(file);
    EXPECT_EQ(file.handle, -1);
    EXPECT_EQ(ReadFileChunk(file, chunk, sizeof chunk), -1);
    CloseFile(file); // a second close does nothing
}

} // namespace
