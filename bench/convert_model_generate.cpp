// Writes the model that the conversion benchmark converts: a glTF (.gltf and its .bin) of
// one node "body", a rippled sphere of 1,000,000 triangles with normals and texture
// coordinates, about as a scanned or sculpted figure comes out of a modelling program;
// or of another number of triangles, or as an OBJ (model.obj) for the growth benchmark.
//   convert_model_generate DIR [TRIANGLES [gltf|obj]]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: convert_model_generate DIR [TRIANGLES [gltf|obj]]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const long wanted = argc > 2 ? std::atol(argv[2]) : 1000000;
    const bool obj = argc > 3 && std::string(argv[3]) == "obj";
    if (wanted < 8) {
        std::fprintf(stderr, "convert_model_generate: at least 8 triangles\n");
        return 2;
    }
    // rows x columns quads, two triangles each, twice as many columns as rows: 500 x 1000
    // gives 1,000,000.
    const int rows = static_cast<int>(std::lround(std::sqrt(wanted / 4.0)));
    const int columns = 2 * rows;
    std::vector<float> positions, normals, uvs;
    std::vector<std::uint32_t> indices;
    const double pi = 3.14159265358979323846;
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c <= columns; ++c) {
            const double theta = pi * r / rows, phi = 2.0 * pi * c / columns;
            const double radius = 0.8 + 0.02 * std::sin(12.0 * phi) * std::sin(9.0 * theta);
            const double nx = std::sin(theta) * std::cos(phi), ny = std::cos(theta),
                         nz = std::sin(theta) * std::sin(phi);
            positions.insert(positions.end(), {static_cast<float>(radius * nx * 0.5),
                                               static_cast<float>(0.85 + radius * ny),
                                               static_cast<float>(radius * nz * 0.4)});
            normals.insert(normals.end(), {static_cast<float>(nx), static_cast<float>(ny),
                                           static_cast<float>(nz)});
            uvs.insert(uvs.end(), {static_cast<float>(c) / columns, static_cast<float>(r) / rows});
        }
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const std::uint32_t a = r * (columns + 1) + c, b = a + 1, d = a + columns + 1,
                                e = d + 1;
            indices.insert(indices.end(), {a, d, e, a, e, b});
        }
    }
    if (obj) {
        // Positions and faces alone, as the smallest OBJ has them: the tool makes the normals.
        std::FILE* out = std::fopen((folder + "/model.obj").c_str(), "w");
        if (out == nullptr) {
            return 1;
        }
        std::fprintf(out, "o body\n");
        for (std::size_t v = 0; v < positions.size(); v += 3) {
            std::fprintf(out, "v %.5g %.5g %.5g\n", positions[v], positions[v + 1],
                         positions[v + 2]);
        }
        for (std::size_t f = 0; f < indices.size(); f += 3) {
            std::fprintf(out, "f %u %u %u\n", indices[f] + 1, indices[f + 1] + 1,
                         indices[f + 2] + 1);
        }
        const bool written = std::ferror(out) == 0;
        const bool closed = std::fclose(out) == 0;
        std::printf("%zu vertices, %zu triangles\n", positions.size() / 3, indices.size() / 3);
        return written && closed ? 0 : 1;
    }
    std::ofstream bin(folder + "/model.bin", std::ios::binary);
    const auto write = [&](const void* data, std::size_t size) {
        bin.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    };
    const std::size_t p = positions.size() * 4, n = normals.size() * 4, t = uvs.size() * 4,
                      i = indices.size() * 4;
    write(positions.data(), p);
    write(normals.data(), n);
    write(uvs.data(), t);
    write(indices.data(), i);
    const std::size_t vertices = positions.size() / 3;
    std::ofstream json(folder + "/model.gltf");
    json << "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
         << "\"nodes\":[{\"name\":\"body\",\"mesh\":0}],"
         << "\"meshes\":[{\"name\":\"body\",\"primitives\":[{\"attributes\":{\"POSITION\":0,"
            "\"NORMAL\":1,"
         << "\"TEXCOORD_0\":2},\"indices\":3,\"material\":0}]}],"
         << "\"materials\":[{\"name\":\"body\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.8,"
            "0.3,0.2,1]}}],"
         << "\"accessors\":["
         << "{\"bufferView\":0,\"componentType\":5126,\"count\":" << vertices
         << ",\"type\":\"VEC3\",\"min\":[-0.5,0,-0.4],\"max\":[0.5,1.7,0.4]},"
         << "{\"bufferView\":1,\"componentType\":5126,\"count\":" << vertices
         << ",\"type\":\"VEC3\"},"
         << "{\"bufferView\":2,\"componentType\":5126,\"count\":" << vertices
         << ",\"type\":\"VEC2\"},"
         << "{\"bufferView\":3,\"componentType\":5125,\"count\":" << indices.size()
         << ",\"type\":\"SCALAR\"}],"
         << "\"bufferViews\":["
         << "{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" << p << "},"
         << "{\"buffer\":0,\"byteOffset\":" << p << ",\"byteLength\":" << n << "},"
         << "{\"buffer\":0,\"byteOffset\":" << p + n << ",\"byteLength\":" << t << "},"
         << "{\"buffer\":0,\"byteOffset\":" << p + n + t << ",\"byteLength\":" << i << "}],"
         << "\"buffers\":[{\"uri\":\"model.bin\",\"byteLength\":" << p + n + t + i << "}]}";
    std::printf("%zu vertices, %zu triangles\n", vertices, indices.size() / 3);
    return bin.good() && json.good() ? 0 : 1;
}
