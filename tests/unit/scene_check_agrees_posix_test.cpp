// scene-check against the readers, on every input the fuzz corpora keep and every mesh
// fixture: what its report says (read from the file's path, in chunks, as the program
// reads) must be what the readers leave behind when given the same bytes in memory:
// section counts, records, dropped lines, indices past the vertices, the picture's size
// and stored area, and what the body's texture will show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mesh/figure_parts.h"
#include "mesh/mesh_table.h"
#include "tests/support/bmp_file.h"
#include "tests/support/files.h"
#include "tests/support/folder_checks.h"
#include "tools/check/asset_check.h"

namespace fs = std::filesystem;

namespace {

// Takes what the readers produce as the truth and holds the checker's result and its JSON text to
// it. The mesh test reads each file into a slot of the global meshTable, compares, and frees the
// slot before the next file. The picture test puts each corpus file in the place of the body's
// picture, in a temporary folder of otherwise default assets. The folder test splits one input
// into up to six files and compares the report made from memory with the one made from disk.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    // A directory is listed in no set order; sorting makes each run take the files in the same
    // order.
    std::sort(files.begin(), files.end());
    return files;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void FreeSlot(int slot) {
    FreeMeshSlot(meshTable[slot]);
}

// Indices of the slot that name no vertex.
long IndicesPastVertices(const MeshSlot& mesh) {
    // A slot without vertices counts as 0, whatever its triangles hold, and the arrays are not
    // touched.
    if (mesh.vertexCount == 0 || mesh.vertices == nullptr) {
        return 0;
    }
    long past = 0;
    for (std::size_t i = 0; i < 3 * std::size_t{mesh.triangleCount}; i++) {
        // Adds 1 for each index at or beyond the count. Indices start at 0, so with 3 vertices an
        // index of 3 is already past.
        past += mesh.triangles[i] >= mesh.vertexCount;
    }
    return past;
}

// Counts the warnings of a kind, including those left out of the list. An entry of kind
// WarningsOmitted carries the omitted kind in its detail and their number in its value: 5 listed
// and an entry with value 7 make 12.
long WarningsOfKind(const MeshReport& report, MeshWarningKind kind) {
    long count = 0;
    for (const MeshWarning& w : report.warnings) {
        count += w.kind == kind;
        if (w.kind == MeshWarningKind::WarningsOmitted && w.detail == static_cast<long>(kind)) {
            count += static_cast<long>(w.value);
        }
    }
    return count;
}

TEST(SceneCheckAgrees, MeshFilesAsTheReaderLeavesThem) {
    std::vector<fs::path> files =
        FilesIn(fs::path(SCENE_SOURCE_DIR) / "tests/fuzz/corpus/mesh_reader");
    for (const fs::path& fixture : FilesIn(fs::path(SCENE_FIXTURE_DIR) / "mesh")) {
        files.push_back(fixture);
    }
    ASSERT_GT(files.size(), 10u);
    for (const fs::path& file : files) {
        const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
        MeshReport truth{};
        LoadMeshFromBytes(bytes, SLOT_HAIR, &truth);
        const MeshSlot& mesh = meshTable[SLOT_HAIR];
        const CheckResult result = CheckFiles({file.string()});
        ASSERT_EQ(result.files.size(), 1u);
        const FileCheck& check = result.files[0];
        const std::string json = FormatJson(result);
        const std::string name = file.filename().string();
        // An input that starts as a picture (the corpus has one of each signature) is
        // checked as a picture: scene-check goes by the bytes of a file it is named.
        if (check.kind == AssetKind::Picture) {
            EXPECT_TRUE(Has(json, "\"other-format\"")) << name << "\n" << json;
            continue;
        }
        EXPECT_TRUE(check.opened) << name;
        EXPECT_EQ(check.vertexCount, mesh.vertexCount) << name;
        EXPECT_EQ(check.triangleCount, mesh.triangleCount) << name;
        EXPECT_EQ(check.notDrawable, mesh.notDrawable) << name;
        // Dropped lines: every line the sections did not take.
        long taken = 0;
        for (const MeshSectionReport& s : truth.sections) {
            taken += 1 + std::min(1L, truth.linesRead - s.keywordLine) + s.recordsFromFile;
        }
        EXPECT_EQ(check.mesh.droppedLines, truth.linesRead - taken) << name;
        EXPECT_TRUE(Has(json, "\"lines\":" + std::to_string(truth.linesRead) +
                                  ",\"droppedLines\":" + std::to_string(truth.linesRead - taken) +
                                  ",\"vertices\":" + std::to_string(mesh.vertexCount) +
                                  ",\"triangles\":" + std::to_string(mesh.triangleCount) +
                                  ",\"drawable\":" + (mesh.notDrawable ? "false" : "true")))
            << name << "\n"
            << json;
        ASSERT_EQ(check.mesh.sections.size(), truth.sections.size()) << name;
        for (std::size_t k = 0; k < truth.sections.size(); k++) {
            const MeshSectionReport& a = check.mesh.sections[k];
            const MeshSectionReport& b = truth.sections[k];
            EXPECT_EQ(a.keyword, b.keyword) << name << " section " << k;
            EXPECT_EQ(a.keywordLine, b.keywordLine) << name << " section " << k;
            EXPECT_EQ(a.recordsRead, b.recordsRead) << name << " section " << k;
            EXPECT_EQ(a.recordsFromFile, b.recordsFromFile) << name << " section " << k;
            EXPECT_TRUE(Has(json, "{\"keyword\":\"" + b.keyword +
                                      "\",\"line\":" + std::to_string(b.keywordLine)))
                << name << " section " << k;
            EXPECT_TRUE(Has(json, ",\"records\":" + std::to_string(b.recordsRead) +
                                      ",\"recordsFromFile\":" + std::to_string(b.recordsFromFile)))
                << name << " section " << k;
        }
        EXPECT_EQ(WarningsOfKind(check.mesh, MeshWarningKind::IndexPastVertices),
                  IndicesPastVertices(mesh))
            << name;
        EXPECT_EQ(check.mesh.warnings.size(), truth.warnings.size()) << name;
        FreeSlot(SLOT_HAIR);
    }
}

// Pixels of the 256 x 256 area that a picture writes: those that come out alike from two
// buffers that began with different colours.
long CoveredPixels(const std::vector<std::uint8_t>& bytes, int size, BmpReport& report) {
    // The two colours are each other's complement and differ in every bit. A pixel left alone
    // therefore never matches, while a written one does, whatever colour the picture gives it.
    ImageBuffer* first = CreateImage(256, 256, 0x01020304u);
    ImageBuffer* second = CreateImage(256, 256, 0xFEFDFCFBu);
    // Only this first load fills the caller's report; the second goes into a local one, which is
    // not looked at.
    LoadBmpFromBytes(bytes, first, &report);
    BmpReport again{};
    LoadBmpFromBytes(bytes, second, &again);
    long covered = 0;
    // Counts in the square of this size from the origin. The buffers are 256 x 256, so size must
    // not exceed 256.
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            covered += ReadImagePixel(first, x, y) == ReadImagePixel(second, x, y);
        }
    }
    DestroyImage(first);
    DestroyImage(second);
    return covered;
}

TEST(SceneCheckAgrees, PicturesAsTheReaderLeavesThem) {
    const std::vector<fs::path> files =
        FilesIn(fs::path(SCENE_SOURCE_DIR) / "tests/fuzz/corpus/formats_bmp");
    ASSERT_GT(files.size(), 10u);
    const std::string folder = MakeTempDirectory("scene-check-agrees");
    ASSERT_FALSE(folder.empty());
    for (const char* name :
         {"pop_body.x", "pop_hair.x", "pop_face.x", "pop_hair.bmp", "pop_face.bmp"}) {
        fs::copy_file(fs::path(SCENE_BIN_DIR) / name, fs::path(folder) / name);
    }
    for (const fs::path& file : files) {
        const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
        BmpReport truth{};
        const long covered = CoveredPixels(bytes, 256, truth);
        fs::copy_file(file, fs::path(folder) / "pop_body.bmp",
                      fs::copy_options::overwrite_existing);
        const CheckResult result = CheckAssets(folder, ReadAssetFolder(folder));
        const std::string name = file.filename().string();
        ASSERT_EQ(result.files.size(), 6u);
        const BmpReport& r = result.files[1].picture;
        EXPECT_EQ(r.result, truth.result) << name;
        EXPECT_EQ(r.width, truth.width) << name;
        EXPECT_EQ(r.height, truth.height) << name;
        EXPECT_EQ(r.rowsInFile, truth.rowsInFile) << name;
        EXPECT_EQ(static_cast<long>(r.rowsStored) * r.columnsStored,
                  static_cast<long>(truth.rowsStored) * truth.columnsStored)
            << name;
        const std::string json = FormatJson(result);
        if (truth.headerRead) {
            EXPECT_TRUE(
                Has(json, "\"width\":" + std::to_string(truth.width) + ",\"height\":" +
                              std::to_string(truth.height < 0 ? -truth.height : truth.height)))
                << name;
        }
        // What the body's texture shows: its picture alone, or magenta where it did not reach.
        std::string shows;
        for (const Finding& f : result.parts[0].findings) {
            if (f.kind == "texture-not-its-picture") {
                shows = f.text;
            }
        }
        if (covered == 65536) {
            EXPECT_EQ(shows, "") << name;
        } else {
            char percent[64];
            std::snprintf(percent, sizeof percent, " in %.0f%% of it",
                          100.0 * (65536 - covered) / 65536);
            const std::string expected =
                "its texture shows uniform magenta" + std::string(covered == 0 ? "" : percent);
            EXPECT_EQ(shows.substr(0, expected.size()), expected) << name << ": " << shows;
        }
    }
    fs::remove_all(folder);
}

// A whole folder from the scene-check corpus, checked from memory and from files on disk:
// the same report, word for word.
TEST(SceneCheckAgrees, FoldersFromMemoryAndFromDisk) {
    const std::vector<fs::path> inputs =
        FilesIn(fs::path(SCENE_SOURCE_DIR) / "tests/fuzz/corpus/scene_check");
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        const std::vector<std::uint8_t> bytes = ReadFileBytes(input);
        const AssetBytes assets = folderchecks::SplitFolder(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        const std::string folder = MakeTempDirectory("scene-check-agrees-folder");
        ASSERT_FALSE(folder.empty());
        const std::optional<std::vector<std::uint8_t>>* files[6] = {
            &assets.meshes[0],   &assets.meshes[1],   &assets.meshes[2],
            &assets.pictures[0], &assets.pictures[1], &assets.pictures[2]};
        for (int i = 0; i < 6; i++) {
            if (*files[i]) {
                std::ofstream(fs::path(folder) / FIGURE_FILES[i], std::ios::binary)
                    .write(reinterpret_cast<const char*>((*files[i])->data()),
                           static_cast<std::streamsize>((*files[i])->size()));
            }
        }
        const std::string fromMemory = FormatJson(CheckAssets(folder, assets));
        const std::string fromDisk = FormatJson(CheckAssets(folder, ReadAssetFolder(folder)));
        EXPECT_EQ(fromDisk, fromMemory) << input.filename();
        fs::remove_all(folder);
    }
}

} // namespace
