// Every input the fuzzers' corpora keep, replayed through the checks the fuzzers make:
// an input that once found a fault stays a test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/files.h"
#include "tests/support/folder_checks.h"
#include "tests/support/fuzz_checks.h"

namespace {

// One corpus file held in memory: its raw bytes, and its file name, which serves as the sort key
// and labels a failure. Corpus() loads a fuzzer's whole folder into a vector of these, and each
// test runs the matching check over them; a check returns null when the input holds and a text
// naming what failed otherwise.
struct CorpusInput {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// The corpus of one fuzzer, in name order.
std::vector<CorpusInput> Corpus(const std::string& fuzzer) {
    const std::filesystem::path folder =
        std::filesystem::path(SCENE_SOURCE_DIR) / "tests/fuzz/corpus" / fuzzer;
    std::vector<CorpusInput> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        inputs.push_back({entry.path().filename().string(), ReadFileBytes(entry.path().string())});
    }
    std::sort(inputs.begin(), inputs.end(),
              [](const CorpusInput& a, const CorpusInput& b) { return a.name < b.name; });
    return inputs;
}

TEST(FuzzCorpus, MeshReaderInputsHold) {
    const std::vector<CorpusInput> inputs = Corpus("mesh_reader");
    ASSERT_FALSE(inputs.empty());
    for (const CorpusInput& input : inputs) {
        const char* failed = fuzzchecks::CheckMeshInput(input.bytes);
        EXPECT_EQ(failed, nullptr) << input.name << ": " << failed;
        // The report's fuzzer starts from the same files.
        failed = fuzzchecks::CheckMeshReportInput(input.bytes);
        EXPECT_EQ(failed, nullptr) << input.name << " with a report: " << failed;
    }
}

// Each written with some lines padded past the text buffer, read from the file: the same
// mesh and report as from its bytes.
TEST(FuzzCorpus, LongLinesInputsHold) {
    const std::vector<CorpusInput> inputs = Corpus("long_lines");
    ASSERT_FALSE(inputs.empty());
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("long_lines_corpus_" + std::to_string(getpid()) + ".x"))
                                 .string();
    for (const CorpusInput& input : inputs) {
        const char* failed = fuzzchecks::CheckLongLinesInput(input.bytes, path);
        EXPECT_EQ(failed, nullptr) << input.name << ": " << failed;
    }
    std::filesystem::remove(path);
}

TEST(FuzzCorpus, BmpReaderInputsHold) {
    const std::vector<CorpusInput> inputs = Corpus("formats_bmp");
    ASSERT_FALSE(inputs.empty());
    ImageBuffer* image =
        CreateImage(fuzzchecks::BUFFER_SIZE, fuzzchecks::BUFFER_SIZE, fuzzchecks::SENTINEL);
    ImageBuffer* fromFile =
        CreateImage(fuzzchecks::BUFFER_SIZE, fuzzchecks::BUFFER_SIZE, fuzzchecks::SENTINEL);
    for (const CorpusInput& input : inputs) {
        const char* failed = fuzzchecks::CheckBmpInput(input.bytes, image);
        EXPECT_EQ(failed, nullptr) << input.name << ": " << failed;
        // Read from its file, through the reader's window, it gives the same.
        const std::string path =
            std::string(SCENE_SOURCE_DIR) + "/tests/fuzz/corpus/formats_bmp/" + input.name;
        failed = fuzzchecks::CheckBmpFileAgrees(input.bytes, path, image, fromFile);
        EXPECT_EQ(failed, nullptr) << input.name << ": " << failed;
    }
    DestroyImage(fromFile);
    DestroyImage(image);
}

TEST(FuzzCorpus, NumberInputsHold) {
    const std::vector<CorpusInput> inputs = Corpus("formats_number");
    ASSERT_FALSE(inputs.empty());
    for (const CorpusInput& input : inputs) {
        const char* failed = fuzzchecks::CheckNumberInput(input.bytes);
        EXPECT_EQ(failed, nullptr) << input.name << ": " << failed;
    }
}

TEST(FuzzCorpus, SceneCheckFolderInputsHold) {
    const std::vector<CorpusInput> inputs = Corpus("scene_check");
    ASSERT_FALSE(inputs.empty());
    for (const CorpusInput& input : inputs) {
        const char* failed = folderchecks::CheckFolderInput(std::string_view(
            reinterpret_cast<const char*>(input.bytes.data()), input.bytes.size()));
        EXPECT_EQ(failed, nullptr) << input.name << ": " << failed;
    }
}

} // namespace
