// The BMP reader on what a person can put where a picture belongs: things that are no
// regular file read as a missing picture, at once; a 2 GB picture costs what the buffer
// can show, not what the file holds; memory that cannot be had leaves the buffer as a
// broken file does. Nothing hangs (the alarm would end the run) and nothing aborts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "formats/image.h"
#include "tests/support/bmp_file.h"
#include "tests/support/leak_check.h"

namespace {

constexpr std::uint32_t SENTINEL = 0xFF123456;
constexpr std::uint64_t TWO_GB = std::uint64_t(2) << 30;
// What reading one picture into a 256 x 256 buffer may add to the peak resident size.
constexpr long BOUND_KB = 8 * 1024;

// A field of /proc/self/status in kB, or -1.
long StatusKb(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return -1;
    }
    char line[256];
    long value = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, length) == 0) {
            value = std::strtol(line + length, nullptr, 10);
        }
    }
    std::fclose(status);
    return value;
}

// Sets the peak resident size back to the present one.
bool ResetPeak() {
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (refs == nullptr) {
        return false;
    }
    const bool written = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && written;
}

struct BmpFileKinds : ::testing::Test {
    std::filesystem::path directory;
    ImageBuffer* image = nullptr;

    void SetUp() override {
        std::random_device entropy;
        directory = std::filesystem::temp_directory_path() /
                    ("bmp_kinds_" + std::to_string(entropy() % 1000000000u));
        ASSERT_TRUE(std::filesystem::create_directory(directory));
        image = CreateImage(256, 256, SENTINEL);
        alarm(60);
    }

    void TearDown() override {
        alarm(0);
        DestroyImage(image);
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    std::string At(const char* name) const {
        return (directory / name).string();
    }

    long Untouched() const {
        long count = 0;
        for (int i = 0; i < 256 * 256; ++i) {
            count += image->pixels[i] == SENTINEL;
        }
        return count;
    }
};

// A sparse file of size bytes that begins with head and holds part at offset.
bool WriteSparse(const std::string& path, const std::vector<std::uint8_t>& head, std::uint64_t size,
                 const std::vector<std::uint8_t>& part = {}, std::uint64_t offset = 0) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) {
        return false;
    }
    bool written = pwrite(file, head.data(), head.size(), 0) == ssize_t(head.size()) &&
                   ftruncate(file, static_cast<off_t>(size)) == 0;
    if (written && !part.empty()) {
        written = pwrite(file, part.data(), part.size(), static_cast<off_t>(offset)) ==
                  ssize_t(part.size());
    }
    return close(file) == 0 && written;
}

TEST_F(BmpFileKinds, NoRegularFileReadsAsAMissingPictureAtOnce) {
    ASSERT_EQ(mkfifo(At("fifo.bmp").c_str(), 0644), 0);
    ASSERT_TRUE(std::filesystem::create_directory(At("folder.bmp")));
    ASSERT_EQ(symlink("loop.bmp", At("loop.bmp").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", At("zero.bmp").c_str()), 0);
    for (const char* name : {"fifo.bmp", "folder.bmp", "loop.bmp", "zero.bmp", "missing.bmp"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(ResetPeak());
        const long before = StatusKb("VmRSS:");
        BmpReport report{};
        EXPECT_EQ(LoadBmpFromPath(At(name), image, &report), BMP_CANNOT_OPEN);
        EXPECT_EQ(LoadBmpImage(At(name), image), BMP_CANNOT_OPEN);
        EXPECT_LT(StatusKb("VmHWM:") - before, BOUND_KB);
        EXPECT_FALSE(report.opened);
        EXPECT_EQ(report.problem, BmpProblem::CannotOpen);
        EXPECT_EQ(Untouched(), 256 * 256);
    }
}

// 2 GB, sparse: a picture of 2.8 million rows and one of 100,000 columns, each with its
// top row (last in the file) coloured where the buffer takes it, and a 256 x 256 picture
// with 2 GB after it. Only the rows the buffer holds are read, and of those only the
// columns it holds.
TEST_F(BmpFileKinds, TwoGigabytePicturesCostWhatTheBufferShows) {
    bmpfile::BmpFields tall;
    tall.width = 256;
    tall.height = static_cast<std::int32_t>(TWO_GB / 768 + 1);
    const std::vector<std::uint8_t> tallHead = bmpfile::EncodeBmp(tall);
    std::vector<std::uint8_t> topRow(768);
    for (std::size_t i = 0; i < topRow.size(); i += 3) {
        topRow[i] = 0x33;
        topRow[i + 1] = 0x22;
        topRow[i + 2] = 0x11;
    }
    const std::uint64_t tallSize = tallHead.size() + std::uint64_t(768) * tall.height;
    ASSERT_TRUE(WriteSparse(At("tall.bmp"), tallHead, tallSize, topRow, tallSize - 768));
    bmpfile::BmpFields wide;
    wide.width = 100000;
    wide.height = static_cast<std::int32_t>(TWO_GB / 300000 + 1);
    const std::vector<std::uint8_t> wideHead = bmpfile::EncodeBmp(wide);
    const std::uint64_t wideSize = wideHead.size() + std::uint64_t(300000) * wide.height;
    ASSERT_TRUE(WriteSparse(At("wide.bmp"), wideHead, wideSize, topRow, wideSize - 300000));
    const std::vector<std::uint8_t> small = bmpfile::PatternBmp24(256, 256, 7);
    ASSERT_TRUE(WriteSparse(At("padded.bmp"), small, TWO_GB));

    struct Case {
        const char* name;
        std::uint64_t size;
        std::uint32_t topLeft, bottomRight;
    };
    const Case cases[] = {
        {"tall.bmp", tallSize, 0xFF112233, 0xFF000000},
        {"wide.bmp", wideSize, 0xFF112233, 0xFF000000},
        {"padded.bmp", TWO_GB, bmpfile::PatternPixel(0, 0, 7), bmpfile::PatternPixel(255, 255, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ResetPeak());
        const long before = StatusKb("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        BmpReport report{};
        EXPECT_EQ(LoadBmpFromPath(At(c.name), image, &report), BMP_LOADED);
        const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
        const long grown = StatusKb("VmHWM:") - before;
        std::printf("%s: %.2f ms, peak resident size %+ld kB\n", c.name, taken.count() * 1e3,
                    grown);
        EXPECT_LT(grown, BOUND_KB);
        EXPECT_LT(taken.count(), 1.0);
        EXPECT_EQ(report.fileSize, c.size);
        EXPECT_EQ(report.rowsStored, 256);
        EXPECT_EQ(report.columnsStored, 256);
        EXPECT_EQ(ReadImagePixel(image, 0, 0), c.topLeft);
        EXPECT_EQ(ReadImagePixel(image, 255, 255), c.bottomRight);
        EXPECT_EQ(Untouched(), 0);
    }
    // The padded picture reads as its first 196,662 bytes alone do.
    ImageBuffer* alone = CreateImage(256, 256, SENTINEL);
    EXPECT_EQ(LoadBmpFromBytes(small, alone, nullptr), BMP_LOADED);
    EXPECT_EQ(std::memcmp(alone->pixels, image->pixels, 256 * 256 * 4), 0);
    DestroyImage(alone);
}

// Under an address-space limit with the heap used up: the picture is not read, the
// buffer stays as it was, and a buffer that cannot be had is an empty one.
TEST_F(BmpFileKinds, MemoryThatCannotBeHadLeavesTheBufferAsABrokenFileDoes) {
#ifdef SCENE_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#else
    const std::string path = At("picture.bmp");
    ASSERT_TRUE(bmpfile::WriteFile(path, bmpfile::PatternBmp24(256, 256, 3)));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<void*> ballast;
        ballast.reserve(1 << 20);
        const long pages = StatusKb("VmSize:") / 4;
        const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (4 << 20);
        const rlimit cap{limit, limit};
        if (pages <= 0 || setrlimit(RLIMIT_AS, &cap) != 0) {
            _exit(2);
        }
        for (std::size_t block : {std::size_t(1) << 20, std::size_t(4096), std::size_t(64)}) {
            while (ballast.size() < ballast.capacity()) {
                void* taken = std::malloc(block);
                if (taken == nullptr) {
                    break;
                }
                ballast.push_back(taken);
            }
        }
        const int result = LoadBmpImage(path, image);
        bool kept = true;
        for (int i = 0; i < 256 * 256; ++i) {
            kept = kept && image->pixels[i] == SENTINEL;
        }
        ImageBuffer* none = CreateImage(256, 256);
        const bool empty =
            none->width == 0 && none->height == 0 && ReadImagePixel(none, 0, 0) == 0xFFFFFFFF;
        DestroyImage(none);
        _exit(result == BMP_CANNOT_OPEN && kept && empty ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

} // namespace
