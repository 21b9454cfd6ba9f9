// scene-convert on models made to break it: each ends in exit 0 or 1 with words that name
// the cause, never a signal; reads nothing outside the model's folder; keeps time and
// memory in proportion to the model; and shows no escape sequence of a name raw.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/convert/support/hostile_models.h"
#include "tests/support/files.h"
#include "tests/support/leak_check.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int exitCode = -1; // -1 when it ended by a signal
    int signal = 0;
    std::string out, err;
    double seconds = 0.0;
    long peakKilobytes = 0;
};

// scene-convert with these arguments, its words, time and peak memory.
ToolRun Convert(const std::vector<std::string>& arguments, const fs::path& scratch) {
    const fs::path out = scratch / "stdout", err = scratch / "stderr";
    const std::string program = std::string(SCENE_BIN_DIR) + "/scene-convert";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int outFile = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFile = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(outFile, 1);
        ::dup2(errFile, 2);
        ::dup2(nothing, 0);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ToolRun run;
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKilobytes = usage.ru_maxrss;
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    run.out = ReadWholeFile(out.string());
    run.err = ReadWholeFile(err.string());
    return run;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool HasEscapeByte(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const unsigned char byte = static_cast<unsigned char>(c);
        return byte == 0x1B || byte == 0x07;
    });
}

class HostileModels : public ::testing::Test {
  public:
    void SetUp() override {
        base_ = MakeTempDirectory("hostile-models");
        ASSERT_FALSE(base_.empty());
        models_ = fs::path(base_) / "sent" / "model";
        fs::create_directories(models_);
        fs::create_directories(fs::path(base_) / "outside");
    }
    void TearDown() override {
        RemoveDirectoryTree(base_);
    }
    fs::path Model(const std::string& name, const std::string& bytes) {
        WriteWholeFile((models_ / name).string(), bytes);
        return models_ / name;
    }
    std::string base_;
    fs::path models_;
};

// A private file of the person's, next to the folder of the model they were sent.
const char* const SECRET = "root:x:0:0:root:/root:/bin/bash";

struct Case {
    const char* what;
    std::function<void(HostileModels&)> make; // writes the files beside the model
    std::string model;                        // its file name in the model's folder
    std::vector<std::string> options;
    int exitCode;
    std::vector<std::string> words; // on stderr for exit 1, on stdout for exit 0
};

TEST_F(HostileModels, EachEndsInExitZeroOrOneWithWordsThatNameTheCause) {
    const std::string deep = "its nodes nest deeper than 1000 levels, the most the tool reads";
    const std::string outside = "names a file outside the model's folder";
    const fs::path outsideFolder = fs::path(base_) / "outside";
    WriteWholeFile((outsideFolder / "secret.bin").string(), TriangleBuffer());
    WriteWholeFile((outsideFolder / "secret.mtl").string(),
                   "newmtl body\nKd 1 0 0\n# " + std::string(SECRET));
    WriteWholeFile((outsideFolder / "secret.png").string(),
                   ReadWholeFile((fs::path(SCENE_BIN_DIR) / "pop_body.bmp").string()));
    const std::string triangleObj = "v 0 0 0\nv 1 0 0\nv 0 1.7 0\no body\nusemtl body\nf 1 2 3\n";
    const auto file = [](const std::string& name, std::function<std::string()> bytes) {
        return [name, bytes](HostileModels& test) { test.Model(name, bytes()); };
    };

    const Case cases[] = {
        // Chains that ran the readers' recursion out of stack.
        {"COLLADA, 10,000 nested nodes",
         file("deep.dae", [] { return ColladaChain(10000); }),
         "deep.dae",
         {},
         1,
         {deep}},
        {"COLLADA, 10,000 nodes linked by instance_node",
         file("linked.dae", [] { return ColladaInstanceChain(10000); }),
         "linked.dae",
         {},
         1,
         {deep}},
        {"ASCII FBX, 10,000 linked models",
         file("deep.fbx", [] { return FbxTextChain(10000); }),
         "deep.fbx",
         {},
         1,
         {deep}},
        {"glTF, 100,000 nodes",
         file("deep.gltf", [] { return GltfChain(100000, false); }),
         "deep.gltf",
         {},
         1,
         {deep}},
        // The body below the limit is refused for the depth, not dropped for its name.
        {"glTF, a body 1,200 levels down",
         file("body1200.gltf", [] { return GltfChain(1200, true); }),
         "body1200.gltf",
         {},
         1,
         {deep}},
        {"glTF, a body 900 levels down",
         file("body900.gltf", [] { return GltfChain(900, true); }),
         "body900.gltf",
         {"--whole"},
         0,
         {"wrote the six files"}},
        {"glTF, nodes that are each other's children",
         file("loop.gltf",
              [] {
                  return std::string("{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":"
                                     "[{\"nodes\":[0]}],\"nodes\":[{\"children\":[1]},"
                                     "{\"children\":[0]}]}");
              }),
         "loop.gltf",
         {},
         1,
         {"a node is among its own children"}},
        // Parts of many vertices and few triangles, which aimed the simplifier past them.
        {"flat-shaded, 29,768 triangles",
         file("flat.obj", [] { return FlatShadedObj(29768); }),
         "flat.obj",
         {},
         0,
         {"body: simplified from 89304 vertices and 29768 triangles to"}},
        {"four loose triangles under --max-vertices 6",
         file("loose.obj", [] { return LooseTrianglesObj(4); }),
         "loose.obj",
         {"--max-vertices", "6"},
         0,
         {"to fit 6 vertices"}},
        {"a strip of 65,536 vertices",
         file("strip.obj", [] { return StripObj(65536); }),
         "strip.obj",
         {},
         0,
         {"body: simplified from 65536 vertices"}},
        // Names that climb out of the model's folder.
        {"a buffer named ../../outside",
         file("buffer.gltf", [] { return GltfTriangle("body", "../../outside/secret.bin"); }),
         "buffer.gltf",
         {},
         1,
         {"../../outside/secret.bin: " + outside}},
        // A picture is only looked for inside the folder: the material's colour is used.
        {"a picture named ../../outside",
         file("picture.gltf", [] { return GltfTriangle("body", "", "../../outside/secret.png"); }),
         "picture.gltf",
         {},
         0,
         {"its picture \"../../outside/secret.png\" is not in the model's folder",
          "the material's colour is used instead"}},
        {"a material file named ../../outside",
         file("material.obj",
              [triangleObj] { return "mtllib ../../outside/secret.mtl\n" + triangleObj; }),
         "material.obj",
         {},
         1,
         {"../../outside/secret.mtl: " + outside}},
        // A link in the model's own folder that leads out of it is no way around the rule.
        {"a buffer through a link that leads outside",
         [](HostileModels& test) {
             fs::create_directory_symlink("../../outside", test.models_ / "linked");
             test.Model("linked.gltf", GltfTriangle("body", "linked/secret.bin"));
         },
         "linked.gltf",
         {},
         1,
         {"linked/secret.bin: " + outside}},
        {"a buffer outside, trusted",
         file("trusted.gltf", [] { return GltfTriangle("body", "../../outside/secret.bin"); }),
         "trusted.gltf",
         {"--allow-outside"},
         0,
         {"wrote the six files"}},
        {"a material file that is not there",
         file("nomaterial.obj", [triangleObj] { return "mtllib gone.mtl\n" + triangleObj; }),
         "nomaterial.obj",
         {},
         0,
         {"warning: ", "gone.mtl: no such file (a material file"}},
        // Pictures that declare more than they hold: refused before they are decoded, the
        // material's colour used instead, and the true cause said.
        {"a JPEG declaring 8000 x 8000 pixels with the data of 16 x 16",
         [](HostileModels& test) {
             test.Model("short.jpg", JpegDeclaring(8000, 8000));
             test.Model("short.gltf", GltfTriangle("body", "", "short.jpg"));
         },
         "short.gltf",
         {},
         0,
         {"short.jpg: its data is shorter than it declares: 8000 x 8000 pixels need at least "
          "125000 bytes of coded data, and it holds 3",
          "the material's colour is used instead"}},
        {"a PNG declaring 65535 x 65535 pixels",
         [](HostileModels& test) {
             test.Model("huge.png", PngDeclaring(65535, 65535));
             test.Model("huge.gltf", GltfTriangle("body", "", "huge.png"));
         },
         "huge.gltf",
         {},
         0,
         {"huge.png: the picture is 65535 x 65535 pixels, more than 67108864 in all"}},
        // PLY headers that the reader loops on without end.
        {"a PLY list property of no PLY type",
         file("untyped.ply",
              [] {
                  return std::string("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                                     "property float y\nproperty float z\nelement face 1\n"
                                     "property list .7 0\nend_header\n0 0 0\n1 0 0\n0 1 0\n"
                                     "3 0 1 2\n");
              }),
         "untyped.ply",
         {},
         1,
         {"its PLY header has a property of no PLY type (\"property list .7 0\")"}},
        {"a PLY header without its end",
         file("endless.ply",
              [] {
                  return std::string("ply\nformat ascii 1.0\nelement face 1\n"
                                     "property list uchar int vertex_indices\nend_heade\n");
              }),
         "endless.ply",
         {},
         1,
         {"its PLY header has no end_header line"}},
        // Headers that claim more than the file holds.
        {"a GLB whose JSON chunk claims 0xFFFFFFF0 bytes",
         file("lying.glb", LyingGlb),
         "lying.glb",
         {},
         1,
         {"lying.glb: cannot be read as a model: its JSON chunk claims 4294967280 bytes, but "
          "the file holds 216"}},
    };
    for (const Case& c : cases) {
        c.make(*this);
        const fs::path target = fs::path(base_) / "six";
        std::vector<std::string> arguments = c.options;
        arguments.push_back((models_ / c.model).string());
        arguments.push_back(target.string());
        const ToolRun run = Convert(arguments, base_);
        EXPECT_EQ(run.signal, 0) << c.what << ": ended by signal " << run.signal << "\n" << run.err;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.err;
        const std::string& said = c.exitCode == 0 ? run.out : run.err;
        for (const std::string& words : c.words) {
            EXPECT_TRUE(Has(said, words)) << c.what << ": no \"" << words << "\" in\n" << said;
        }
        if (c.exitCode == 1) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << run.err;
            EXPECT_FALSE(fs::exists(target)) << c.what;
        }
        // No byte of the private file reaches the figure.
        if (fs::exists(target / "pop_body.x")) {
            EXPECT_FALSE(Has(ReadWholeFile((target / "pop_body.x").string()), SECRET)) << c.what;
        }
        fs::remove_all(target);
    }
}

// Normals for 40,000 vertices in one plane (the plane that Open Asset Import's spatial
// sort cannot split) take about as long as for the same grid bent out of it.
TEST_F(HostileModels, NormalsOfVerticesInOnePlaneTakeNoLongerThanOutOfIt) {
    const fs::path planar = Model("planar.obj", GridObj(200, true));
    const fs::path bent = Model("bent.obj", GridObj(200, false));
    const auto median = [&](const fs::path& model) {
        std::vector<double> seconds;
        for (int i = 0; i < 3; ++i) {
            const fs::path target = fs::path(base_) / "six";
            const ToolRun run = Convert({model.string(), target.string()}, base_);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            seconds.push_back(run.seconds);
            fs::remove_all(target);
        }
        std::sort(seconds.begin(), seconds.end());
        return seconds[1];
    };
    const double inPlane = median(planar), outOfPlane = median(bent);
    EXPECT_LT(inPlane, 5.0 * outOfPlane) << inPlane << " s against " << outOfPlane << " s";
}

// Every input the converter's fuzzer kept, as the tool reads it: exit 0 or 1, never a
// signal (Open Asset Import's own assertions among them), a refusal in one line.
TEST_F(HostileModels, TheFuzzersInputsEndInExitZeroOrOne) {
    const char* const names[3] = {"model.gltf", "model.obj", "model.ply"};
    int inputs = 0;
    for (const auto& entry :
         fs::directory_iterator(fs::path(SCENE_SOURCE_DIR) / "tests/fuzz/corpus/convert_model")) {
        const std::string bytes = ReadWholeFile(entry.path().string());
        if (bytes.empty()) {
            continue;
        }
        const fs::path model =
            Model(names[static_cast<unsigned char>(bytes[0]) % 3], bytes.substr(1));
        const fs::path target = fs::path(base_) / "six";
        const ToolRun run = Convert({model.string(), target.string()}, base_);
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(run.signal, 0) << name << "\n" << run.err;
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << name << "\n" << run.err;
        if (run.exitCode == 1) {
            // The reader's own assertion message may come first; the tool's line ends it.
            const std::size_t last = run.err.rfind("scene-convert: ");
            ASSERT_NE(last, std::string::npos) << name << "\n" << run.err;
            ASSERT_NE(run.err.find('\n', last), std::string::npos) << name << "\n" << run.err;
#ifndef SCENE_UNDER_ASAN
            // (Under AddressSanitizer its own reports follow: the reader's leaks, and its
            // warning of the large stack after a crash.)
            EXPECT_EQ(run.err.find('\n', last), run.err.size() - 1) << name << "\n" << run.err;
#endif
        }
        fs::remove_all(target);
        fs::remove(model);
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

// The lying GLB is refused before its claim is set aside in memory.
TEST_F(HostileModels, TheLyingGlbIsRefusedWithinAFewHundredMegabytes) {
    const fs::path model = Model("lying.glb", LyingGlb());
    ASSERT_EQ(fs::file_size(model), 236u);
    const ToolRun run = Convert({model.string(), (fs::path(base_) / "six").string()}, base_);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_LT(run.peakKilobytes, 300L * 1024) << run.err;
}

// Escape sequences in a node's name and in the target's name reach the terminal as
// escapes: the title and the screen stay as they were.
TEST_F(HostileModels, EscapeSequencesInNamesAreShownEscaped) {
    const std::string sequence = "\x1b]0;OWNED\a\x1b[2J";
    // A node that no name picks is named where it goes.
    const fs::path two = Model("two.gltf", GltfTriangles({"body", sequence}));
    const ToolRun listed = Convert({two.string(), (fs::path(base_) / "six").string()}, base_);
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_TRUE(Has(listed.out, "\\033]0;OWNED\\a\\033[2J")) << listed.out;
    EXPECT_FALSE(HasEscapeByte(listed.out + listed.err)) << listed.out << listed.err;
    fs::remove_all(fs::path(base_) / "six");

    const fs::path named = Model("named.gltf", GltfTriangle("body"));
    const fs::path target = fs::path(base_) / ("six" + sequence);
    const ToolRun wrote = Convert({named.string(), target.string()}, base_);
    EXPECT_EQ(wrote.exitCode, 0) << wrote.err;
    EXPECT_TRUE(Has(wrote.out, "six\\033]0;OWNED\\a\\033[2J")) << wrote.out;
    EXPECT_FALSE(HasEscapeByte(wrote.out + wrote.err)) << wrote.out << wrote.err;
    EXPECT_TRUE(fs::exists(target / "pop_body.x"));
}

// An OBJ export onto a file system that fills up on the way: exit 1, naming the file and
// the system's reason, and the export that was there before is left byte for byte.
TEST_F(HostileModels, AnObjExportOntoAFullFileSystemFailsAndKeepsTheOldFiles) {
    // A small tmpfs of a mount namespace of its own, gone when the script ends.
    const fs::path disk = fs::path(base_) / "disk", report = fs::path(base_) / "report";
    fs::create_directories(disk);
    const std::string convert = std::string(SCENE_BIN_DIR) + "/scene-convert";
    const std::string script =
        "set -u; mount -t tmpfs -o size=4m tmpfs '" + disk.string() + "' || exit 77; cd '" +
        disk.string() + "'; '" + convert + "' '" + SCENE_BIN_DIR +
        "' fig.obj >/dev/null || exit 3; ls fig* | sort | xargs md5sum > '" + base_ +
        "/before'; avail=$(df -k --output=avail . | tail -1); "
        "dd if=/dev/zero of=filler bs=1k count=$((avail - 300)) 2>/dev/null; '" +
        convert + "' '" + SCENE_BIN_DIR + "' fig.obj >'" + base_ + "/out' 2>'" + base_ +
        "/err'; echo $? > '" + report.string() + "'; ls fig* | sort | xargs md5sum > '" + base_ +
        "/after'";
    WriteWholeFile((fs::path(base_) / "full.sh").string(), script);
    const std::string command = "unshare -m sh '" + base_ + "/full.sh' 2>/dev/null";
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "a tmpfs cannot be mounted here (it needs root or a user namespace)";
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        GTEST_SKIP() << "unshare -m cannot make a mount namespace here";
    }
    EXPECT_EQ(ReadWholeFile(report.string()), "1\n")
        << ReadWholeFile((fs::path(base_) / "out").string());
    const std::string err = ReadWholeFile((fs::path(base_) / "err").string());
    EXPECT_TRUE(Has(err, "fig.")) << err;
    EXPECT_TRUE(Has(err, ": cannot be written: No space left on device")) << err;
    EXPECT_TRUE(ReadWholeFile((fs::path(base_) / "out").string()).empty());
    const std::string before = ReadWholeFile((fs::path(base_) / "before").string());
    EXPECT_TRUE(Has(before, "fig.mtl") && Has(before, "fig.obj") && Has(before, "fig_body.png"))
        << before;
    EXPECT_EQ(ReadWholeFile((fs::path(base_) / "after").string()), before);
}

} // namespace
