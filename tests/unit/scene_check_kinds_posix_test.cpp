// scene-check on what a person can put where an asset belongs: things that are no
// regular file (each named, none read, none holding the tool up), a 2 GB file (read in
// bounded memory), text in other encodings, and a folder whose name is not UTF-8 (the
// JSON stays valid, and the exact name can be had back).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "mesh/figure_parts.h"
#include "tests/support/bmp_file.h"
#include "tests/support/command_run.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int exitCode;
    std::string output;
    // In kilobytes as time's %M prints it, or -1 when time left no figure behind.
    long peakKilobytes;
};

// scene-check under a time limit, with its peak memory from /usr/bin/time.
ToolRun RunSceneCheck(const std::string& arguments) {
    // One file per test process: ctest runs the tests of this file side by side.
    const std::string peakFile =
        fs::temp_directory_path() / ("scene_check_kinds_peak_" + std::to_string(getpid()));
    // The leak setting is appended to whatever ASAN_OPTIONS already holds, so a caller's own
    // options stay in force. timeout ends a run that hangs after 120 seconds and then exits with
    // 124, which a check for exit code 1 catches. time passes the tool's own exit code through and
    // writes its figure to a file, so the captured output is the tool's standard output alone.
    const std::string command =
        "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" timeout 120 /usr/bin/time -o " + peakFile +
        " -f %M " + std::string(SCENE_BIN_DIR) + "/scene-check " + arguments + " 2>/dev/null";
    const CommandRun ran = RunCommand(command);
    ToolRun run{ran.exitCode, ran.output, -1};
    std::ifstream peak(peakFile);
    std::string last;
    for (std::string line; std::getline(peak, line);) {
        last = line; // a non-zero exit puts a line of its own first
    }
    // An empty string would make stol throw, so a missing figure becomes -1 and the test's own
    // expectations report it.
    run.peakKilobytes = last.empty() ? -1 : std::stol(last);
    fs::remove(peakFile);
    return run;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// UTF-16 (little-endian, with its mark) of ASCII text.
std::string Utf16OfAscii(const std::string& text) {
    // FF FE is the mark U+FEFF in little-endian order. Each ASCII character then becomes its own
    // byte followed by a zero byte, so "A" gives 41 00.
    std::string wide = "\xFF\xFE";
    for (const char c : text) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

struct SceneCheckKinds : ::testing::Test {
    std::string folder;

    void SetUp() override {
        folder = MakeTempDirectory("scene-check-kinds");
        ASSERT_FALSE(folder.empty());
        for (const char* name : FIGURE_FILES) {
            fs::copy_file(fs::path(SCENE_BIN_DIR) / name, fs::path(folder) / name);
        }
    }
    void TearDown() override {
        fs::remove_all(folder);
    }
    fs::path PathOf(const std::string& name) const {
        return fs::path(folder) / name;
    }
    void Replace(const std::string& name, const std::function<void(const fs::path&)>& put) const {
        fs::remove(PathOf(name));
        put(PathOf(name));
    }
};

TEST_F(SceneCheckKinds, EachKindIsNamedAndReadAsAMissingFile) {
    struct Case {
        const char* what;
        const char* file;
        std::function<void(const fs::path&)> put;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"FIFO mesh",
         "pop_body.x",
         [](const fs::path& p) { mkfifo(p.c_str(), 0600); },
         {"pop_body.x\n  problem: is a FIFO (a named pipe), not a file",
          "  body: left out: pop_body.x is a FIFO"}},
        {"FIFO picture",
         "pop_body.bmp",
         [](const fs::path& p) { mkfifo(p.c_str(), 0600); },
         {"pop_body.bmp\n  problem: is a FIFO (a named pipe), not a file",
          "  body: its texture shows uniform magenta"}},
        {"directory",
         "pop_hair.x",
         [](const fs::path& p) { fs::create_directory(p); },
         {"pop_hair.x\n  problem: is a directory, not a file",
          "  hair: left out: pop_hair.x is a directory"}},
        {"looping link",
         "pop_face.x",
         [](const fs::path& p) { fs::create_symlink(p, p); },
         {"pop_face.x\n  problem: is a symbolic link that loops, not a file",
          "  face: left out: pop_face.x is a symbolic link that loops"}},
        {"link to /dev/zero",
         "pop_body.x",
         [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         {"pop_body.x\n  problem: is a device, not a file",
          "  body: left out: pop_body.x is a device"}},
    };
    for (const Case& c : cases) {
        const std::string kept = ReadWholeFile(PathOf(c.file));
        Replace(c.file, c.put);
        const ToolRun run = RunSceneCheck(folder);
        EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.output;
        for (const std::string& said : c.said) {
            EXPECT_TRUE(Has(run.output, said)) << c.what << ": " << said << "\n" << run.output;
        }
        fs::remove_all(PathOf(c.file));
        std::ofstream(PathOf(c.file), std::ios::binary) << kept;
    }
}

TEST_F(SceneCheckKinds, AHugeSparseMeshCostsBoundedMemory) {
    Replace("pop_body.x", [](const fs::path& p) {
        std::ofstream(p, std::ios::binary).close();
        // resize_file needs an existing file, hence the empty one above. The size is 2 * 2^30 =
        // 2147483648 bytes, computed in uintmax_t because it does not fit a 32-bit int. The file
        // reads as zero bytes with no line break, which is why the report counts one line.
        fs::resize_file(p, std::uintmax_t(2) << 30);
    });
    const ToolRun run = RunSceneCheck(folder);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Has(run.output, "pop_body.x: 1 lines; 0 vertices, 0 triangles")) << run.output;
    EXPECT_TRUE(Has(run.output, "  body: left out: pop_body.x has no triangles")) << run.output;
    // Without this, a missing measurement of -1 would pass the upper limit below.
    EXPECT_GT(run.peakKilobytes, 0);
    // 64 * 1024 kB is 64 MiB, a 32nd of the file's size, so a tool that loaded the whole file
    // would fail here.
    EXPECT_LT(run.peakKilobytes, 64 * 1024) << "kB at the peak";
}

TEST_F(SceneCheckKinds, OtherEncodingsAreNamedWithWhatToDo) {
    const std::string hair = ReadWholeFile(PathOf("pop_hair.x"));
    const std::string face = ReadWholeFile(PathOf("pop_face.x"));
    Replace("pop_hair.x", [&](const fs::path& p) {
        std::ofstream(p, std::ios::binary) << "\xEF\xBB\xBF" + hair;
    });
    Replace("pop_face.x",
            [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << Utf16OfAscii(face); });
    const ToolRun run = RunSceneCheck(folder);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    for (const char* said : {"line 1: this line begins with a UTF-8 byte-order mark",
                             "save the file as UTF-8 without a byte-order mark, or as ASCII",
                             "the file is UTF-16 text (little-endian, with a byte-order mark)",
                             "save it as UTF-8 or ASCII"}) {
        EXPECT_TRUE(Has(run.output, said)) << said << "\n" << run.output;
    }
    EXPECT_FALSE(Has(run.output, "looks like a keyword")) << run.output;
}

TEST_F(SceneCheckKinds, JsonOfAFolderNamedOutsideUtf8ParsesAndKeepsTheName) {
    if (access("/usr/bin/python3", X_OK) != 0) {
        GTEST_SKIP() << "no /usr/bin/python3 to parse the JSON";
    }
    const std::string odd = folder + "/caf\xE9 \xFF\xC3(";
    fs::create_directory(odd);
    fs::copy_file(PathOf("pop_body.x"), fs::path(odd) / "pop_body.x");
    const std::string out = folder + "/report.json";
    RunSceneCheck("--json '" + odd + "' > '" + out + "'");
    // Python's own parser, strict about UTF-8, and the name back from the bytes given.
    const std::string check =
        "/usr/bin/python3 -c 'import json,sys; "
        "d=json.load(open(sys.argv[1],encoding=\"utf-8\",errors=\"strict\")); "
        "f=d[\"files\"][0]; "
        "sys.stdout.write(bytes.fromhex(d[\"folderBytes\"]).hex()+\" "
        "\"+bytes.fromhex(f[\"fileBytes\"]).hex()+\" \"+d[\"folder\"].encode().hex())' '" +
        out + "'";
    std::FILE* pipe = popen(check.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe);
    EXPECT_EQ(pclose(pipe), 0) << ReadWholeFile(out);
    std::string hex;
    for (const char c : odd) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
        hex += two;
    }
    std::string hexFile = hex;
    for (const char c : std::string("/pop_body.x")) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
        hexFile += two;
    }
    const std::string said(buffer, got);
    EXPECT_EQ(said.substr(0, said.find(' ')), hex) << said;
    EXPECT_TRUE(Has(said, " " + hexFile + " ")) << said;
    // The readable name: the folder's valid part as it was, U+FFFD for each odd byte.
    EXPECT_TRUE(Has(said, "636166efbfbd20efbfbdefbfbd28")) << said;
}

} // namespace
