// scene-convert on real models written by many programs: Debian's assimp-testmodels. Every
// file of its glTF2, OBJ, FBX, Collada, PLY and STL folders, converted with --fit --whole,
// either gives a folder that scene-check accepts or is refused in one line; every file of
// its folder of broken models is refused, with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "tools/check/asset_check.h"

namespace fs = std::filesystem;

namespace {

const fs::path MODELS = "/usr/share/assimp/models";

struct ToolRun {
    int exitCode;
    std::string out, err;
};

fs::path Temp(const std::string& name) {
    return fs::temp_directory_path() /
           ("convert_models_test_" + std::to_string(::getpid()) + "_" + name);
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tool on one model, bounded in time so that a hang is a failure, not a stall.
ToolRun Convert(const fs::path& model, const fs::path& folder) {
    const fs::path out = Temp("stdout"), err = Temp("stderr");
    const std::string command = "timeout 120 " + std::string(SCENE_BIN_DIR) +
                                "/scene-convert --fit --whole '" + model.string() + "' '" +
                                folder.string() + "' >" + out.string() + " 2>" + err.string() +
                                " </dev/null";
    const int status = std::system(command.c_str());
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
    fs::remove(out);
    fs::remove(err);
    return run;
}

std::vector<fs::path> FilesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A refusal: exit code 1, one line on stderr that names a file, nothing on stdout, and
// no folder made.
void ExpectRefusal(const fs::path& model, const ToolRun& run, const fs::path& folder) {
    EXPECT_EQ(run.exitCode, 1) << model;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << model << ":\n" << run.err;
    EXPECT_EQ(run.err.rfind("scene-convert: /", 0), 0u) << model << ":\n" << run.err;
    EXPECT_TRUE(run.out.empty()) << model << ":\n" << run.out;
    EXPECT_FALSE(fs::exists(folder)) << model;
}

TEST(RealModels, EachConvertsToAFigureSceneCheckAcceptsOrIsRefusedInOneLine) {
    ASSERT_TRUE(fs::is_directory(MODELS)) << "the test set-up installs Debian's assimp-testmodels";
    int converted = 0, refused = 0;
    const fs::path folder = Temp("six");
    for (const char* format : {"glTF2", "OBJ", "FBX", "Collada", "PLY", "STL"}) {
        for (const fs::path& model : FilesUnder(MODELS / format)) {
            fs::remove_all(folder);
            const ToolRun run = Convert(model, folder);
            if (run.exitCode != 0) {
                ExpectRefusal(model, run, folder);
                ++refused;
                continue;
            }
            ++converted;
            EXPECT_TRUE(run.err.empty()) << model << ":\n" << run.err;
            // What scene-check finds: with --whole, the hair and face are empty on purpose,
            // as the mesh files say, which is no problem; texture coordinates that repeat the
            // picture across a triangle show in the scene as in the model. Nothing else.
            const CheckResult check =
                CheckAssets(folder.string(), ReadAssetFolder(folder.string()));
            for (const FileCheck& file : check.files) {
                for (const Finding& finding : file.findings) {
                    if (finding.severity == Severity::Problem) {
                        EXPECT_TRUE(file.name == "pop_body.x" && finding.kind == "uv-outside")
                            << model << ": " << file.name << ": " << finding.text;
                    }
                }
            }
            ASSERT_EQ(check.parts.size(), 3u);
            EXPECT_TRUE(check.parts[0].drawn) << model;
            // The body's one finding is the arm swing's tear, a note.
            ASSERT_EQ(check.parts[0].findings.size(), 1u) << model;
            EXPECT_EQ(check.parts[0].findings[0].kind, "arm-tear") << model;
            EXPECT_EQ(check.parts[0].findings[0].severity, Severity::Note) << model;
            for (int part = 1; part < 3; ++part) {
                EXPECT_FALSE(check.parts[part].drawn) << model;
                ASSERT_EQ(check.parts[part].findings.size(), 1u) << model;
                EXPECT_EQ(check.parts[part].findings[0].kind, "empty-on-purpose") << model;
                EXPECT_EQ(check.parts[part].findings[0].severity, Severity::Note) << model;
            }
        }
    }
    fs::remove_all(folder);
    // The folders hold models of every format that convert, and files that are none.
    EXPECT_GT(converted, 50);
    EXPECT_GT(refused, 50);
}

TEST(RealModels, EveryBrokenModelIsRefusedWithNothingWritten) {
    ASSERT_TRUE(fs::is_directory(MODELS / "invalid"))
        << "the test set-up installs Debian's assimp-testmodels";
    const std::vector<fs::path> models = FilesUnder(MODELS / "invalid");
    ASSERT_FALSE(models.empty());
    const fs::path folder = Temp("broken");
    for (const fs::path& model : models) {
        fs::remove_all(folder);
        ExpectRefusal(model, Convert(model, folder), folder);
    }
}

} // namespace
