// scene-convert's parts in process: numbers that read back as the floats held, mesh text
// read back through the program's own reader, the six files written whole or not at all,
// part names, simplification, and the height --fit aims at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "formats/number.h"
#include "mesh/mesh_reader.h"
#include "mesh/mesh_table.h"
#include "tools/convert/figure_files.h"
#include "tools/convert/mesh_simplify.h"
#include "tools/convert/model_import.h"

namespace fs = std::filesystem;

namespace {

std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The number conversion as the mesh reader applies it to one field: text, nearest double,
// nearest float.
float ReadBack(const std::string& text) {
    return static_cast<float>(ConvertNumber(text));
}

fs::path TempFolder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() /
                            ("figure_files_test_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(folder);
    return folder;
}

TEST(FloatText, ReadsBackAsTheSameFloat) {
    std::vector<float> values = {
        0.1f,        1.0f / 3.0f, -2.5f, 1e-7f,       3.4028235e38f, 1.17549435e-38f, 1.4e-45f,
        16777217.0f, 0.30000001f, -0.0f, 123456.789f, 1e10f,         9.99e-40f};
    std::mt19937 generator(12345);
    std::uniform_int_distribution<std::uint32_t> bits;
    while (values.size() < 300000) {
        const std::uint32_t word = bits(generator);
        float value;
        std::memcpy(&value, &word, sizeof value);
        if (std::isfinite(value)) {
            values.push_back(value);
        }
    }
    for (float value : values) {
        const std::string text = FloatText(value);
        // A negative zero is written as 0; every other float comes back bit for bit.
        const float expected = value == 0.0f ? 0.0f : value;
        ASSERT_EQ(Bits(ReadBack(text)), Bits(expected)) << text;
        ASSERT_LE(text.size(), 15u) << text;
    }
}

TEST(MeshFileText, ReadsBackThroughTheProgramsReader) {
    PartData part;
    part.vertices = {{0.1f, 1.0f / 3.0f, -2.5e-8f, 0.0f, 0.6f, 0.8f, 0.25f, 0.125f},
                     {1.5f, 0.0f, 7.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.9f},
                     {-0.7f, 1.7f, 0.3f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f}};
    part.triangles = {0, 1, 2, 2, 1, 0};
    const fs::path folder = TempFolder("text");
    fs::create_directories(folder);
    const std::string path = (folder / "part.x").string();
    std::ofstream(path, std::ios::binary) << MeshFileText(part, "three vertices");
    FreeMeshSlot(meshTable[SLOT_BODY]);
    LoadMeshFromPath(path, SLOT_BODY, nullptr);
    const MeshSlot& mesh = meshTable[SLOT_BODY];
    ASSERT_EQ(mesh.vertexCount, 3);
    ASSERT_EQ(mesh.triangleCount, 2);
    for (int i = 0; i < 3; ++i) {
        const FigureVertex& held = part.vertices[i];
        const MeshVertex& read = mesh.vertices[i];
        EXPECT_EQ(Bits(read.x), Bits(held.x));
        EXPECT_EQ(Bits(read.y), Bits(held.y));
        EXPECT_EQ(Bits(read.z), Bits(held.z));
        EXPECT_EQ(Bits(read.nx), Bits(held.nx));
        EXPECT_EQ(Bits(read.ny), Bits(held.ny));
        EXPECT_EQ(Bits(read.nz), Bits(held.nz));
        EXPECT_EQ(Bits(read.u), Bits(held.u));
        // The reader keeps 1 - v, computed in single precision.
        EXPECT_EQ(Bits(read.v), Bits(static_cast<float>(1.0f - held.v)));
    }
    const std::uint16_t triangles[6] = {0, 1, 2, 2, 1, 0};
    EXPECT_EQ(std::memcmp(mesh.triangles, triangles, sizeof triangles), 0);
    FreeMeshSlot(meshTable[SLOT_BODY]);
    fs::remove_all(folder);
}

FigureData SmallFigure() {
    FigureData figure;
    for (int part = 0; part < 3; ++part) {
        const float y = static_cast<float>(part);
        figure.parts[part].vertices = {
            {0, y, 0, 0, 0, 1, 0, 0}, {1, y, 0, 0, 0, 1, 1, 0}, {0, y + 1, 0, 0, 0, 1, 0, 1}};
        figure.parts[part].triangles = {0, 1, 2};
        const int size = part == 0 ? 256 : 128;
        figure.parts[part].picture.width = size;
        figure.parts[part].picture.height = size;
        figure.parts[part].picture.rgb.assign(static_cast<std::size_t>(size) * size * 3,
                                              static_cast<std::uint8_t>(40 * part + 10));
        // One pixel off the fill, at the top left, so that a picture turned over shows.
        figure.parts[part].picture.rgb[0] = 255;
    }
    return figure;
}

TEST(FigureFolder, WritesTheSixFilesAndReadsThemBack) {
    const fs::path folder = TempFolder("six") / "new" / "folder";
    const FigureData figure = SmallFigure();
    std::string error;
    ASSERT_TRUE(WriteFigureFolder(folder.string(), figure, error)) << error;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // Nothing is left beside the six files.
    EXPECT_EQ(names, (std::vector<std::string>{"pop_body.bmp", "pop_body.x", "pop_face.bmp",
                                               "pop_face.x", "pop_hair.bmp", "pop_hair.x"}));
    FigureData back;
    ASSERT_TRUE(ReadFigureFolder(folder.string(), back, error)) << error;
    for (int part = 0; part < 3; ++part) {
        ASSERT_EQ(back.parts[part].vertices.size(), 3u);
        EXPECT_EQ(back.parts[part].triangles, figure.parts[part].triangles);
        EXPECT_EQ(back.parts[part].vertices[2].y, figure.parts[part].vertices[2].y);
        EXPECT_EQ(back.parts[part].picture.rgb, figure.parts[part].picture.rgb) << part;
    }
    fs::remove_all(folder.parent_path().parent_path());
}

TEST(FigureFolder, AFileThatCannotBeWrittenLeavesEveryFileAsItWas) {
    const fs::path folder = TempFolder("stuck");
    std::string error;
    ASSERT_TRUE(WriteFigureFolder(folder.string(), SmallFigure(), error)) << error;
    std::vector<std::string> before;
    for (const char* name : {"pop_body.x", "pop_hair.x", "pop_face.x", "pop_body.bmp",
                             "pop_hair.bmp", "pop_face.bmp"}) {
        std::ifstream in(folder / name, std::ios::binary);
        before.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The last file's place beside its name is taken by a folder that is not empty: it
    // cannot be written.
    const fs::path blocked = folder / ("pop_face.bmp.scene-convert-" + std::to_string(::getpid()));
    fs::create_directories(blocked);
    std::ofstream(blocked / "inside") << "x";
    FigureData other = SmallFigure();
    other.parts[0].vertices[0].x = 0.5f;
    other.parts[0].picture.rgb.assign(other.parts[0].picture.rgb.size(), 7);
    EXPECT_FALSE(WriteFigureFolder(folder.string(), other, error));
    EXPECT_NE(error.find("pop_face.bmp"), std::string::npos) << error;
    fs::remove_all(blocked);
    int index = 0;
    for (const char* name : {"pop_body.x", "pop_hair.x", "pop_face.x", "pop_body.bmp",
                             "pop_hair.bmp", "pop_face.bmp"}) {
        std::ifstream in(folder / name, std::ios::binary);
        // Compared whole, not printed: the pictures are large.
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()) == before[index++])
            << name;
    }
    // Nothing is left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 6);
    fs::remove_all(folder);
}

TEST(FigureFolder, AFolderThatCannotBeMadeIsNamed) {
    const fs::path base = TempFolder("file");
    fs::create_directories(base);
    std::ofstream(base / "plain") << "not a folder";
    std::string error;
    EXPECT_FALSE(WriteFigureFolder((base / "plain").string(), SmallFigure(), error));
    EXPECT_NE(error.find((base / "plain").string()), std::string::npos) << error;
    // The file that stood there is left as it was.
    std::ifstream in(base / "plain");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a folder");
    fs::remove_all(base);
}

TEST(PartNames, TheWordsBeginTheNameInAnyCaseOrTheChosenNameIsWholeName) {
    struct Case {
        std::string name;
        int part;
        std::string chosen;
        bool picks;
    };
    const Case cases[] = {
        {"Body", 0, "", true},       {"body.001", 0, "", true},        {"HAIR_long", 1, "", true},
        {"face", 2, "", true},       {"MyBody", 0, "", false},         {"bod", 0, "", false},
        {"Torso", 0, "torso", true}, {"Torso.001", 0, "Torso", false}, {"Body", 0, "Torso", false},
        {"", 2, "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NamePicksPart(c.name, c.part, c.chosen), c.picks) << c.name << " / " << c.chosen;
    }
}

// A grid of rows x columns vertices over the unit square, two triangles a cell.
PartData Grid(int rows, int columns) {
    PartData part;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const float u = static_cast<float>(c) / (columns - 1),
                        v = static_cast<float>(r) / (rows - 1);
            const float height = 0.05f * std::sin(u * 20.0f) * std::cos(v * 15.0f);
            part.vertices.push_back({u, v, height, 0, 0, 1, u, v});
        }
    }
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < columns; ++c) {
            const std::uint32_t a = r * columns + c, b = a + 1, d = a + columns, e = d + 1;
            part.triangles.insert(part.triangles.end(), {a, d, e, a, e, b});
        }
    }
    return part;
}

TEST(SimplifyPart, BringsALargePartUnderTheLimitsAndKeepsItsShape) {
    for (std::size_t limit : {std::size_t{65535}, std::size_t{2000}}) {
        PartData part = Grid(400, 500); // 200,000 vertices, 398,002 triangles
        ASSERT_TRUE(SimplifyPart(part, limit)) << limit;
        EXPECT_LE(part.vertices.size(), limit);
        EXPECT_LE(part.triangles.size() / 3, MAX_PART_TRIANGLES);
        // Not thrown away: most of the budget is used, and every index is in range.
        EXPECT_GT(part.vertices.size(), limit / 4);
        for (std::uint32_t index : part.triangles) {
            ASSERT_LT(index, part.vertices.size());
        }
        // The outline stays: the corners of the square are still covered.
        float low[2] = {1, 1}, high[2] = {0, 0};
        for (const FigureVertex& vertex : part.vertices) {
            low[0] = std::min(low[0], vertex.x), high[0] = std::max(high[0], vertex.x);
            low[1] = std::min(low[1], vertex.y), high[1] = std::max(high[1], vertex.y);
        }
        EXPECT_LT(low[0], 0.02f);
        EXPECT_LT(low[1], 0.02f);
        EXPECT_GT(high[0], 0.98f);
        EXPECT_GT(high[1], 0.98f);
    }
}

TEST(FitHeight, IsTheHeightOfOurOwnFigure) {
    float top = 0.0f, bottom = 1e9f;
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; ++slot) {
        const char* names[] = {"", "pop_body.x", "pop_hair.x", "pop_face.x"};
        FreeMeshSlot(meshTable[slot]);
        LoadMeshFromPath(std::string(SCENE_BIN_DIR) + "/" + names[slot], slot, nullptr);
        const MeshSlot& mesh = meshTable[slot];
        ASSERT_GT(mesh.vertexCount, 0) << names[slot];
        for (int i = 0; i < mesh.vertexCount; ++i) {
            top = std::max(top, mesh.vertices[i].y);
            bottom = std::min(bottom, mesh.vertices[i].y);
        }
        FreeMeshSlot(meshTable[slot]);
    }
    EXPECT_NEAR(bottom, 0.0, 1e-6);
    EXPECT_NEAR(top - bottom, FIGURE_HEIGHT, 0.001);
}

} // namespace
