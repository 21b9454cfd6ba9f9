// Characters that no one made for us, converted as a new user would, with no option: the
// figures of Debian's assimp-testmodels, and figures that Blender's own glTF, FBX and OBJ
// exporters wrote under Blender's own object names (fixtures/blender_figures.py). Each
// must hold the model's triangles, stand on the ground at a figure's height, be textured
// where the model has a picture, and tear little in the arm swing, held-out arms swinging.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "mesh/arm_tear.h"
#include "tests/support/files.h"
#include "tools/convert/arm_fit.h"
#include "tools/convert/figure_files.h"

namespace fs = std::filesystem;

namespace {

const fs::path MODELS = "/usr/share/assimp/models";

struct ToolRun {
    int exitCode;
    std::string out, err;
};

ToolRun ConvertPlain(const fs::path& model, const fs::path& folder) {
    const std::string tag = std::to_string(::getpid());
    const fs::path out = fs::temp_directory_path() / ("characters_out_" + tag);
    const fs::path err = fs::temp_directory_path() / ("characters_err_" + tag);
    const std::string command = "timeout 120 " + std::string(SCENE_BIN_DIR) + "/scene-convert '" +
                                model.string() + "' '" + folder.string() + "' >" + out.string() +
                                " 2>" + err.string() + " </dev/null";
    const int status = std::system(command.c_str());
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile(out.string()),
                ReadWholeFile(err.string())};
    fs::remove(out);
    fs::remove(err);
    return run;
}

// The number after the words in the tool's output, or -1.
double NumberAfter(const std::string& text, const std::string& words) {
    const std::size_t at = text.find(words);
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + words.size());
}

// What the done-when asks of one converted character.
// textured: the model has a picture the figure must show; detailed: one of many colours
// (man.mdl's pictures are each one colour).
void ExpectAFigure(const std::string& label, const fs::path& model, bool textured, bool detailed) {
    const fs::path folder =
        fs::temp_directory_path() / ("characters_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    const ToolRun run = ConvertPlain(model, folder);
    ASSERT_EQ(run.exitCode, 0) << label << ": " << run.err;
    EXPECT_TRUE(run.err.empty()) << label << ": " << run.err;
    EXPECT_TRUE(run.out.find(": as intended") != std::string::npos) << label << ":\n" << run.out;
    EXPECT_TRUE(run.out.find("upright and facing the camera") != std::string::npos) << label;
    // The share of the model's triangles that the figure holds.
    const std::size_t of = run.out.find("of the model's");
    ASSERT_NE(of, std::string::npos) << label << ":\n" << run.out;
    const double kept = NumberAfter(run.out, "triangles (");
    EXPECT_GE(kept, 90.0) << label;

    FigureData figure;
    std::string error;
    ASSERT_TRUE(ReadFigureFolder(folder.string(), figure, error)) << label << ": " << error;
    double low[3], high[3];
    PartsBox(figure.parts, low, high);
    EXPECT_NEAR(low[1], 0.0, 1e-5) << label << ": on the ground";
    EXPECT_NEAR(low[0] + high[0], 0.0, 1e-4) << label << ": on the centre line";
    EXPECT_GE(high[1] - low[1], FIT_LOWEST - 1e-6) << label;
    EXPECT_LE(high[1] - low[1], FIT_HIGHEST + 1e-6) << label;
    // Taller than deep: standing, not lying.
    EXPECT_GT(high[1] - low[1], 1.5 * (high[2] - low[2])) << label;

    const double tear = BodyTear(figure.parts[0]);
    EXPECT_LE(tear, TEAR_WARNING) << label;
    EXPECT_NEAR(NumberAfter(run.out, "the arm swing stretches "), 100.0 * tear, 0.051) << label;

    // A picture of the model's own shows many colours; a material's colour, few.
    std::set<std::uint32_t> colours;
    for (const PartData& part : figure.parts) {
        if (part.triangles.empty()) {
            continue;
        }
        for (std::size_t i = 0; i + 2 < part.picture.rgb.size(); i += 3) {
            colours.insert(part.picture.rgb[i] << 16 | part.picture.rgb[i + 1] << 8 |
                           part.picture.rgb[i + 2]);
        }
    }
    EXPECT_EQ(colours.size() > 64, detailed) << label << ": " << colours.size() << " colours";
    if (textured) {
        EXPECT_EQ(run.out.find("colour is used"), std::string::npos) << label << ":\n" << run.out;
    }
    fs::remove_all(folder);
}

TEST(Characters, EachConvertsRightWithNoOption) {
    if (!fs::is_directory(MODELS)) {
        GTEST_SKIP() << "Debian's assimp-testmodels is not installed";
    }
    struct Case {
        const char* model;
        bool textured, detailed;
    };
    const Case cases[] = {
        {"Collada/human.zae", true, true}, // the eyes have a picture
        {"BLEND/HUMAN.blend", false, false},    {"IQM/mrfixit.iqm", true, true},
        {"MD2/sydney.md2", true, true},         {"MD2/faerie.md2", true, true},
        {"COB/dwarf.cob", false, false}, // its dwarf.jpg is not in the package
        {"MDL/MDL (HL1)/man.mdl", true, false},
    };
    for (const Case& c : cases) {
        ExpectAFigure(c.model, MODELS / c.model, c.textured, c.detailed);
    }
}

// Blender's exporters with their defaults and Blender's own names; the one colour comes
// through each of them alike, as glTF has it.
TEST(Characters, BlendersOwnExportsConvertRightAndAlike) {
    for (const char* name : {"figure.glb", "figure.fbx", "figure.obj"}) {
        // The head's picture is packed into the .blend: the glb holds it, the FBX and the
        // OBJ name it, but it is not there.
        ExpectAFigure(name, fs::path(SCENE_FIXTURE_DIR) / name, std::string(name) == "figure.glb",
                      false);
        const fs::path folder =
            fs::temp_directory_path() / ("blender_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        const ToolRun run = ConvertPlain(fs::path(SCENE_FIXTURE_DIR) / name, folder);
        ASSERT_EQ(run.exitCode, 0) << name;
        FigureData figure;
        std::string error;
        ASSERT_TRUE(ReadFigureFolder(folder.string(), figure, error)) << error;
        // Linear (0.35, 0.2, 0.05) as the eye sees it.
        const std::uint8_t expected[3] = {160, 124, 63};
        const PartData& body = figure.parts[0];
        const FigureVertex& v = body.vertices[body.triangles[0]];
        const int x = std::min(body.picture.width - 1, static_cast<int>(v.u * body.picture.width));
        const int y =
            std::min(body.picture.height - 1, static_cast<int>(v.v * body.picture.height));
        const std::uint8_t* p =
            &body.picture.rgb[(static_cast<std::size_t>(y) * body.picture.width + x) * 3];
        for (int c = 0; c < 3; ++c) {
            EXPECT_LE(std::abs(p[c] - expected[c]), 2) << name << " channel " << c;
        }
        fs::remove_all(folder);
    }
}

} // namespace
