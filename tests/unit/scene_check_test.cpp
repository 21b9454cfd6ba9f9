// scene-check as figure makers run it: the default assets, asset folders with one fault
// each, single files, --json and the exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mesh/figure_parts.h"
#include "tests/support/bmp_file.h"
#include "tests/support/command_run.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

using ToolRun = CommandRun;

// Standard error is merged into the output, so usage messages can be checked too, and stray error
// text would show up in the JSON tests.
ToolRun RunSceneCheck(const std::string& arguments) {
    return RunCommand(std::string(SCENE_BIN_DIR) + "/scene-check " + arguments + " 2>&1");
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Builds the path without checking that the file exists; the case with no_such_file.x relies on
// that.
std::string Fixture(const std::string& name) {
    return std::string(SCENE_FIXTURE_DIR) + "/mesh/" + name;
}

// A folder of its own holding a copy of the default assets, removed afterwards.
struct SceneCheckFolder : ::testing::Test {
    std::string folder;

    void SetUp() override {
        folder = MakeTempDirectory("scene-check-test");
        ASSERT_FALSE(folder.empty());
        for (const char* name : FIGURE_FILES) {
            fs::copy_file(fs::path(SCENE_BIN_DIR) / name, fs::path(folder) / name);
        }
    }
    void TearDown() override {
        fs::remove_all(folder);
    }
    std::string PathOf(const std::string& name) const {
        return folder + "/" + name;
    }
};

TEST(SceneCheck, DefaultAssetsBesideTheProgramAreClean) {
    // With no argument the tool is expected to check the folder its program lies in.
    const ToolRun run = RunSceneCheck("");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run.output, std::string("the six asset files in ") + SCENE_BIN_DIR))
        << run.output;
    for (const char* part : {"body", "hair", "face"}) {
        EXPECT_TRUE(Has(run.output,
                        std::string("  ") + part + ": drawn in scene units with its own picture\n"))
            << run.output;
    }
    EXPECT_TRUE(Has(run.output, "pop_body.bmp: 256 x 256, 24 bits per pixel, no compression"))
        << run.output;
    EXPECT_TRUE(Has(run.output, "Everything will look as intended.")) << run.output;
    // Stricter than the exit code: the word may not appear anywhere in the report. Notes would
    // still be allowed.
    EXPECT_FALSE(Has(run.output, "problem")) << run.output;

    // The same folder, this time named on the command line, has to give the same verdict as JSON.
    const ToolRun json = RunSceneCheck("--json " + std::string(SCENE_BIN_DIR));
    EXPECT_EQ(json.exitCode, 0) << json.output;
    EXPECT_TRUE(Has(json.output, "\"clean\":true,\"problems\":0")) << json.output;
}

TEST_F(SceneCheckFolder, EachFaultExitsOneNamingTheFileAndWhatTheSceneShows) {
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"missing body picture",
         [&] { fs::remove(PathOf("pop_body.bmp")); },
         {"pop_body.bmp\n  problem: is missing: the texture keeps what was there before",
          "  body: its texture shows uniform magenta, because pop_body.bmp did not cover it",
          "  hair: drawn in scene units with its own picture", "in pop_body.bmp."}},
        {"missing face picture",
         [&] { fs::remove(PathOf("pop_face.bmp")); },
         {"  face: its texture shows what pop_hair.bmp left, because pop_face.bmp"}},
        {"run-length compressed picture",
         [&] {
             bmpfile::BmpFields f;
             f.width = 128;
             f.height = 128;
             f.bitsPerPixel = 8;
             f.compression = 1;
             f.palette.assign(256, 0x00102030);
             f.pixelData.assign(600, 0);
             ASSERT_TRUE(bmpfile::WriteFile(PathOf("pop_hair.bmp"), bmpfile::EncodeBmp(f)));
         },
         {"pop_hair.bmp: 128 x 128, 8 bits per pixel, run-length compressed (8-bit)",
          "problem: is run-length compressed (8-bit), which the program does not read",
          "  hair: its texture shows what pop_body.bmp left, because pop_hair.bmp"}},
        {"picture cut short",
         [&] { fs::resize_file(PathOf("pop_body.bmp"), 54 + 768 * 100 + 10); },
         {"problem: is cut short: 100 of its 256 rows are complete, 119798 bytes are missing",
          "  body: its texture shows uniform magenta in 61% of it (the rest is pop_body.bmp)"}},
        {"picture of the wrong size",
         [&] {
             ASSERT_TRUE(
                 bmpfile::WriteFile(PathOf("pop_face.bmp"), bmpfile::PatternBmp24(100, 128)));
         },
         {"pop_face.bmp: 100 x 128", "problem: is smaller than its 128 x 128 texture",
          "note: 100 x 128 is not a power of two",
          "  face: its texture shows what pop_hair.bmp left in 22% of it"}},
        {"broken mesh",
         [&] {
             WriteWholeFile(PathOf("pop_face.x"), "#vert\n2;\n0;0;0;\n1;1;1;\n#uv\n2;\n0;0;\n1;1;\n"
                                                  "#tri\n1;\n3;0,1,5;\n");
         },
         {"pop_face.x: 11 lines; 2 vertices, 1 triangles; NOT DRAWN",
          "problem: line 11: index 5 names no vertex (there are 2)",
          "  face: left out: the triangles of pop_face.x name vertices it does not have",
          "in pop_face.x."}},
        {"missing body",
         [&] { fs::remove(PathOf("pop_body.x")); },
         {"pop_body.x\n  problem: is missing: the program leaves this part out",
          "  body: left out: pop_body.x is missing",
          "  hair: drawn unscaled, in file units, because the body mesh is empty",
          "  face: drawn unscaled, in file units, because the body mesh is empty"}},
        {"missing hair",
         [&] { fs::remove(PathOf("pop_hair.x")); },
         {"  body: drawn in scene units with its own picture", "  hair: left out",
          "  face: drawn unscaled, in file units, because the hair mesh is empty"}},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        c.spoil();
        const ToolRun run = RunSceneCheck(folder);
        EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.output;
        for (const std::string& said : c.said) {
            EXPECT_TRUE(Has(run.output, said)) << c.what << ": " << said << "\n" << run.output;
        }
    }
}

TEST_F(SceneCheckFolder, JsonNamesTheFileAndTheFinding) {
    fs::remove(PathOf("pop_hair.x"));
    const ToolRun run = RunSceneCheck("--json " + folder);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // Position 0 means that nothing comes before the JSON. The folder is compared unescaped, which
    // works as long as the temporary path holds no character that JSON escapes.
    EXPECT_EQ(run.output.find("{\"folder\":\"" + folder + "\",\"clean\":false"), 0u) << run.output;
    EXPECT_TRUE(Has(run.output, "{\"file\":\"" + PathOf("pop_hair.x") +
                                    "\",\"kind\":\"mesh\",\"opened\":false,\"findings\":[{"
                                    "\"severity\":\"problem\",\"kind\":\"cannot-open\""))
        << run.output;
    // The one missing mesh has to appear twice: as a finding on the file above, and here as the
    // part that is left out because of it.
    EXPECT_TRUE(Has(run.output, "{\"part\":\"hair\",\"drawn\":false,\"findings\":[{\"severity\":"
                                "\"problem\",\"kind\":\"left-out\""))
        << run.output;
    EXPECT_EQ(run.output.back(), '\n');
}

TEST(SceneCheck, CleanMeshFileExitsZeroWithItsSummary) {
    const ToolRun run = RunSceneCheck(Fixture("one_triangle.x"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "one_triangle.x: 19 lines; 3 vertices, 1 triangles\n"))
        << run.output;
    EXPECT_TRUE(Has(run.output, "line 17: \"#tri\", count 1, 1 records read")) << run.output;
    EXPECT_TRUE(Has(run.output, "box in file units: x 0 to 1, y 0 to 1, z 0 to 0")) << run.output;
    EXPECT_FALSE(Has(run.output, "problem")) << run.output;
    // This fixture has to pass without even a note, although a note alone would not change the
    // exit code.
    EXPECT_FALSE(Has(run.output, "note")) << run.output;
}

TEST(SceneCheck, SuspiciousMeshFilesExitOneWithLineNumbers) {
    struct Case {
        std::string file;
        std::string said;
    };
    const Case cases[] = {
        {"short_section.x", "problem: line 4: a keyword line is read as"},
        {"keyword_lookalikes.x", "problem: line 4: this line looks like a keyword"},
        {"count_above_limit.x", "problem: line 2: the count 65537 is above 65535"},
        {"norm_before_vert.x", "problem: line 5: \"#uv\" comes while there are no vertices"},
        {"second_sections.x", "problem: line 12: a second \"#vert\" replaces the one at line 1"},
        {"no_such_file.x", "no_such_file.x\n  problem: is missing"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunSceneCheck(Fixture(c.file));
        EXPECT_EQ(run.exitCode, 1) << c.file << "\n" << run.output;
        EXPECT_TRUE(Has(run.output, c.said)) << c.file << "\n" << run.output;
    }
    // One bad file among good ones is enough, and the summary names it.
    const ToolRun mixed =
        RunSceneCheck(Fixture("one_triangle.x") + " " + Fixture("short_section.x"));
    EXPECT_EQ(mixed.exitCode, 1) << mixed.output;
    EXPECT_TRUE(Has(mixed.output, "problems: in short_section.x.")) << mixed.output;
}

// Records that read otherwise than they say, lines outside sections that look like
// records, texture coordinates outside 0 to 1 and normals not of length 1.
TEST(SceneCheck, RecordsAndValuesThatLookWrong) {
    const std::string folder = MakeTempDirectory("scene-check-records");
    ASSERT_FALSE(folder.empty());
    const std::string head = "#vert\n3;\n0;0;0;\n1;0;0;\n0;1;0;\n";
    const std::string norm = "#norm\n3;\n0;0;1;\n0;0;1;\n0;0;1;\n";
    const std::string uv = "#uv\n3;\n0;1;\n1;1;\n0;0;\n";
    const std::string tri = "#tri\n1;\n3;0,1,2;\n";
    struct Case {
        std::string what;
        std::string text;
        int exitCode;
        std::string said;
    };
    const Case cases[] = {
        {"blanks for separators", "#vert\n3;\n0;0;0;\n1 0 0\n0;1;0;\n" + norm + uv + tri, 1,
         "problem: line 4: the record reads differently from what it says: field 1 has no \";\""},
        {"text in a field", head + norm + "#uv\n3;\n0;1;\n1;1;\nx;0;\n" + tri, 1,
         "problem: line 15: the record reads differently from what it says: field 1, \"x\", is "
         "not a number and reads as 0"},
        {"index list without its leading field taken whole",
         head + norm + uv + "#tri\n1;\n0,1,2;\n", 1,
         "problem: line 18: the record reads differently from what it says: field 1, \"0,1,2\", "
         "reads as \"0\""},
        {"records past the count", head + "4;4;4;\n5;5;5;\n" + norm + uv + tri, 1,
         "problem: lines 6-7: looks like a record but belongs to no section"},
        {"texture coordinates outside", head + norm + "#uv\n3;\n0;1;\n1.5;1;\n0;-0.25;\n" + tri, 1,
         "problem: lines 14-15: texture coordinates outside 0 to 1"},
        {"no texture coordinates", head + norm + tri, 1,
         "problem: no \"#uv\" section after the vertices"},
        {"normals not of length 1", head + "#norm\n3;\n0;0;1;\n0;0;2;\n0;0;1;\n" + uv + tri, 0,
         "note: line 9: the normal is not of length 1"},
        {"leading field left out, as the format allows", head + norm + uv + "#tri\n1;\n0,1,2\n", 0,
         "3 vertices, 1 triangles"},
    };
    for (const Case& c : cases) {
        const std::string path = folder + "/mesh.x";
        WriteWholeFile(path, c.text);
        const ToolRun run = RunSceneCheck(path);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.output;
        EXPECT_TRUE(Has(run.output, c.said)) << c.what << "\n" << run.output;
    }
    fs::remove_all(folder);
}

TEST(SceneCheck, PictureFilesOnTheirOwn) {
    const std::string folder = MakeTempDirectory("scene-check-pictures");
    ASSERT_FALSE(folder.empty());
    // Named as none of the program's pictures, only its own faults count.
    ASSERT_TRUE(bmpfile::WriteFile(folder + "/odd.bmp", bmpfile::PatternBmp24(100, 60, 0, true)));
    ToolRun run = RunSceneCheck(folder + "/odd.bmp");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "odd.bmp: 100 x 60, 24 bits per pixel, no compression, rows "
                                "top-down, 40-byte header"))
        << run.output;
    EXPECT_TRUE(Has(run.output, "note: 100 x 60 is not a power of two")) << run.output;
    // Named as the hair picture, it gets the hair's texture size.
    ASSERT_TRUE(bmpfile::WriteFile(folder + "/pop_hair.bmp", bmpfile::PatternBmp24(256, 256)));
    run = RunSceneCheck(folder + "/pop_hair.bmp");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Has(run.output, "problem: is larger than its 128 x 128 texture: only its top-left "
                                "128 x 128 corner is used"))
        << run.output;
    // Not a BMP file at all, though named as one.
    WriteWholeFile(folder + "/text.bmp", "#vert\n");
    run = RunSceneCheck(folder + "/text.bmp");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Has(run.output, "problem: is not a BMP file")) << run.output;
    fs::remove_all(folder);
}

TEST(SceneCheck, UsageErrorsExitTwo) {
    // An unknown option, and a folder together with a file: the usage line allows one folder or a
    // list of files, not both.
    for (const std::string& arguments :
         {std::string("--frobnicate"),
          std::string(SCENE_BIN_DIR) + " " + Fixture("one_triangle.x")}) {
        const ToolRun run = RunSceneCheck(arguments);
        // 2 keeps a wrong call apart from 1, which means that the assets were checked and a
        // problem was found.
        EXPECT_EQ(run.exitCode, 2) << arguments << "\n" << run.output;
        EXPECT_TRUE(Has(run.output, "usage: scene-check [--json] [DIR | FILE...]")) << run.output;
    }
}

} // namespace
