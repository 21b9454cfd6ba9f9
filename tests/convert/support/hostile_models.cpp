// The hostile models, as text and bytes written here rather than kept as files: each is
// a few lines from its size.
#include "tests/convert/support/hostile_models.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const COLLADA_HEAD =
    "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
    "version=\"1.4.1\">\n";
const char* const COLLADA_SCENE =
    "<scene><instance_visual_scene url=\"#scene\"/></scene>\n</COLLADA>\n";

std::string Base64(const std::string& bytes) {
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        }
        if (i + 2 < bytes.size()) {
            group |= static_cast<std::uint8_t>(bytes[i + 2]);
        }
        out += digits[(group >> 18) & 63];
        out += digits[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[group & 63] : '=';
    }
    return out;
}

void Put32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

void PutBig32(std::string& out, std::uint32_t value) {
    for (int i = 3; i >= 0; --i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// The JSON of one triangle's mesh, named NAME, at the chain's end or in GltfTriangle.
const char* const TRIANGLE_PARTS =
    "\"meshes\":[{\"name\":\"NAME\",\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],"
    "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\","
    "\"min\":[0,0,0],\"max\":[1,1.7,0]}],"
    "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],";

// text as the inside of a JSON string.
std::string JsonText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::string MeshNamed(const std::string& name) {
    std::string parts = TRIANGLE_PARTS;
    return parts.replace(parts.find("NAME"), 4, name);
}

} // namespace

std::string TriangleBuffer() {
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1.7f, 0};
    return std::string(reinterpret_cast<const char*>(positions), sizeof positions);
}

std::string ColladaChain(std::size_t levels) {
    std::string out = COLLADA_HEAD;
    out += "<library_visual_scenes><visual_scene id=\"scene\">\n";
    for (std::size_t i = 0; i < levels; ++i) {
        out += "<node id=\"n" + std::to_string(i) + "\">";
    }
    for (std::size_t i = 0; i < levels; ++i) {
        out += "</node>";
    }
    out += "\n</visual_scene></library_visual_scenes>\n";
    return out + COLLADA_SCENE;
}

std::string ColladaInstanceChain(std::size_t levels) {
    std::string out = COLLADA_HEAD;
    out += "<library_nodes>\n";
    for (std::size_t i = 1; i < levels; ++i) {
        out += "<node id=\"n" + std::to_string(i) + "\">";
        if (i + 1 < levels) {
            out += "<instance_node url=\"#n" + std::to_string(i + 1) + "\"/>";
        }
        out += "</node>\n";
    }
    out += "</library_nodes>\n<library_visual_scenes><visual_scene id=\"scene\">\n"
           "<node id=\"n0\"><instance_node url=\"#n1\"/></node>\n"
           "</visual_scene></library_visual_scenes>\n";
    return out + COLLADA_SCENE;
}

std::string FbxTextChain(std::size_t levels) {
    std::string out = "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n"
                      "\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\nObjects:  {\n";
    for (std::size_t i = 1; i <= levels; ++i) {
        out += "\tModel: " + std::to_string(1000 + i) + ", \"Model::n" + std::to_string(i) +
               "\", \"Null\" {\n\t\tVersion: 232\n\t}\n";
    }
    out += "}\nConnections:  {\n";
    for (std::size_t i = 1; i <= levels; ++i) {
        out += "\tC: \"OO\"," + std::to_string(1000 + i) + "," +
               std::to_string(i == 1 ? 0 : 1000 + i - 1) + "\n";
    }
    return out + "}\n";
}

std::string GltfChain(std::size_t levels, bool bodyAtTheEnd) {
    std::string out = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
                      "\"nodes\":[";
    for (std::size_t i = 0; i < levels; ++i) {
        out += i ? "," : "";
        out += "{\"name\":\"n" + std::to_string(i) + "\"";
        if (i + 1 < levels) {
            out += ",\"children\":[" + std::to_string(i + 1) + "]";
        } else if (bodyAtTheEnd) {
            out += ",\"mesh\":0";
        }
        out += "}";
    }
    out += "]";
    if (bodyAtTheEnd) {
        out += std::string(",") + MeshNamed("body");
        out += "\"buffers\":[{\"byteLength\":36,\"uri\":\"data:application/octet-stream;base64," +
               Base64(TriangleBuffer()) + "\"}]";
    }
    return out + "}";
}

std::string GltfTriangle(const std::string& nodeName, const std::string& bufferUri,
                         const std::string& pictureUri) {
    const std::string name = JsonText(nodeName);
    std::string out = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
                      "\"nodes\":[{\"name\":\"" +
                      name + "\",\"mesh\":0}],";
    out += MeshNamed(name);
    if (!pictureUri.empty()) {
        // The mesh's primitive takes material 0, which names the picture.
        out.replace(out.find("{\"POSITION\":0}}"), 15, "{\"POSITION\":0},\"material\":0}");
        out += "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}}}],"
               "\"textures\":[{\"source\":0}],\"images\":[{\"uri\":\"" +
               pictureUri + "\"}],";
    }
    const std::string uri = bufferUri.empty()
                                ? "data:application/octet-stream;base64," + Base64(TriangleBuffer())
                                : bufferUri;
    return out + "\"buffers\":[{\"byteLength\":36,\"uri\":\"" + uri + "\"}]}";
}

std::string GltfTriangles(const std::vector<std::string>& names) {
    std::string nodes, roots, meshes;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string name = JsonText(names[i]), index = std::to_string(i);
        nodes += (i ? "," : "") + std::string("{\"name\":\"") + name + "\",\"mesh\":" + index + "}";
        roots += (i ? "," : "") + index;
        meshes += (i ? "," : "") + std::string("{\"name\":\"") + name +
                  "\",\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}";
    }
    std::string parts = MeshNamed("");
    parts.replace(0, parts.find("\"accessors\""), "\"meshes\":[" + meshes + "],");
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" + roots +
           "]}],\"nodes\":[" + nodes + "]," + parts +
           "\"buffers\":[{\"byteLength\":36,\"uri\":\"data:application/octet-stream;base64," +
           Base64(TriangleBuffer()) + "\"}]}";
}

std::string FlatShadedObj(std::size_t triangles) {
    std::string out = "o body\n";
    const std::size_t side = static_cast<std::size_t>(std::ceil(std::sqrt(triangles / 2.0))) + 1;
    const auto height = [](std::size_t x, std::size_t z) {
        return 0.01 * std::sin(x * 1.3) * std::cos(z * 0.7) + 0.003 * ((x * 7 + z * 13) % 5);
    };
    char line[160];
    for (std::size_t z = 0; z <= side; ++z) {
        for (std::size_t x = 0; x <= side; ++x) {
            std::snprintf(line, sizeof line, "v %.5f %.5f %.5f\n", x * 0.01,
                          1.0 + z * 0.01 + height(x, z), height(z, x));
            out += line;
        }
    }
    std::size_t made = 0;
    for (std::size_t z = 0; z < side && made < triangles; ++z) {
        for (std::size_t x = 0; x < side && made < triangles; ++x) {
            const std::size_t a = z * (side + 1) + x + 1, b = a + 1, c = a + side + 1, d = c + 1;
            const std::size_t corners[2][3] = {{a, b, d}, {a, d, c}};
            for (int t = 0; t < 2 && made < triangles; ++t, ++made) {
                // A normal of its own: a direction no other triangle has.
                const double angle = 0.001 * static_cast<double>(made);
                std::snprintf(line, sizeof line, "vn %.6f %.6f 1\nf %zu//%zu %zu//%zu %zu//%zu\n",
                              std::cos(angle), std::sin(angle), corners[t][0], made + 1,
                              corners[t][1], made + 1, corners[t][2], made + 1);
                out += line;
            }
        }
    }
    return out;
}

std::string LooseTrianglesObj(std::size_t triangles) {
    std::string out = "o body\n";
    for (std::size_t t = 0; t < triangles; ++t) {
        out += "v " + std::to_string(t * 2) + " 0 0\nv " + std::to_string(t * 2 + 1) + " 0 0\nv " +
               std::to_string(t * 2) + " 1 0\n";
    }
    for (std::size_t t = 0; t < triangles; ++t) {
        out += "f " + std::to_string(t * 3 + 1) + " " + std::to_string(t * 3 + 2) + " " +
               std::to_string(t * 3 + 3) + "\n";
    }
    return out;
}

std::string StripObj(std::size_t vertices) {
    std::string out = "o body\n";
    char line[96];
    for (std::size_t i = 0; i < vertices; ++i) {
        std::snprintf(line, sizeof line, "v %.4f %d 0\n", (i / 2) * 0.001, static_cast<int>(i % 2));
        out += line;
    }
    for (std::size_t i = 0; i + 2 < vertices; ++i) {
        const std::size_t a = i + 1, b = i + 2, c = i + 3;
        std::snprintf(line, sizeof line, "f %zu %zu %zu\n", a, i % 2 ? c : b, i % 2 ? b : c);
        out += line;
    }
    return out;
}

std::string GridObj(std::size_t side, bool planar) {
    std::string out = "o body\n";
    char line[96];
    // The plane is the one across the direction along which Open Asset Import's spatial
    // sort orders vertices: all of them at one distance, which it cannot tell apart.
    const double normal[3] = {0.8523, 0.0004, 0.5227};
    const double length =
        std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    const double n[3] = {normal[0] / length, normal[1] / length, normal[2] / length};
    // Two directions in that plane.
    double u[3] = {n[2], 0.0, -n[0]};
    const double ul = std::sqrt(u[0] * u[0] + u[2] * u[2]);
    u[0] /= ul, u[2] /= ul;
    const double w[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2],
                         n[0] * u[1] - n[1] * u[0]};
    for (std::size_t z = 0; z < side; ++z) {
        for (std::size_t x = 0; x < side; ++x) {
            const double a = x * 0.01, b = z * 0.01;
            const double out_of_plane =
                planar ? 0.0 : 0.05 * std::sin(x * 0.37) * std::cos(z * 0.23);
            double p[3];
            for (int i = 0; i < 3; ++i) {
                p[i] = a * u[i] + b * w[i] + out_of_plane * n[i];
            }
            std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", p[0], p[1], p[2]);
            out += line;
        }
    }
    for (std::size_t z = 0; z + 1 < side; ++z) {
        for (std::size_t x = 0; x + 1 < side; ++x) {
            const std::size_t a = z * side + x + 1, b = a + 1, c = a + side, d = c + 1;
            std::snprintf(line, sizeof line, "f %zu %zu %zu\nf %zu %zu %zu\n", a, c, d, a, d, b);
            out += line;
        }
    }
    return out;
}

std::string LyingGlb() {
    std::string json = "{\"asset\":{\"version\":\"2.0\"}}";
    std::string out = "glTF";
    Put32(out, 2);
    Put32(out, 236);
    Put32(out, 0xFFFFFFF0u);
    Put32(out, 0x4E4F534Au); // "JSON"
    out += json;
    out.resize(236, ' ');
    return out;
}

std::string PngDeclaring(std::uint32_t width, std::uint32_t height) {
    // The signature and a header chunk (its CRC left wrong: a decoder that checks it
    // refuses the picture as well, which is as good).
    std::string out = "\x89PNG\r\n\x1a\n";
    PutBig32(out, 13);
    out += "IHDR";
    PutBig32(out, width);
    PutBig32(out, height);
    out += std::string("\x08\x02\x00\x00\x00", 5);
    PutBig32(out, 0);
    // An image data chunk of a few bytes, and the end.
    PutBig32(out, 2);
    out += "IDAT";
    out += std::string("\x78\x9c", 2);
    PutBig32(out, 0);
    PutBig32(out, 0);
    out += "IEND";
    PutBig32(out, 0xAE426082u);
    return out;
}

std::string JpegDeclaring(std::uint16_t width, std::uint16_t height) {
    // A baseline JPEG of one grey component: a quantisation table, the frame, the
    // smallest Huffman tables (one code each, for DC difference 0 and end of block), the
    // scan with the data of a single 16 x 16 picture's four blocks, and the end.
    std::string out("\xFF\xD8", 2);
    out += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    out += std::string("\xFF\xC0\x00\x0B\x08", 5);
    out += static_cast<char>(height >> 8);
    out += static_cast<char>(height & 0xFF);
    out += static_cast<char>(width >> 8);
    out += static_cast<char>(width & 0xFF);
    out += std::string("\x01\x01\x11\x00", 4);
    // DC table 0: one code of length 1 for category 0; AC table 0: one code of length 1
    // for end of block.
    out += std::string("\xFF\xC4\x00\x14\x00", 5) + std::string("\x01", 1) + std::string(15, '\0') +
           std::string("\x00", 1);
    out += std::string("\xFF\xC4\x00\x14\x10", 5) + std::string("\x01", 1) + std::string(15, '\0') +
           std::string("\x00", 1);
    out += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    // Four blocks of two zero bits each: one byte, padded with ones.
    out += std::string("\x00\xFF\x00", 3);
    out += std::string("\xFF\xD9", 2);
    return out;
}
