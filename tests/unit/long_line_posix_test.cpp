// Lines of any length from disk: a line too long for the text buffer, read in condensed
// form, gives every field the mesh reader takes the value the whole line in memory
// gives, and a 2 GB file costs the buffer alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "formats/bit_cast.h"
#include "formats/text_file.h"
#include "mesh/mesh_reader.h"
#include "mesh/mesh_table.h"
#include "tests/support/fuzz_checks.h"

namespace {

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; i++) {
        out += piece;
    }
    return out;
}

// A line's fields as the reader takes them, for each way a section takes them.
std::vector<std::uint32_t> FieldsOf(std::string_view line) {
    std::vector<std::uint32_t> values;
    for (const char* separators : {";;;", ";;", ";,,;", ";"}) {
        std::string_view rest = line;
        for (const char* s = separators; *s; s++) {
            values.push_back(BitCast<std::uint32_t>(SplitFieldView(rest, *s)));
        }
    }
    return values;
}

struct LongLineTest : ::testing::Test {
    std::string path;
    void SetUp() override {
        path = (std::filesystem::temp_directory_path() /
                ("long_line_" + std::to_string(getpid()) + ".x"))
                   .string();
    }
    void TearDown() override {
        std::filesystem::remove(path);
    }
    void Write(const std::string& bytes) const {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
};

// Lines longer than the buffer, built from pieces that matter to the fields: numbers
// short and long, separators alone and in long runs, blanks, text, carriage returns.
std::string RandomLongLine(std::mt19937& random) {
    const std::string pieces[] = {
        "1.5", "-2e1", ";", ",",  ";", ",", " ", "&H1F", "0x7", "abc", "\r",
        "3",   "0.25", "",  "7.", "-", "e", "9", ".5",   "+4",  "\t",
    };
    const std::size_t count = sizeof pieces / sizeof pieces[0];
    std::string line;
    const std::size_t longAt = random() % 12;
    for (std::size_t i = 0; i < 14; i++) {
        if (i == longAt) {
            const std::string fill[] = {std::string(1 << 20, '5'), std::string(1 << 20, ';'),
                                        std::string(1 << 20, ','), std::string(1 << 20, ' '),
                                        std::string(1 << 20, '0'), std::string(1 << 20, 'z'),
                                        Repeat(";,", 1 << 19)};
            line += fill[random() % 7];
        } else {
            line += pieces[random() % count];
        }
    }
    return line;
}

TEST_F(LongLineTest, CondensedLinesGiveEveryFieldItsWholeValue) {
    std::mt19937 random(1224);
    std::vector<std::string> lines = {
        std::string(3 << 20, '\0'),                     // one segment of NULs
        "1;2;3;" + std::string(2 << 20, ';') + "\r",    // a run of separators after the fields
        std::string(2 << 20, ',') + ";4,5,6;",          // indices after a long run
        "3;" + std::string(2 << 20, ';') + ",1,2;",     // the first "," far along
        "0.5" + std::string(2 << 20, '0') + "1;-0.25;", // a long number
        std::string(2 << 20, '\r') + "\r",              // carriage returns, the last one not
        // A field that skips a run of the other separator lands in the run after it: the
        // fourth field of a triangle comes from the sixth run.
        std::string(2 << 20, ' ') + "0,0;0,0;1,7;2;",
        "1,2;3,4;" + std::string(2 << 20, ' ') + "5,6;7,8;9",
    };
    for (int i = 0; i < 24; i++) {
        lines.push_back(RandomLongLine(random));
    }
    std::string file;
    for (const std::string& line : lines) {
        file += line + "\n";
    }
    file += "last;line";
    Write(file);
    TextFile text{};
    ASSERT_TRUE(OpenTextFile(text, path));
    TextFile memory{};
    OpenTextView(memory, file);
    std::size_t n = 0;
    while (CharactersRemain(memory)) {
        ASSERT_TRUE(CharactersRemain(text)) << n;
        const std::string_view whole = ReadLineView(memory);
        const std::string_view read = ReadLineView(text);
        EXPECT_EQ(text.lineCondensed, whole.size() >= TEXT_BUFFER_SIZE) << n;
        EXPECT_LT(read.size(), 65536u) << n;
        EXPECT_EQ(FieldsOf(read), FieldsOf(whole)) << "line " << n;
        n++;
    }
    EXPECT_EQ(n, lines.size() + 1);
    EXPECT_FALSE(CharactersRemain(text));
    CloseTextFile(text);
}

// A mesh whose lines are padded past the buffer loads and is reported as the same mesh
// without the padding: every value, the sections by name (kept after the buffer has been
// refilled), the warnings and the notes on lines.
TEST_F(LongLineTest, AMeshOfLongLinesLoadsAndIsReportedAsFromMemory) {
    const std::string pad(1 << 20, ' ');
    struct Case {
        const char* what;
        std::string padded, plain;
    };
    const Case cases[] = {
        {"padded fields and a long number",
         "#vert" + pad + "\n#vert\n2;" + pad + "\n" + pad + "1;" + std::string(1 << 20, '0') +
             "2;3\n4;5;6;\n#tri\n1\n3;" + std::string(1 << 20, ';') + ",0,1;\n#uv" + pad + "\n",
         "#vert \n#vert\n2;\n1;2;3\n4;5;6;\n#tri\n1\n3;;,0,1;\n#uv \n"},
        // Condensed, the fourth field of the triangle still comes from the sixth run.
        {"a triangle's last index far along",
         "#vert\n8\n" + Repeat("0;0;0;\n", 8) + "#tri\n1\n" + pad + "0,0;0,0;1,7;2;\n",
         "#vert\n8\n" + Repeat("0;0;0;\n", 8) + "#tri\n1\n0,0;0,0;1,7;2;\n"},
        // Fields that read otherwise than they seem, a dropped record and a keyword but for
        // blanks, on lines too long to hold.
        {"odd lines",
         "#vert\n1\n1.5abc;" + pad + "2;3;\n" + pad + "#Vert" + pad + "\n5;" + pad + "7\n",
         "#vert\n1\n1.5abc;2;3;\n #Vert \n5;7\n"},
    };
    for (const Case& c : cases) {
        Write(c.padded);
        MeshReport fromPath{}, fromBytes{};
        LoadMeshFromPath(path, SLOT_BODY, &fromPath);
        LoadMeshFromBytes(
            std::span(reinterpret_cast<const std::uint8_t*>(c.plain.data()), c.plain.size()),
            SLOT_HAIR, &fromBytes);
        EXPECT_EQ(fuzzchecks::SlotsDiffer(meshTable[SLOT_BODY], meshTable[SLOT_HAIR]), nullptr)
            << c.what;
        EXPECT_EQ(fuzzchecks::ReportsDiffer(fromBytes, fromPath, false), nullptr) << c.what;
        for (const MeshSectionReport& section : fromPath.sections) {
            EXPECT_TRUE(IsMeshKeyword(section.keyword)) << c.what << ": " << section.keyword;
        }
        if (&c == &cases[2]) {
            // The odd record, the dropped record and the keyword but for blanks are seen.
            EXPECT_EQ(fromPath.lineNotes.size(), 2u);
            EXPECT_EQ(fromPath.warnings.size(), 1u);
        }
        for (int slot : {SLOT_BODY, SLOT_HAIR}) {
            FreeMeshSlot(meshTable[slot]);
        }
    }
    // What the cases read as, from the file.
    Write(cases[0].padded);
    LoadMeshFromPath(path, SLOT_BODY, nullptr);
    const MeshSlot& a = meshTable[SLOT_BODY];
    ASSERT_EQ(a.vertexCount, 2);
    ASSERT_EQ(a.triangleCount, 1);
    EXPECT_EQ(a.vertices[0].x, 1.0f);
    EXPECT_EQ(a.vertices[0].y, 2.0f);
    EXPECT_EQ(a.vertices[0].z, 3.0f);
    EXPECT_EQ(a.triangles[0], 0);
    EXPECT_EQ(a.triangles[2], 1);
    FreeMeshSlot(meshTable[SLOT_BODY]);
    Write(cases[1].padded);
    LoadMeshFromPath(path, SLOT_BODY, nullptr);
    ASSERT_EQ(a.triangleCount, 1);
    EXPECT_EQ(a.triangles[0], 0);
    EXPECT_EQ(a.triangles[1], 0);
    EXPECT_EQ(a.triangles[2], 7);
    FreeMeshSlot(meshTable[SLOT_BODY]);
}

// A mesh of a 180 x 180 grid with 17-digit numbers, 4 MB of short lines: the report names
// its sections as they stand, long after the buffer holding their keyword lines was
// refilled, and finds nothing wrong.
TEST_F(LongLineTest, ABigMeshOfShortLinesIsReportedAsItStands) {
    std::string bytes = "#vert\n32400;\n";
    char number[160];
    for (int y = 0; y < 180; y++) {
        for (int x = 0; x < 180; x++) {
            std::snprintf(number, sizeof number, "%.17f;%.17f;%.17f;\n", x * 0.0123456789,
                          y * -0.0234567891, (x + y) * 0.00345678912);
            bytes += number;
        }
    }
    for (const char* keyword : {"#norm", "#uv"}) {
        bytes += std::string(keyword) + "\n32400;\n";
        for (int i = 0; i < 32400; i++) {
            std::snprintf(number, sizeof number, "%.17f;%.17f;%s\n", (i % 180) / 179.0,
                          (i / 180) / 179.0, keyword[1] == 'n' ? "1.00000000000000000;" : "");
            bytes += number;
        }
    }
    bytes += "#tri\n64082;\n";
    for (int y = 0; y + 1 < 180; y++) {
        for (int x = 0; x + 1 < 180; x++) {
            const int i = y * 180 + x;
            bytes += "3;" + std::to_string(i) + "," + std::to_string(i + 1) + "," +
                     std::to_string(i + 180) + ";\n3;" + std::to_string(i + 1) + "," +
                     std::to_string(i + 181) + "," + std::to_string(i + 180) + ";\n";
        }
    }
    ASSERT_GT(bytes.size(), 4u << 20);
    Write(bytes);
    MeshReport report{};
    LoadMeshFromPath(path, SLOT_BODY, &report);
    ASSERT_EQ(report.sections.size(), 4u);
    const char* names[] = {"#vert", "#norm", "#uv", "#tri"};
    for (std::size_t i = 0; i < 4; i++) {
        EXPECT_EQ(report.sections[i].keyword, names[i]);
    }
    EXPECT_TRUE(report.warnings.empty());
    EXPECT_EQ(meshTable[SLOT_BODY].triangleCount, 64082);
    FreeMeshSlot(meshTable[SLOT_BODY]);
}

// A 2 GB file of NULs (sparse, so it takes no disk) is one line of one field: it is
// streamed through the fixed buffer, and the slot stays empty, as for any file without
// keywords. Each test runs in a process of its own, so the peak is this test's.
TEST_F(LongLineTest, AHugeSparseFileCostsTheBufferAlone) {
    Write("");
    std::filesystem::resize_file(path, std::uintmax_t(2) << 30);
    MeshReport report{};
    LoadMeshFromPath(path, SLOT_FACE, &report);
    EXPECT_TRUE(report.opened);
    EXPECT_EQ(report.linesRead, 1);
    EXPECT_TRUE(report.sections.empty());
    EXPECT_EQ(meshTable[SLOT_FACE].vertexCount, 0);
    EXPECT_EQ(meshTable[SLOT_FACE].vertices, nullptr);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss, 48 * 1024) << "kB at the peak";
}

} // namespace
