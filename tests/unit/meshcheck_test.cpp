// meshcheck as its users run it: exit codes, the slot summary and warnings with lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace {

// Runs the built meshcheck through the shell on fixture files and checks what a user would see.
// RunMeshcheck collects each run's exit code and text in a ToolRun, and the tests search that text
// for fragments, so lines they do not name can change freely. The codes pinned are 0 for a clean
// file, 1 for a warning or a file that cannot be opened, and 2 for no arguments.
struct ToolRun {
    // Stays -1 when the pipe cannot be opened or the command does not exit normally, so it matches
    // none of the expected codes.
    int exitCode;
    std::string output;
};

// The shell splits the arguments at spaces, which is how one run gets two files.
ToolRun RunMeshcheck(const std::string& arguments) {
    // Like the program, meshcheck abandons the arrays of a replaced section by design; in
    // a sanitizer build the leak check would add its own report and exit code.
    const std::string command = "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" " +
                                std::string(SCENE_BIN_DIR) + "/meshcheck " + arguments + " 2>&1";
    ToolRun run{-1, ""};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    std::size_t got = 0;
    // Reads to the end before pclose, so a long report cannot block on a full pipe. The buffer has
    // no terminating zero, hence the explicit length.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, got);
    }
    const int status = pclose(pipe);
    // pclose returns a wait status, in which exit code 1 is not stored as plain 1, so it must be
    // decoded.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string Fixture(const std::string& name) {
    return std::string(SCENE_FIXTURE_DIR) + "/mesh/" + name;
}

TEST(Meshcheck, CleanFileExitsZeroWithItsSummary) {
    const ToolRun run = RunMeshcheck(Fixture("one_triangle.x"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("3 vertices, 1 triangles"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("line 17: \"#tri\", count 1, 1 records read"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("box in file units:  x 0 to 1, y 0 to 1, z 0 to 0"),
              std::string::npos)
        << run.output;
    // 0.3 * (0 - 1.2) and 0.3 * (1 - 1.2), as the scaling stores them.
    EXPECT_NE(run.output.find("box in scene units: x 0 to 0.3, y -0.36 to -0.06, z 0 to 0"),
              std::string::npos)
        << run.output;
    // Standard error is merged into the output, so this covers both streams.
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
}

TEST(Meshcheck, SuspiciousFilesExitOneWithLineNumbers) {
    struct Case {
        std::string file;
        std::string warning;
    };
    const Case cases[] = {
        {"short_section.x", "warning: line 4: a keyword line is read as"},
        {"keyword_lookalikes.x", "warning: line 4: this line looks like a keyword"},
        {"count_above_limit.x", "warning: line 2: the count 65537 is above 65535"},
        {"norm_before_vert.x", "warning: line 5: \"#uv\" comes while there are no vertices"},
        {"second_sections.x", "warning: line 12: a second \"#vert\" replaces the one at line 1"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunMeshcheck(Fixture(c.file));
        EXPECT_EQ(run.exitCode, 1) << c.file << "\n" << run.output;
        EXPECT_NE(run.output.find(c.warning), std::string::npos) << c.file << "\n" << run.output;
    }
    // One bad file among good ones is enough.
    const ToolRun mixed = RunMeshcheck(Fixture("one_triangle.x") + " " + Fixture("no_such_file.x"));
    EXPECT_EQ(mixed.exitCode, 1) << mixed.output;
    EXPECT_NE(mixed.output.find("cannot be opened"), std::string::npos) << mixed.output;
}

TEST(Meshcheck, NoArgumentsIsAUsageError) {
    const ToolRun run = RunMeshcheck("");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("usage: meshcheck FILE..."), std::string::npos) << run.output;
}

} // namespace
