// scene-check names why a file gives the program nothing: the system's refusal, a folder
// that has gone, an empty file, another program's picture or model, a read that fails,
// memory that cannot be had; pictures that read as black where the file meant colours;
// and names that would steer a terminal, shown escaped in text and kept in JSON.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mesh/figure_parts.h"
#include "mesh/mesh_table.h"
#include "tests/support/bmp_file.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/leak_check.h"
#include "tools/check/asset_check.h"
#include "tools/check/asset_check_internal.h"
#include "tools/common/terminal_text.h"

namespace fs = std::filesystem;

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The report on a folder in both forms, the JSON first, as scene-check prints them.
std::string ReportsOn(const std::string& folder) {
    const CheckResult result = CheckAssets(folder, ReadAssetFolder(folder));
    return FormatJson(result) + FormatText(result) + "verdict: " + CheckVerdict(result) + "\n";
}

struct SceneCheckCauses : ::testing::Test {
    std::string folder;

    void SetUp() override {
        folder = MakeTempDirectory("scene-check-causes");
        ASSERT_FALSE(folder.empty());
        // Readable to nobody, for the cases that run as nobody.
        chmod(folder.c_str(), 0755);
        for (const char* name : FIGURE_FILES) {
            fs::copy_file(fs::path(SCENE_BIN_DIR) / name, fs::path(folder) / name);
        }
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path PathOf(const std::string& name) const {
        return fs::path(folder) / name;
    }
};

// Each cause in its words: the file's finding in text, the part it leaves out or the
// picture it keeps, and the finding's kind and words in the JSON.
TEST_F(SceneCheckCauses, EachCauseIsNamedInTextAndJson) {
    // Another program's files, as their first bytes give them away.
    const std::string png = std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10);
    const std::string gif = "GIF89a\x80\0\x80\0";
    const std::string webp = std::string("RIFF\x24\0\0\0WEBPVP8 ", 16);
    const std::string tiff = std::string("II*\0\x08\0\0\0", 8);
    const std::string gltf = "{\n  \"asset\": {\"version\": \"2.0\"},\n  \"meshes\": []\n}\n";
    const std::string glb = std::string("glTF\x02\0\0\0", 8);
    const std::string obj = "# Blender OBJ File\no Body\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const std::string fbx = std::string("Kaydara FBX Binary  \0\x1A\0", 23);
    const std::string fbxText = "; FBX 7.4.0 project file\n; ---\nFBXHeaderExtension:  {\n";
    const std::string collada = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA "
                                "xmlns=\"http://www.collada.org/2005/11/COLLADASchema\">\n";
    struct Case {
        const char* file;
        std::string bytes;
        std::vector<std::string> text;
        std::string jsonFinding;
    };
    const std::string convert = ", another program's format, not a mesh file of the program: "
                                "convert it with scene-convert; the program leaves this part out";
    const std::string notRead = "; it is not read, and the texture keeps what was there before";
    const Case cases[] = {
        {"pop_body.bmp",
         "",
         {"pop_body.bmp\n  problem: is empty (0 bytes): it is not read, and the texture keeps "
          "what was there before",
          "  body: its texture shows uniform magenta"},
         "\"kind\":\"empty\",\"message\":\"is empty (0 bytes)"},
        {"pop_hair.x",
         "",
         {"pop_hair.x: 0 lines; 0 vertices, 0 triangles\n  problem: is empty (0 bytes), so the "
          "program leaves this part out",
          "  hair: left out: pop_hair.x is empty"},
         "\"kind\":\"empty\",\"message\":\"is empty (0 bytes), so"},
        {"pop_hair.bmp",
         png,
         {"problem: is a PNG picture, not a BMP: save it as BMP" + notRead},
         "\"kind\":\"other-format\",\"message\":\"is a PNG picture, not a BMP: save it as BMP"},
        {"pop_hair.bmp",
         jpeg,
         {"problem: is a JPEG picture, not a BMP: save it as BMP" + notRead},
         "\"kind\":\"other-format\",\"message\":\"is a JPEG picture, not a BMP"},
        {"pop_face.bmp",
         gif,
         {"problem: is a GIF picture, not a BMP: save it as BMP" + notRead},
         "\"kind\":\"other-format\",\"message\":\"is a GIF picture, not a BMP"},
        {"pop_face.bmp",
         webp,
         {"problem: is a WebP picture, not a BMP: save it as BMP" + notRead},
         "\"kind\":\"other-format\",\"message\":\"is a WebP picture, not a BMP"},
        {"pop_body.bmp",
         tiff,
         {"problem: is a TIFF picture, not a BMP: save it as BMP" + notRead},
         "\"kind\":\"other-format\",\"message\":\"is a TIFF picture, not a BMP"},
        {"pop_body.bmp",
         gltf,
         {"problem: is a glTF model, not a BMP picture" + notRead},
         "\"kind\":\"other-format\",\"message\":\"is a glTF model, not a BMP picture"},
        {"pop_face.x",
         png,
         {"problem: is a PNG picture, not a mesh; the program leaves this part out",
          "  face: left out: pop_face.x is a PNG picture"},
         "\"kind\":\"other-format\",\"message\":\"is a PNG picture, not a mesh"},
        {"pop_face.x",
         gltf,
         {"problem: is a glTF model" + convert, "  face: left out: pop_face.x is a glTF model"},
         "\"kind\":\"other-format\",\"message\":\"is a glTF model, another program's format"},
        {"pop_face.x",
         glb,
         {"problem: is a glTF (binary) model" + convert},
         "\"message\":\"is a glTF (binary) model, another program's format"},
        {"pop_body.x",
         obj,
         {"problem: is an OBJ model" + convert, "  body: left out: pop_body.x is an OBJ model",
          "  hair: drawn unscaled"},
         "\"message\":\"is an OBJ model, another program's format"},
        {"pop_hair.x",
         fbx,
         {"problem: is an FBX model" + convert},
         "\"message\":\"is an FBX model, another program's format"},
        {"pop_hair.x",
         fbxText,
         {"problem: is an FBX model" + convert},
         "\"message\":\"is an FBX model, another program's format"},
        {"pop_face.x",
         collada,
         {"problem: is a COLLADA model" + convert},
         "\"message\":\"is a COLLADA model, another program's format"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        WriteWholeFile(PathOf(c.file).string(), c.bytes);
        const std::string report = ReportsOn(folder);
        SCOPED_TRACE(std::string(c.file) + " holding " + c.bytes.substr(0, 12));
        for (const std::string& said : c.text) {
            EXPECT_TRUE(Has(report, said)) << said << "\n" << report;
        }
        EXPECT_TRUE(Has(report, c.jsonFinding)) << c.jsonFinding << "\n" << report;
        EXPECT_TRUE(Has(report, "\"clean\":false")) << report;
    }
}

// Root reads every file, so the check runs as nobody in a child: six files the system
// refuses are six refusals, and no part is called missing.
TEST_F(SceneCheckCauses, AFileWithoutReadPermissionIsSaidSo) {
    chmod(PathOf("pop_body.x").c_str(), 0);
    chmod(PathOf("pop_face.bmp").c_str(), 0);
    const std::optional<std::string> report =
        childprocess::RunUnprivileged([&] { return ReportsOn(folder); });
    ASSERT_TRUE(report.has_value()) << "the child could not run as nobody";
    for (const char* said :
         {"pop_body.x\n  problem: cannot be read: permission denied",
          "pop_face.bmp\n  problem: cannot be read: permission denied",
          "  body: left out: pop_body.x cannot be read: permission denied",
          "\"kind\":\"permission-denied\",\"message\":\"cannot be read: permission denied",
          "problems: in pop_body.x, pop_face.bmp.\n"}) {
        EXPECT_TRUE(Has(*report, said)) << said << "\n" << *report;
    }
    EXPECT_FALSE(Has(*report, "missing")) << *report;
}

// A folder deleted or renamed is one problem, said as such, not nine.
TEST_F(SceneCheckCauses, AFolderThatIsGoneIsOneProblem) {
    const std::string gone = folder + "/renamed";
    const CheckResult result = CheckAssets(gone, ReadAssetFolder(gone));
    EXPECT_EQ(result.problems, 1);
    EXPECT_TRUE(result.files.empty());
    const std::string text = FormatText(result);
    EXPECT_TRUE(Has(text, "  problem: the folder " + gone + " is gone: it was deleted or renamed"))
        << text;
    EXPECT_TRUE(Has(text, "\n1 problem: the folder is gone.\n")) << text;
    EXPECT_FALSE(Has(text, "What the program will show")) << text;
    const std::string json = FormatJson(result);
    EXPECT_TRUE(Has(json, "\"folderGone\":true,\"findings\":[{\"severity\":\"problem\",\"kind\":"
                          "\"folder-gone\",\"message\":\"the folder " +
                              gone + " is gone"))
        << json;
    EXPECT_EQ(CheckVerdict(result), "the folder is gone");
}

// A read that fails after the open (as every read of /proc/self/mem at offset 0 does) is
// a failed read with the system's reason, not an empty file.
TEST_F(SceneCheckCauses, AReadThatFailsIsSaidWithTheSystemsReason) {
    for (const char* name : {"pop_body.x", "pop_hair.bmp"}) {
        fs::remove(PathOf(name));
        fs::create_symlink("/proc/self/mem", PathOf(name));
    }
    const std::string report = ReportsOn(folder);
    for (const char* said :
         {"pop_body.x\n  problem: cannot be read: it opens, but reading it fails (input/output "
          "error), so the program leaves this part out",
          "pop_hair.bmp\n  problem: cannot be read: it opens, but reading it fails (input/output "
          "error), so the texture keeps what was there before",
          "  body: left out: pop_body.x cannot be read: input/output error",
          "\"kind\":\"read-failed\""}) {
        EXPECT_TRUE(Has(report, said)) << said << "\n" << report;
    }
    EXPECT_FALSE(Has(report, "0 lines")) << report;
}

// With the address space taken up, the mesh reader's buffer cannot be had: said as memory,
// with the system's reason, not as a file that cannot be opened.
TEST_F(SceneCheckCauses, MemoryThatCannotBeHadIsSaidSo) {
#ifdef SCENE_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#else
    const std::string path = PathOf("pop_body.x").string();
    const std::optional<std::string> report = childprocess::RunInChild(
        [&] {
            // A few megabytes above what the child uses, then all of it taken in blocks
            // smaller than the reader's 1 MB buffer, and a few of them given back for the
            // report's own words.
            long pages = 0;
            std::FILE* statm = std::fopen("/proc/self/statm", "r");
            if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) {
                return std::string("no /proc/self/statm");
            }
            std::fclose(statm);
            const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (8 << 20);
            const rlimit cap{limit, limit};
            if (setrlimit(RLIMIT_AS, &cap) != 0) {
                return std::string("no address-space limit");
            }
            std::vector<void*> ballast;
            ballast.reserve(1 << 16);
            std::size_t small = 0;
            for (std::size_t size : {std::size_t(256) << 10, std::size_t(4) << 10}) {
                small = ballast.size();
                while (ballast.size() < ballast.capacity()) {
                    void* block = std::malloc(size);
                    if (block == nullptr) {
                        break;
                    }
                    ballast.push_back(block);
                }
            }
            for (int i = 0; i < 16 && ballast.size() > small; i++) {
                std::free(ballast.back());
                ballast.pop_back();
            }
            MeshSlot mesh{};
            FileCheck check = asset_check::CheckMesh(path, nullptr, FileKind::Regular, 0, mesh);
            FreeMeshSlot(mesh);
            for (void* block : ballast) {
                std::free(block);
            }
            CheckResult result{};
            result.files.push_back(std::move(check));
            result.problems = 1;
            return FormatText(result) + FormatJson(result);
        },
        false);
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(Has(*report, "pop_body.x\n  problem: cannot be read: the memory to read it cannot "
                             "be had (cannot allocate memory), so the program leaves this part "
                             "out"))
        << *report;
    EXPECT_TRUE(Has(*report, "\"kind\":\"out-of-memory\"")) << *report;
#endif
}

// Pictures that read as black where the file meant colours: 8 bits without a colour
// table, indices past the table, bit-field masks that are all 0.
TEST_F(SceneCheckCauses, PicturesThatReadAsBlackAreNamed) {
    bmpfile::BmpFields noPalette;
    noPalette.width = noPalette.height = 128;
    noPalette.bitsPerPixel = 8;
    noPalette.pixelData.assign(128 * 128, 7);
    bmpfile::BmpFields pastPalette = noPalette;
    pastPalette.palette = {0x00FF0000, 0x0000FF00};
    pastPalette.coloursUsed = 2;
    for (int i = 0; i < 128 * 128; i++) {
        pastPalette.pixelData[i] = i % 4 == 0 ? 5 : 1; // a quarter past the two entries
    }
    bmpfile::BmpFields zeroMasks;
    zeroMasks.width = zeroMasks.height = 128;
    zeroMasks.bitsPerPixel = 16;
    zeroMasks.compression = 3;
    zeroMasks.masks = {0, 0, 0};
    zeroMasks.pixelData.assign(128 * 128 * 2, 0x5A);
    bmpfile::BmpFields fine = pastPalette;
    fine.pixelData.assign(128 * 128, 1);
    struct Case {
        const bmpfile::BmpFields* picture;
        std::string said; // "" for none
    };
    const Case cases[] = {
        {&noPalette, "problem: has no colour table (0 palette entries): every pixel reads as "
                     "black"},
        {&pastPalette, "problem: 4096 pixels name colours past its 2 palette entries: they read as "
                       "black"},
        {&zeroMasks, "problem: its red, green and blue bit-field masks are all 0: every pixel "
                     "reads as black"},
        {&fine, ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(bmpfile::WriteFile(PathOf("pop_face.bmp"), bmpfile::EncodeBmp(*c.picture)));
        const CheckResult result = CheckAssets(folder, ReadAssetFolder(folder));
        const std::string text = FormatText(result);
        if (c.said.empty()) {
            EXPECT_EQ(result.problems, 0) << text;
        } else {
            EXPECT_TRUE(Has(text, "pop_face.bmp: 128 x 128")) << text;
            EXPECT_TRUE(Has(text, c.said)) << c.said << "\n" << text;
            EXPECT_EQ(result.problems, 1) << text;
        }
    }
}

// A folder whose name holds an escape sequence: text shows it escaped, as ls -b does, so
// the terminal's colours stay; JSON keeps the name, escaped as JSON.
TEST(SceneCheckNames, ControlCharactersAreEscapedInTextOnly) {
    const std::string base = MakeTempDirectory("scene-check-names");
    ASSERT_FALSE(base.empty());
    const std::string folder = base + "/red\x1b[31m\tfigure\x7f\xc2\x9b";
    ASSERT_TRUE(fs::create_directory(folder));
    for (const char* name : FIGURE_FILES) {
        fs::copy_file(fs::path(SCENE_BIN_DIR) / name, fs::path(folder) / name);
    }
    fs::remove(fs::path(folder) / "pop_body.bmp");
    const CheckResult result = CheckAssets(folder, ReadAssetFolder(folder));
    const std::string text = FormatText(result);
    EXPECT_TRUE(Has(text, "asset files in " + base + "/red\\033[31m\\tfigure\\177\\302\\233\n"))
        << text;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        ASSERT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << "control byte in\n" << text;
    }
    ASSERT_EQ(text.find('\xc2'), std::string::npos) << text;
    const std::string json = FormatJson(result);
    EXPECT_TRUE(Has(json, "/red\\u001b[31m\\u0009figure\x7f\xc2\x9b\"")) << json;
    // Names that are plain stay as they are, letters of any language among them.
    EXPECT_EQ(TerminalSafe("Ma figure \xc3\xa9/\xe5\x9b\xb3\xe5\xbd\xa2 C:\\x"),
              "Ma figure \xc3\xa9/\xe5\x9b\xb3\xe5\xbd\xa2 C:\\x");
    fs::remove_all(base);
}

// A name with characters that turn the direction of what follows ("gpj.exe" shown as
// "exe.jpg"): text shows each as \uXXXX, so that the name reads in the order of its bytes;
// JSON keeps the name as it is.
TEST(SceneCheckNames, DirectionChangingCharactersAreEscapedInText) {
    const std::string base = MakeTempDirectory("scene-check-bidi");
    ASSERT_FALSE(base.empty());
    // U+202E, U+2066 to U+2069, U+200F, U+061C, U+200E, U+202A.
    const std::string folder =
        base + "/fig\u202Eure\u2066a\u2067b\u2068c\u2069d\u200Fe\u061Cf\u200Eg\u202Ah";
    ASSERT_TRUE(fs::create_directory(folder));
    for (const char* name : FIGURE_FILES) {
        fs::copy_file(fs::path(SCENE_BIN_DIR) / name, fs::path(folder) / name);
    }
    const CheckResult result = CheckAssets(folder, ReadAssetFolder(folder));
    const std::string text = FormatText(result);
    EXPECT_TRUE(Has(text, base + "/fig\\u202Eure\\u2066a\\u2067b\\u2068c\\u2069d\\u200Fe\\u061Cf"
                                 "\\u200Eg\\u202Ah"))
        << text;
    for (const char* raw : {"\u202E", "\u2066", "\u2067", "\u2068", "\u2069", "\u200F", "\u061C"}) {
        EXPECT_EQ(text.find(raw), std::string::npos) << text;
    }
    EXPECT_TRUE(Has(FormatJson(result), "/fig\u202Eure\u2066a")) << FormatJson(result);
    // The characters beside them in the tables stay: Arabic letters, a hyphen, quotes.
    EXPECT_EQ(TerminalSafe("\u0628\u2010\u201C\u2070"), "\u0628\u2010\u201C\u2070");
    fs::remove_all(base);
}

} // namespace
