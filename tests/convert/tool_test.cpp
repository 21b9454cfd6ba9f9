// scene-convert as a person runs it: a figure with named parts and pictures stands upright
// in the scene, the default figure goes out to glTF and back unchanged, numbers come
// through exactly, large parts are simplified, --fit and --whole do what they say, axes
// and units of FBX files are honoured, and a refusal leaves the folder as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mesh/mesh_reader.h"
#include "mesh/mesh_table.h"
#include "tests/convert/support/gltf_fixture.h"
#include "tools/common/png_io.h"
#include "tools/convert/figure_files.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int exitCode;
    std::string out, err;
};

fs::path Temp(const std::string& name) {
    const fs::path path = fs::temp_directory_path() /
                          ("convert_tool_test_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(path);
    return path;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

ToolRun RunTool(const std::string& program, const std::string& arguments) {
    const fs::path out = Temp("stdout"), err = Temp("stderr");
    const std::string command = std::string(SCENE_BIN_DIR) + "/" + program + " " + arguments +
                                " >" + out.string() + " 2>" + err.string() + " </dev/null";
    const int status = std::system(command.c_str());
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
    fs::remove(out);
    fs::remove(err);
    return run;
}

ToolRun Convert(const std::string& arguments) {
    return RunTool("scene-convert", arguments);
}

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

struct Capture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

Capture CaptureFolder(const fs::path& folder) {
    const fs::path png = Temp("capture.png");
    const ToolRun run = RunTool("scene-capture", "--time 12 --seed 1000 --assets " +
                                                     Quoted(folder) + " --out " + Quoted(png));
    Capture capture;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(ReadPng(png.string(), capture.width, capture.height, capture.rgba));
    fs::remove(png);
    return capture;
}

// The mean row of the pixels of one colour, and how many there are.
struct ColourPlace {
    long count = 0;
    double meanRow = 0.0;
};

ColourPlace PlaceOf(const Capture& capture, bool (*matches)(const std::uint8_t*)) {
    ColourPlace place;
    double rows = 0.0;
    for (int y = 0; y < capture.height; ++y) {
        for (int x = 0; x < capture.width; ++x) {
            if (matches(&capture.rgba[(static_cast<std::size_t>(y) * capture.width + x) * 4])) {
                ++place.count;
                rows += y;
            }
        }
    }
    place.meanRow = place.count ? rows / place.count : 0.0;
    return place;
}

const std::uint8_t RED[3] = {230, 20, 20}, BLUE[3] = {20, 20, 230};

bool IsRed(const std::uint8_t* p) {
    return p[0] > 180 && p[1] < 70 && p[2] < 70;
}
bool IsBlue(const std::uint8_t* p) {
    return p[0] < 70 && p[1] < 70 && p[2] > 180;
}
bool IsGreen(const std::uint8_t* p) {
    return p[0] < 70 && p[1] > 180 && p[2] < 70;
}

// A figure in glTF's own units (metres, y up, facing +z): a body box whose picture is red
// above and blue below, a green hair box on top, a face box in front, each a node named
// for its part.
std::vector<FixtureMesh> BoxFigure() {
    const float bodyLow[3] = {-0.12f, 0.0f, -0.1f}, bodyHigh[3] = {0.12f, 1.2f, 0.1f};
    FixtureMesh body = BoxMesh("Body", bodyLow, bodyHigh);
    body.picture = TwoBandPicture(64, 32, RED, BLUE);
    const float hairLow[3] = {-0.2f, 1.5f, -0.2f}, hairHigh[3] = {0.2f, 1.7f, 0.2f};
    FixtureMesh hair = BoxMesh("Hair", hairLow, hairHigh);
    // A linear colour, as glTF keeps them: pure green either way.
    hair.colour[0] = 0.0f, hair.colour[1] = 1.0f, hair.colour[2] = 0.0f;
    const float faceLow[3] = {-0.1f, 1.25f, 0.1f}, faceHigh[3] = {0.1f, 1.45f, 0.2f};
    FixtureMesh face = BoxMesh("Face", faceLow, faceHigh);
    face.colour[0] = 1.0f, face.colour[1] = 0.8f, face.colour[2] = 0.2f;
    return {body, hair, face};
}

// Every vertex of the six files as the program reads them.
FigureData ReadBack(const fs::path& folder) {
    FigureData figure;
    std::string error;
    EXPECT_TRUE(ReadFigureFolder(folder.string(), figure, error)) << error;
    return figure;
}

void Box(const PartData& part, float low[3], float high[3]) {
    for (int a = 0; a < 3; ++a) {
        low[a] = 1e30f, high[a] = -1e30f;
    }
    for (const FigureVertex& vertex : part.vertices) {
        const float p[3] = {vertex.x, vertex.y, vertex.z};
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    }
}

std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(SceneConvert, NamedPartsAndPicturesStandUprightInTheScene) {
    const fs::path work = Temp("upright");
    fs::create_directories(work);
    ASSERT_TRUE(WriteGltf((work / "figure.gltf").string(), BoxFigure()));
    const ToolRun run = Convert(Quoted(work / "figure.gltf") + " " + Quoted(work / "six"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_TRUE(Has(run.out, "as intended")) << run.out;

    // Each part's picture at the program's size; the hair's is its colour.
    const FigureData figure = ReadBack(work / "six");
    EXPECT_EQ(figure.parts[0].picture.width, 256);
    EXPECT_EQ(figure.parts[1].picture.width, 128);
    const std::uint8_t* hairPixel = &figure.parts[1].picture.rgb[0];
    EXPECT_EQ(hairPixel[0], 0);
    EXPECT_EQ(hairPixel[1], 255);
    EXPECT_EQ(hairPixel[2], 0);

    // In the scene the red half of the body is above its blue half, and the hair above
    // both: the picture is upright (v counts from its top) and y is up.
    const Capture capture = CaptureFolder(work / "six");
    const ColourPlace red = PlaceOf(capture, IsRed), blue = PlaceOf(capture, IsBlue),
                      green = PlaceOf(capture, IsGreen);
    ASSERT_GT(red.count, 500);
    ASSERT_GT(blue.count, 500);
    ASSERT_GT(green.count, 200);
    EXPECT_LT(red.meanRow, blue.meanRow);
    EXPECT_LT(green.meanRow, red.meanRow);
    fs::remove_all(work);
}

TEST(SceneConvert, TheDefaultFigureGoesOutAndBackUnchanged) {
    const fs::path work = Temp("round");
    fs::create_directories(work);
    const ToolRun out = Convert(std::string(SCENE_BIN_DIR) + " " + Quoted(work / "figure.glb"));
    ASSERT_EQ(out.exitCode, 0) << out.err;
    const ToolRun back = Convert(Quoted(work / "figure.glb") + " " + Quoted(work / "back"));
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_TRUE(Has(back.out, "as intended")) << back.out;

    const Capture original = CaptureFolder(SCENE_BIN_DIR), again = CaptureFolder(work / "back");
    ASSERT_EQ(original.rgba.size(), again.rgba.size());
    long apart = 0;
    for (std::size_t i = 0; i < original.rgba.size(); ++i) {
        apart += std::abs(original.rgba[i] - again.rgba[i]) > 8 ? 1 : 0;
    }
    EXPECT_EQ(apart, 0);

    // .gltf and .obj carry the same figure: read back, all three give the same files.
    const FigureData fromGlb = ReadBack(work / "back");
    for (const char* name : {"figure.gltf", "figure.obj"}) {
        ASSERT_EQ(Convert(std::string(SCENE_BIN_DIR) + " " + Quoted(work / name)).exitCode, 0)
            << name;
        const fs::path folder = work / (std::string("back_") + name);
        const ToolRun run = Convert(Quoted(work / name) + " " + Quoted(folder));
        ASSERT_EQ(run.exitCode, 0) << name << run.err;
        const FigureData figure = ReadBack(folder);
        // glTF keeps floats as they are; OBJ as decimal text, which assimp reads back to
        // within a unit in the last place.
        const bool text = std::string(name) == "figure.obj";
        for (int part = 0; part < 3; ++part) {
            EXPECT_EQ(figure.parts[part].triangles, fromGlb.parts[part].triangles) << name << part;
            ASSERT_EQ(figure.parts[part].vertices.size(), fromGlb.parts[part].vertices.size())
                << name;
            for (std::size_t i = 0; i < figure.parts[part].vertices.size(); ++i) {
                const float* a = &figure.parts[part].vertices[i].x;
                const float* b = &fromGlb.parts[part].vertices[i].x;
                for (int f = 0; f < 8; ++f) {
                    if (text) {
                        ASSERT_NEAR(a[f], b[f], 1e-6) << name << part << " " << i << " " << f;
                    } else {
                        ASSERT_EQ(Bits(a[f]), Bits(b[f])) << name << part << " " << i << " " << f;
                    }
                }
            }
            EXPECT_EQ(figure.parts[part].picture.rgb, fromGlb.parts[part].picture.rgb)
                << name << part;
        }
    }
    // The OBJ's pictures lie beside it; nothing else is left in the folder.
    EXPECT_TRUE(fs::is_regular_file(work / "figure_body.png"));
    for (const auto& entry : fs::directory_iterator(work)) {
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
    fs::remove_all(work);
}

TEST(SceneConvert, NumbersComeThroughExactlyAndEqualVerticesAreOne) {
    const fs::path work = Temp("exact");
    fs::create_directories(work);
    FixtureMesh body;
    body.nodeName = body.meshName = body.materialName = "body";
    // Vertex 3 repeats vertex 0 exactly; vertex 4 has its position with another normal.
    body.positions = {0.1f,  1.0f / 3.0f, -2.5e-8f, 1.5f,  1e-3f,       7.0f,
                      -0.7f, 1.7f,        0.3f,     0.1f,  1.0f / 3.0f, -2.5e-8f,
                      0.1f,  1.0f / 3.0f, -2.5e-8f, 2.25f, -1.0f,       1e-30f};
    body.normals = {0.0f, 0.6f, 0.8f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f,
                    0.0f, 0.6f, 0.8f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    body.uvs = {0.25f, 0.5f, 1.0f, 0.75f, 0.0f, 1.0f, 0.25f, 0.5f, 0.25f, 0.5f, 0.125f, 0.875f};
    body.indices = {0, 1, 2, 3, 2, 5, 4, 1, 5};
    // With a picture, the texture coordinates are the model's own.
    body.picture = TwoBandPicture(8, 8, RED, BLUE);
    ASSERT_TRUE(WriteGltf((work / "exact.gltf").string(), {body}));
    // Kept at its own size, the model's numbers are the file's.
    const ToolRun run =
        Convert("--keep-size " + Quoted(work / "exact.gltf") + " " + Quoted(work / "six"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "it is 2.7 tall, and our figure 1.705")) << run.out;
    // The parts that no name picks draw nothing, and the tool says so.
    EXPECT_TRUE(Has(run.out, "hair: no name picks it, so it draws nothing")) << run.out;

    const FigureData figure = ReadBack(work / "six");
    const PartData& part = figure.parts[0];
    ASSERT_EQ(part.vertices.size(), 5u);
    // Vertices come in the order of first use: 0 (and 3), 1, 2, 5, 4.
    const int from[5] = {0, 1, 2, 5, 4};
    for (int i = 0; i < 5; ++i) {
        const FigureVertex& vertex = part.vertices[i];
        const int j = from[i];
        EXPECT_EQ(Bits(vertex.x), Bits(body.positions[j * 3])) << i;
        EXPECT_EQ(Bits(vertex.y), Bits(body.positions[j * 3 + 1])) << i;
        EXPECT_EQ(Bits(vertex.z), Bits(body.positions[j * 3 + 2])) << i;
        EXPECT_EQ(Bits(vertex.nx), Bits(body.normals[j * 3])) << i;
        EXPECT_EQ(Bits(vertex.ny), Bits(body.normals[j * 3 + 1])) << i;
        EXPECT_EQ(Bits(vertex.nz), Bits(body.normals[j * 3 + 2])) << i;
        EXPECT_EQ(Bits(vertex.u), Bits(body.uvs[j * 2])) << i;
        // assimp turns glTF's v over and back in single precision.
        EXPECT_NEAR(vertex.v, body.uvs[j * 2 + 1], 1e-7) << i;
    }
    EXPECT_EQ(part.triangles, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 1, 3}));
    // A part that draws nothing still has a vertex, so that the scaling goes on past it.
    EXPECT_EQ(figure.parts[1].vertices.size(), 1u);
    EXPECT_TRUE(figure.parts[1].triangles.empty());
    fs::remove_all(work);
}

// A sheet of rows x columns vertices, two triangles a cell, as one glTF mesh.
FixtureMesh Sheet(const std::string& name, int rows, int columns) {
    FixtureMesh mesh;
    mesh.nodeName = mesh.meshName = mesh.materialName = name;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const float u = static_cast<float>(c) / (columns - 1),
                        v = static_cast<float>(r) / (rows - 1);
            mesh.positions.insert(mesh.positions.end(),
                                  {u - 0.5f, 1.6f * v, 0.03f * std::sin(40.0f * u)});
            mesh.normals.insert(mesh.normals.end(), {0.0f, 0.0f, 1.0f});
            mesh.uvs.insert(mesh.uvs.end(), {u, 1.0f - v});
        }
    }
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < columns; ++c) {
            const std::uint32_t a = r * columns + c, b = a + 1, d = a + columns, e = d + 1;
            mesh.indices.insert(mesh.indices.end(), {a, b, e, a, e, d});
        }
    }
    return mesh;
}

TEST(SceneConvert, APartTooLargeIsSimplifiedAndTheToolSaysSo) {
    const fs::path work = Temp("simplify");
    fs::create_directories(work);
    ASSERT_TRUE(WriteGltf((work / "large.gltf").string(), {Sheet("body", 400, 500)}));
    struct Case {
        std::string options;
        std::size_t limit;
    };
    for (const Case& c : {Case{"", 65535}, Case{"--max-vertices 3000 ", 3000}}) {
        const fs::path six = work / ("six" + std::to_string(c.limit));
        const ToolRun run = Convert(c.options + Quoted(work / "large.gltf") + " " + Quoted(six));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const FigureData figure = ReadBack(six);
        const std::size_t vertices = figure.parts[0].vertices.size();
        const std::size_t triangles = figure.parts[0].triangles.size() / 3;
        EXPECT_LE(vertices, c.limit);
        EXPECT_GT(vertices, c.limit / 4);
        // The counts before and after, and after them what the files hold.
        const std::string said = "body: simplified from 200000 vertices and 398202 triangles to " +
                                 std::to_string(vertices) + " vertices and " +
                                 std::to_string(triangles) + " triangles, to fit " +
                                 std::to_string(c.limit) + " vertices";
        EXPECT_TRUE(Has(run.out, said)) << run.out << "\nexpected: " << said;
    }
    fs::remove_all(work);
}

TEST(SceneConvert, AModelFarFromOurSizeIsFittedForTheArmSwingAndTheToolSaysWhy) {
    const fs::path work = Temp("fit");
    fs::create_directories(work);
    std::vector<FixtureMesh> figure = BoxFigure();
    // Ten times too large, raised by 5 and off to the side.
    for (FixtureMesh& mesh : figure) {
        for (std::size_t i = 0; i < mesh.positions.size(); i += 3) {
            mesh.positions[i] = mesh.positions[i] * 10.0f + 3.0f;
            mesh.positions[i + 1] = mesh.positions[i + 1] * 10.0f + 5.0f;
            mesh.positions[i + 2] = mesh.positions[i + 2] * 10.0f - 2.0f;
        }
    }
    ASSERT_TRUE(WriteGltf((work / "large.gltf").string(), figure));
    const ToolRun plain = Convert(Quoted(work / "large.gltf") + " " + Quoted(work / "plain"));
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_TRUE(Has(plain.out, "fitted since it is 17 tall: ")) << plain.out;
    EXPECT_TRUE(Has(plain.out, "scene-convert: the arm swing stretches 0.0 % of the body\n"))
        << plain.out;

    // Of a size of ours but off the ground, the feet go to the ground.
    for (FixtureMesh& mesh : figure) {
        for (std::size_t i = 0; i < mesh.positions.size(); i += 3) {
            mesh.positions[i + 1] = mesh.positions[i + 1] / 10.0f;
        }
    }
    ASSERT_TRUE(WriteGltf((work / "raised.gltf").string(), figure));
    const ToolRun raised = Convert(Quoted(work / "raised.gltf") + " " + Quoted(work / "raised"));
    EXPECT_TRUE(Has(raised.out, "fitted since its feet are at height 0.5: ")) << raised.out;
    // On the ground, of our size, but off to the side: moved onto the centre line.
    for (FixtureMesh& mesh : figure) {
        for (std::size_t i = 0; i < mesh.positions.size(); i += 3) {
            mesh.positions[i] = mesh.positions[i] / 10.0f;
            mesh.positions[i + 1] = mesh.positions[i + 1] - 0.5f;
        }
    }
    ASSERT_TRUE(WriteGltf((work / "aside.gltf").string(), figure));
    const ToolRun aside = Convert(Quoted(work / "aside.gltf") + " " + Quoted(work / "aside"));
    EXPECT_TRUE(Has(aside.out, "fitted since it stands off the centre line: ")) << aside.out;

    const ToolRun fitted =
        Convert("--fit " + Quoted(work / "large.gltf") + " " + Quoted(work / "fitted"));
    ASSERT_EQ(fitted.exitCode, 0) << fitted.err;
    EXPECT_TRUE(Has(fitted.out, "scene-convert: fitted: ")) << fitted.out;
    const FigureData six = ReadBack(work / "fitted");
    float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
    for (const PartData& part : six.parts) {
        float partLow[3], partHigh[3];
        Box(part, partLow, partHigh);
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], partLow[a]);
            high[a] = std::max(high[a], partHigh[a]);
        }
    }
    EXPECT_NEAR(low[1], 0.0, 1e-6);
    EXPECT_GE(high[1], 1.2f);
    EXPECT_LE(high[1], 2.2f);
    EXPECT_NEAR(low[0] + high[0], 0.0, 1e-5);
    EXPECT_NEAR(low[2] + high[2], 0.0, 1e-5);
    fs::remove_all(work);
}

std::string Rounded6(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

TEST(SceneConvert, FbxAxesAndUnitsAreHonoured) {
    // Blender's FBX files (tests/convert/fixtures/blender_boxes.py): a body 2 m tall and a
    // face box in front of its top, once y up and once z up.
    for (const char* name : {"box_yup.fbx", "box_zup.fbx"}) {
        const fs::path six = Temp(std::string("fbx_") + name);
        const ToolRun run = Convert(Quoted(fs::path(SCENE_FIXTURE_DIR) / name) + " " + Quoted(six));
        ASSERT_EQ(run.exitCode, 0) << name << run.err;
        const FigureData figure = ReadBack(six);
        float bodyLow[3], bodyHigh[3], faceLow[3], faceHigh[3];
        Box(figure.parts[0], bodyLow, bodyHigh);
        Box(figure.parts[2], faceLow, faceHigh);
        // Fitted for the arm swing by a scale of its own; the proportions are the file's,
        // and it was fitted from its own 2 m.
        const float s = bodyHigh[1] / 2.0f;
        EXPECT_TRUE(Has(run.out, "scaled by " + Rounded6(s))) << name << run.out;
        EXPECT_NEAR(bodyLow[1], 0.0, 1e-5) << name;
        EXPECT_NEAR(bodyHigh[2] - bodyLow[2], 0.3 * s, 1e-5) << name;
        EXPECT_NEAR(faceLow[1], 1.7 * s, 1e-5) << name;
        // In front is +z, from a box centred in depth: the body's 0.3 and the face's 0.2
        // before it.
        EXPECT_NEAR(faceLow[2] - bodyLow[2], 0.35 * s, 1e-5) << name;
        EXPECT_NEAR(faceHigh[2] - bodyLow[2], 0.55 * s, 1e-5) << name;
        fs::remove_all(six);
    }
}

TEST(SceneConvert, OtherNamesPickThePartsAndWholePutsAllIntoTheBody) {
    const fs::path work = Temp("names");
    fs::create_directories(work);
    std::vector<FixtureMesh> figure = BoxFigure();
    figure[0].nodeName = "Torso";
    figure[1].nodeName = "Wig";
    figure[2].nodeName = "Mask";
    for (FixtureMesh& mesh : figure) {
        mesh.meshName = mesh.materialName = mesh.nodeName + "_data";
    }
    ASSERT_TRUE(WriteGltf((work / "other.gltf").string(), figure));

    const ToolRun named = Convert("--body Torso --hair wig --face MASK " +
                                  Quoted(work / "other.gltf") + " " + Quoted(work / "named"));
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_TRUE(Has(named.out, "as intended")) << named.out;
    const FigureData picked = ReadBack(work / "named");
    for (int part = 0; part < 3; ++part) {
        EXPECT_EQ(picked.parts[part].vertices.size(), 24u) << part;
    }

    const ToolRun whole =
        Convert("--whole " + Quoted(work / "other.gltf") + " " + Quoted(work / "whole"));
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_TRUE(Has(whole.out, "hair: the whole model is in the body, so it draws nothing"))
        << whole.out;
    // The files say that hair and face are empty on purpose, and scene-check takes them so.
    EXPECT_TRUE(Has(whole.out, ": as intended")) << whole.out;
    EXPECT_TRUE(Has(ReadAll(work / "whole" / "pop_hair.x"),
                    "\nempty on purpose: the whole model is in the body\n"));
    const FigureData all = ReadBack(work / "whole");
    EXPECT_EQ(all.parts[0].vertices.size(), 72u);
    EXPECT_EQ(all.parts[0].triangles.size(), 3u * 36u);

    // Out and back, the hair and face are named nodes without triangles, and stay empty.
    ASSERT_EQ(Convert(Quoted(work / "whole") + " " + Quoted(work / "whole.glb")).exitCode, 0);
    const ToolRun again = Convert(Quoted(work / "whole.glb") + " " + Quoted(work / "again"));
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(Has(again.out, "hair: the nodes or meshes named for it hold no triangles"))
        << again.out;
    EXPECT_EQ(ReadBack(work / "again").parts[0].vertices.size(), 72u);
    fs::remove_all(work);
}

// Without names for the parts, nothing is refused or left out: the whole model is the
// figure, a mesh named for the head becomes the face, and a material that happens to be
// called for the body does not cost the figure its head.
TEST(SceneConvert, AModelWithoutPartNamesBecomesTheFigureWhole) {
    const fs::path work = Temp("no_names");
    fs::create_directories(work);
    struct Case {
        const char* label;
        const char* nodes[3];
        const char* materials[3];
        std::size_t bodyVertices, faceVertices;
        const char* note;
    };
    const Case cases[] = {
        {"Blender's own names",
         {"Cube", "Cube.001", "Sphere"},
         {"Material", "Material", "Material"},
         72,
         0,
         "the whole model is the figure (--body"},
        {"a head mesh",
         {"Cube", "Head", "Cube.001"},
         {"Material", "Material.001", "Material"},
         48,
         24,
         "the whole model is the figure, its head mesh the face"},
        {"a material named for the body",
         {"Mesh", "Head", "Mesh.001"},
         {"Body.jpg", "Head.jpg", "Other"},
         48,
         24,
         "the meshes that no name picks go into the body and the face"},
    };
    for (const Case& c : cases) {
        std::vector<FixtureMesh> figure = BoxFigure();
        for (int i = 0; i < 3; ++i) {
            figure[i].nodeName = c.nodes[i];
            figure[i].meshName = std::string(c.nodes[i]) + "_mesh";
            figure[i].materialName = c.materials[i];
        }
        const fs::path model = work / (std::string(c.nodes[0]) + ".gltf");
        ASSERT_TRUE(WriteGltf(model.string(), figure));
        const fs::path out = work / "six";
        fs::remove_all(out);
        const ToolRun run = Convert(Quoted(model) + " " + Quoted(out));
        ASSERT_EQ(run.exitCode, 0) << c.label << ": " << run.err;
        EXPECT_TRUE(Has(run.out, c.note)) << c.label << ": " << run.out;
        EXPECT_TRUE(Has(run.out, ": as intended")) << c.label << ": " << run.out;
        const FigureData read = ReadBack(out);
        EXPECT_EQ(read.parts[0].vertices.size(), c.bodyVertices) << c.label;
        EXPECT_EQ(read.parts[2].triangles.empty() ? 0u : read.parts[2].vertices.size(),
                  c.faceVertices)
            << c.label;
        EXPECT_TRUE(read.parts[1].triangles.empty()) << c.label;
        EXPECT_TRUE(Has(ReadAll(out / "pop_hair.x"), "\nempty on purpose: ")) << c.label;
    }
    fs::remove_all(work);
}

// A picture is looked for only in the model's own folder tree, in any case, under any
// folder the model's maker had; found nowhere, the material's colour stands in, with a
// note that names the picture, and the model is never refused for it.
TEST(SceneConvert, APictureIsLookedForInTheModelsFolderTreeAndNeverRefusesTheModel) {
    const fs::path work = Temp("pictures");
    struct Case {
        const char* named;   // what the model calls its body's picture
        const char* put;     // where the picture lies, under the model's folder; "" nowhere
        const char* outside; // a picture of that name outside the model's folder, or ""
        bool textured;
        const char* note;
    };
    const Case cases[] = {
        {"D:\\\\art\\\\Wood.PNG", "wood.png", "", true, "model/wood.png is used"},
        {"maps/wood.png", "textures/WOOD.png", "", true, "model/textures/WOOD.png is used"},
        {"wood.png", "a/b/wood.png", "", true, "model/a/b/wood.png is used"},
        {"wood.jpg", "wood.png", "", true, "model/wood.png is used"},
        {"$dummy.bmp", "fig.png", "", true, "model/fig.png is used"},
        {"Procedural,num=0,type=Voronoi", "", "", false,
         "\"Procedural,num=0,type=Voronoi\" is not in the model's folder (looked as named"},
        {"../wood.png", "", "wood.png", false, "\"../wood.png\" is not in the model's folder"},
        {"/tmp/wood.png", "", "wood.png", false, "is not in the model's folder"},
        {"wood.png", "", "link", false, "\"wood.png\" is not in the model's folder"},
    };
    for (const Case& c : cases) {
        fs::remove_all(work);
        const fs::path model = work / "model";
        fs::create_directories(model);
        ASSERT_TRUE(WriteGltf((model / "fig.gltf").string(), BoxFigure()));
        std::string text = ReadAll(model / "fig.gltf");
        const std::string uri = "\"uri\":\"fig_0.png\"";
        ASSERT_NE(text.find(uri), std::string::npos);
        std::string named = c.named;
        if (named == "/tmp/wood.png") {
            named = (work / "wood.png").string();
        }
        text.replace(text.find(uri), uri.size(), "\"uri\":\"" + named + "\"");
        std::ofstream(model / "fig.gltf", std::ios::binary) << text;
        if (*c.put) {
            fs::create_directories((model / c.put).parent_path());
            fs::rename(model / "fig_0.png", model / c.put);
        } else if (std::string(c.outside) == "link") {
            fs::rename(model / "fig_0.png", work / "wood.png");
            fs::create_symlink(work / "wood.png", model / "wood.png");
        } else if (*c.outside) {
            fs::rename(model / "fig_0.png", work / c.outside);
        } else {
            fs::remove(model / "fig_0.png");
        }
        const ToolRun run = Convert(Quoted(model / "fig.gltf") + " " + Quoted(work / "six"));
        ASSERT_EQ(run.exitCode, 0) << c.named << ": " << run.err;
        EXPECT_TRUE(Has(run.out, c.note)) << c.named << ": " << run.out;
        const FigureData read = ReadBack(work / "six");
        const std::vector<std::uint8_t>& rgb = read.parts[0].picture.rgb;
        ASSERT_FALSE(rgb.empty());
        // The picture's red top band, or the material's white.
        const bool red = rgb[0] == RED[0] && rgb[1] == RED[1] && rgb[2] == RED[2];
        EXPECT_EQ(red, c.textured) << c.named;
        if (!c.textured) {
            EXPECT_EQ(rgb[0], 255) << c.named;
        }
    }
    fs::remove_all(work);
}

// A figure of boxes as an OBJ file, which states no axes: legs on feet that point to the
// front, a torso, arms held out and a head; drawn with up along the model's up and front
// along its front (each a unit vector along an axis).
void WriteBoxMan(const fs::path& path, const int up[3], const int front[3]) {
    const int left[3] = {up[1] * front[2] - up[2] * front[1], up[2] * front[0] - up[0] * front[2],
                         up[0] * front[1] - up[1] * front[0]};
    // Boxes in the figure's own terms: across (to its left), up, forward.
    const float boxes[][6] = {
        {-0.15f, 0.0f, -0.05f, -0.05f, 0.9f, 0.05f}, {0.05f, 0.0f, -0.05f, 0.15f, 0.9f, 0.05f},
        {-0.15f, 0.0f, 0.05f, -0.05f, 0.08f, 0.25f}, {0.05f, 0.0f, 0.05f, 0.15f, 0.08f, 0.25f},
        {-0.2f, 0.9f, -0.1f, 0.2f, 1.45f, 0.1f},     {-0.8f, 1.35f, -0.05f, 0.8f, 1.45f, 0.05f},
        {-0.1f, 1.45f, -0.1f, 0.1f, 1.7f, 0.1f},
    };
    std::ofstream out(path);
    int base = 1;
    for (const auto& b : boxes) {
        for (int corner = 0; corner < 8; ++corner) {
            const float a = b[(corner & 1) ? 3 : 0], u = b[(corner & 2) ? 4 : 1],
                        f = b[(corner & 4) ? 5 : 2];
            out << "v";
            for (int axis = 0; axis < 3; ++axis) {
                out << " " << a * left[axis] + u * up[axis] + f * front[axis];
            }
            out << "\n";
        }
        const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                 {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (const auto& f : faces) {
            out << "f " << base + f[0] << " " << base + f[1] << " " << base + f[2] << " "
                << base + f[3] << "\n";
        }
        base += 8;
    }
}

// A model that states no axes stands on its feet and faces the camera, whichever of its
// axes is up and front; --up and --turn override.
TEST(SceneConvert, AModelStandsUprightAndFacesTheCameraWhicheverItsAxes) {
    const fs::path work = Temp("upright");
    fs::create_directories(work);
    struct Case {
        int up[3], front[3];
        const char* options;
        const char* says;
        float frontSign[2]; // where the feet point in the file: x and z of the toes
    };
    const Case cases[] = {
        {{0, 0, 1}, {0, -1, 0}, "", "the model's +z is up", {0, 1}},
        {{1, 0, 0}, {0, 0, 1}, "", "the model's +x is up", {0, 1}},
        {{0, 1, 0}, {1, 0, 0}, "", "its +x faces the camera", {0, 1}},
        {{0, 1, 0}, {0, 0, -1}, "", "its -z faces the camera", {0, 1}},
        {{0, 0, 1}, {0, -1, 0}, "--up z --turn 90 ", "then turned by 90 degrees", {1, 0}},
    };
    for (const Case& c : cases) {
        WriteBoxMan(work / "man.obj", c.up, c.front);
        fs::remove_all(work / "six");
        const ToolRun run =
            Convert(std::string(c.options) + Quoted(work / "man.obj") + " " + Quoted(work / "six"));
        ASSERT_EQ(run.exitCode, 0) << c.says << run.err;
        EXPECT_TRUE(Has(run.out, c.says)) << run.out;
        const FigureData figure = ReadBack(work / "six");
        float low[3], high[3];
        Box(figure.parts[0], low, high);
        // Feet on the ground, head up, arms across, toes to the front.
        EXPECT_NEAR(low[1], 0.0f, 1e-4f) << c.says;
        EXPECT_GT(high[1] - low[1], 1.2f) << c.says;
        const bool turned = c.frontSign[0] != 0.0f;
        EXPECT_GT(high[turned ? 2 : 0] - low[turned ? 2 : 0], (high[1] - low[1]) * 0.8f) << c.says;
        float toe = 0.0f;
        for (const FigureVertex& v : figure.parts[0].vertices) {
            if (v.y < 0.02f) {
                toe = std::max(toe, turned ? v.x : v.z);
            }
        }
        float heel = 0.0f;
        for (const FigureVertex& v : figure.parts[0].vertices) {
            if (v.y < 0.02f) {
                heel = std::min(heel, turned ? v.x : v.z);
            }
        }
        EXPECT_GT(toe, -1.2f * heel) << c.says << ": the toes point to the front";
    }
    fs::remove_all(work);
}

// The verdict tells the truth: after the tool's own warning it is not a bare "as intended",
// and findings of one kind come as one line with their count and first lines.
TEST(SceneConvert, TheVerdictSummarisesRepeatedFindingsAndCarriesTheToolsWarnings) {
    const fs::path work = Temp("verdict");
    fs::create_directories(work);
    const int up[3] = {0, 1, 0}, front[3] = {0, 0, 1};
    WriteBoxMan(work / "man.obj", up, front);
    const ToolRun torn =
        Convert("--keep-size " + Quoted(work / "man.obj") + " " + Quoted(work / "torn"));
    ASSERT_EQ(torn.exitCode, 0) << torn.err;
    EXPECT_TRUE(Has(torn.out, ": as intended, with 1 warning: the arm swing stretches "))
        << torn.out;
    EXPECT_FALSE(Has(torn.out, ": as intended\n")) << torn.out;

    // A picture repeated across every triangle: each of its vertices is outside 0 to 1.
    std::vector<FixtureMesh> figure = BoxFigure();
    for (float& uv : figure[0].uvs) {
        uv = uv * 2.5f - 0.25f;
    }
    ASSERT_TRUE(WriteGltf((work / "tiled.gltf").string(), figure));
    const ToolRun tiled = Convert(Quoted(work / "tiled.gltf") + " " + Quoted(work / "tiled"));
    ASSERT_EQ(tiled.exitCode, 0) << tiled.err;
    const std::string line = "  pop_body.x: texture coordinates outside 0 to 1: the picture "
                             "repeats there (24 times, lines ";
    EXPECT_TRUE(Has(tiled.out, line)) << tiled.out;
    EXPECT_EQ(tiled.out.find("repeats there\n"), std::string::npos) << tiled.out;
    fs::remove_all(work);
}

// Several materials in one part share its one picture: each picture in a place of its
// own and each colour too, every triangle showing its own material's look.
TEST(SceneConvert, ThePicturesAndColoursOfAPartsMaterialsArePackedIntoItsOnePicture) {
    const fs::path work = Temp("packed");
    fs::create_directories(work);
    std::vector<FixtureMesh> figure = BoxFigure();
    const std::uint8_t YELLOW[3] = {230, 230, 20}, CYAN[3] = {20, 230, 230};
    figure[2].picture = TwoBandPicture(16, 16, YELLOW, CYAN);
    const char* names[3] = {"Cube", "Cube.001", "Cube.002"};
    for (int i = 0; i < 3; ++i) {
        figure[i].nodeName = figure[i].meshName = names[i];
        figure[i].materialName = std::string("Material.00") + std::to_string(i);
    }
    ASSERT_TRUE(WriteGltf((work / "three.gltf").string(), figure));
    const ToolRun run =
        Convert("--keep-size " + Quoted(work / "three.gltf") + " " + Quoted(work / "six"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "body: 3 materials in its one picture: \"Material.000\" ")) << run.out;
    EXPECT_TRUE(Has(run.out, "(its colour)")) << run.out;
    const FigureData six = ReadBack(work / "six");
    const PartData& body = six.parts[0];
    ASSERT_EQ(body.picture.width, 256);
    int seen[3] = {0, 0, 0};
    for (std::size_t t = 0; t + 2 < body.triangles.size(); t += 3) {
        double u = 0.0, v = 0.0, y = 0.0;
        for (int k = 0; k < 3; ++k) {
            const FigureVertex& vertex = body.vertices[body.triangles[t + k]];
            u += vertex.u / 3.0, v += vertex.v / 3.0, y += vertex.y / 3.0;
        }
        const std::uint8_t* p = &body.picture.rgb[(static_cast<std::size_t>(v * 256) * 256 +
                                                   static_cast<std::size_t>(u * 256)) *
                                                  3];
        const auto Is = [&](const std::uint8_t rgb[3]) {
            return p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2];
        };
        // Which box, by where it stands: the body below 1.2, the hair above 1.5.
        const int box = y < 1.21 ? 0 : y > 1.49 ? 1 : 2;
        const std::uint8_t GREEN[3] = {0, 255, 0};
        const bool right = box == 0   ? Is(RED) || Is(BLUE)
                           : box == 1 ? Is(GREEN)
                                      : Is(YELLOW) || Is(CYAN);
        EXPECT_TRUE(right) << "box " << box << " shows " << int(p[0]) << "," << int(p[1]) << ","
                           << int(p[2]);
        ++seen[box];
    }
    EXPECT_EQ(seen[0], 12);
    EXPECT_EQ(seen[1], 12);
    EXPECT_EQ(seen[2], 12);
    fs::remove_all(work);
}

// The bytes of every file in a folder, by name.
std::vector<std::pair<std::string, std::string>> FolderBytes(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.emplace_back(entry.path().filename().string(), ReadAll(entry.path()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(SceneConvert, ARefusalIsOneLineThatNamesTheFileAndLeavesTheFolderAsItWas) {
    const fs::path work = Temp("refusals");
    fs::create_directories(work);
    // A folder with a figure in it already.
    const fs::path six = work / "six";
    fs::create_directories(six);
    for (const char* name : {"pop_body.x", "pop_hair.x", "pop_face.x", "pop_body.bmp",
                             "pop_hair.bmp", "pop_face.bmp"}) {
        fs::copy_file(fs::path(SCENE_BIN_DIR) / name, six / name);
    }
    const auto before = FolderBytes(six);

    // A picture that is no picture.
    ASSERT_TRUE(WriteGltf((work / "badpicture.gltf").string(), BoxFigure()));
    std::ofstream(work / "badpicture_0.png", std::ios::binary) << "not a PNG at all";
    // A model cut short.
    ASSERT_EQ(Convert(std::string(SCENE_BIN_DIR) + " " + Quoted(work / "whole.glb")).exitCode, 0);
    const std::string glb = ReadAll(work / "whole.glb");
    std::ofstream(work / "cut.glb", std::ios::binary) << glb.substr(0, glb.size() / 2);
    // A buffer that is a FIFO: refused at once, not waited on.
    ASSERT_TRUE(WriteGltf((work / "fifo.gltf").string(), BoxFigure()));
    fs::remove(work / "fifo.bin");
    ASSERT_EQ(::mkfifo((work / "fifo.bin").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((work / "pipe.obj").c_str(), 0600), 0);
    fs::create_directories(work / "folder.obj");

    struct Case {
        std::string model;
        std::string named;  // the file the line names
        std::string reason; // words of the reason
    };
    const Case cases[] = {
        {"cut.glb", "cut.glb", "cannot be read as a model"},
        {"fifo.gltf", "fifo.bin", "FIFO"},
        {"pipe.obj", "pipe.obj", "FIFO"},
        {"folder.obj", "folder.obj", "directory"},
        {"missing.gltf", "missing.gltf", "no such file"},
    };
    for (const Case& c : cases) {
        const ToolRun run = Convert(Quoted(work / c.model) + " " + Quoted(six));
        EXPECT_EQ(run.exitCode, 1) << c.model;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1)
            << c.model << ": " << run.err;
        EXPECT_EQ(run.err.rfind("scene-convert: ", 0), 0u) << run.err;
        EXPECT_TRUE(Has(run.err, (work / c.named).string())) << c.model << ": " << run.err;
        EXPECT_TRUE(Has(run.err, c.reason)) << c.model << ": " << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_EQ(FolderBytes(six), before) << c.model;
    }
    // A picture that is no picture costs the part its picture, not the model.
    const ToolRun bad = Convert(Quoted(work / "badpicture.gltf") + " " + Quoted(work / "bad"));
    EXPECT_EQ(bad.exitCode, 0) << bad.err;
    EXPECT_TRUE(
        Has(bad.out, (work / "badpicture_0.png").string() + ": not a picture the decoder reads"))
        << bad.out;
    EXPECT_TRUE(Has(bad.out, "the material's colour is used instead")) << bad.out;
    // Refused into a folder that is not there: it is not made.
    EXPECT_EQ(Convert(Quoted(work / "cut.glb") + " " + Quoted(work / "new")).exitCode, 1);
    EXPECT_FALSE(fs::exists(work / "new"));
    fs::remove_all(work);
}

// All six or none: a target that cannot be replaced is found before the first rename, and
// the temporary files of a run that was killed go at the next.
TEST(SceneConvert, AFolderIsReplacedWholeOrNotAtAllAndKilledRunsLeaveNothingBehind) {
    const fs::path work = Temp("whole_or_none");
    const fs::path six = work / "six";
    fs::create_directories(six);
    for (const char* name : {"pop_body.x", "pop_hair.x", "pop_body.bmp", "pop_hair.bmp"}) {
        fs::copy_file(fs::path(SCENE_BIN_DIR) / name, six / name);
    }
    ASSERT_TRUE(WriteGltf((work / "figure.gltf").string(), BoxFigure()));
    const auto before = FolderBytes(six);
    fs::create_directories(six / "pop_face.bmp");
    const ToolRun refused = Convert(Quoted(work / "figure.gltf") + " " + Quoted(six));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(Has(refused.err, (six / "pop_face.bmp").string() + ": cannot be replaced: it is "))
        << refused.err;
    EXPECT_FALSE(Has(refused.err, "scene-convert-")) << refused.err;
    EXPECT_TRUE(fs::is_directory(six / "pop_face.bmp"));
    fs::remove(six / "pop_face.bmp");
    EXPECT_EQ(FolderBytes(six), before);

    // A killed run's files (its number runs no more) go; a running one's stay.
    const std::string live = ".scene-convert-" + std::to_string(::getpid());
    std::ofstream(six / "pop_body.x.scene-convert-4000000000") << "half";
    std::ofstream(six / ("pop_face.bmp" + live)) << "being written";
    const ToolRun run = Convert(Quoted(work / "figure.gltf") + " " + Quoted(six));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(six / "pop_body.x.scene-convert-4000000000"));
    EXPECT_TRUE(fs::exists(six / ("pop_face.bmp" + live)));
    fs::remove_all(work);
}

TEST(SceneConvert, UsageErrorsAreTold) {
    for (const char* arguments :
         {"", "only-one", "a b c", "--max-vertices 2 a b", "--max-vertices 70000 a b",
          "--max-vertices x a b", "--body", "--frobnicate a b", "--up w a b", "--up",
          "--up +yz a b", "--turn x a b", "--turn 400 a b", "--turn nan a b", "--turn",
          "--fit --keep-size a b"}) {
        const ToolRun run = Convert(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_TRUE(Has(run.err, "usage: scene-convert")) << arguments << run.err;
    }
    // Reading options with a folder to write out from.
    EXPECT_EQ(Convert("--fit " + std::string(SCENE_BIN_DIR) + " x.glb").exitCode, 2);
}

} // namespace
