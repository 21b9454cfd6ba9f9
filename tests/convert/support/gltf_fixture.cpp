// Writing small glTF 2.0 models for the conversion tests, by hand: the JSON, one binary
// buffer and the PNG pictures, all beside each other.
#include "tests/convert/support/gltf_fixture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tools/common/png_io.h"

namespace {

std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

void Append(std::string& buffer, const void* data, std::size_t size) {
    buffer.append(static_cast<const char*>(data), size);
    while (buffer.size() % 4 != 0) {
        buffer.push_back('\0');
    }
}

} // namespace

bool WriteGltf(const std::string& path, const std::vector<FixtureMesh>& meshes) {
    const std::filesystem::path target(path);
    const std::string stem = target.stem().string();
    const std::filesystem::path folder = target.parent_path();
    std::string buffer;
    std::string views, accessors, meshJson, nodes, materials, images, textures;
    int view = 0, image = 0;
    auto addView = [&](const void* data, std::size_t size, int target) {
        const std::size_t offset = buffer.size();
        Append(buffer, data, size);
        views += std::string(view ? "," : "") +
                 "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                 ",\"byteLength\":" + std::to_string(size) +
                 ",\"target\":" + std::to_string(target) + "}";
        return view++;
    };
    int accessor = 0;
    auto addAccessor = [&](int bufferView, int componentType, std::size_t count, const char* type,
                           const std::string& extra) {
        accessors +=
            std::string(accessor ? "," : "") + "{\"bufferView\":" + std::to_string(bufferView) +
            ",\"componentType\":" + std::to_string(componentType) +
            ",\"count\":" + std::to_string(count) + ",\"type\":\"" + type + "\"" + extra + "}";
        return accessor++;
    };
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        const FixtureMesh& mesh = meshes[m];
        const std::size_t count = mesh.positions.size() / 3;
        float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
        for (std::size_t i = 0; i < count; ++i) {
            for (int a = 0; a < 3; ++a) {
                low[a] = std::min(low[a], mesh.positions[i * 3 + a]);
                high[a] = std::max(high[a], mesh.positions[i * 3 + a]);
            }
        }
        const std::string bounds = ",\"min\":[" + Number(low[0]) + "," + Number(low[1]) + "," +
                                   Number(low[2]) + "],\"max\":[" + Number(high[0]) + "," +
                                   Number(high[1]) + "," + Number(high[2]) + "]";
        std::string attributes =
            "\"POSITION\":" + std::to_string(addAccessor(
                                  addView(mesh.positions.data(), mesh.positions.size() * 4, 34962),
                                  5126, count, "VEC3", bounds));
        if (!mesh.normals.empty()) {
            attributes +=
                ",\"NORMAL\":" + std::to_string(addAccessor(
                                     addView(mesh.normals.data(), mesh.normals.size() * 4, 34962),
                                     5126, count, "VEC3", ""));
        }
        if (!mesh.uvs.empty()) {
            attributes +=
                ",\"TEXCOORD_0\":" +
                std::to_string(addAccessor(addView(mesh.uvs.data(), mesh.uvs.size() * 4, 34962),
                                           5126, count, "VEC2", ""));
        }
        const int indices =
            addAccessor(addView(mesh.indices.data(), mesh.indices.size() * 4, 34963), 5125,
                        mesh.indices.size(), "SCALAR", "");
        meshJson += std::string(m ? "," : "") + "{\"name\":\"" + mesh.meshName +
                    "\",\"primitives\":[{" + "\"attributes\":{" + attributes +
                    "},\"indices\":" + std::to_string(indices) +
                    ",\"material\":" + std::to_string(m) + "}]}";
        std::string pbr = "\"baseColorFactor\":[" + Number(mesh.colour[0]) + "," +
                          Number(mesh.colour[1]) + "," + Number(mesh.colour[2]) + "," +
                          Number(mesh.colour[3]) + "]";
        if (mesh.picture.width > 0) {
            const std::string file = stem + "_" + std::to_string(m) + ".png";
            if (!WritePng((folder / file).string(), mesh.picture.width, mesh.picture.height,
                          mesh.picture.rgba.data())) {
                return false;
            }
            images += std::string(image ? "," : "") + "{\"uri\":\"" + file + "\"}";
            textures +=
                std::string(image ? "," : "") + "{\"source\":" + std::to_string(image) + "}";
            pbr += ",\"baseColorTexture\":{\"index\":" + std::to_string(image) + "}";
            ++image;
        }
        materials += std::string(m ? "," : "") + "{\"name\":\"" + mesh.materialName +
                     "\",\"pbrMetallicRoughness\":{" + pbr + ",\"metallicFactor\":0}}";
        nodes += std::string(m ? "," : "") + "{\"name\":\"" + mesh.nodeName +
                 "\",\"mesh\":" + std::to_string(m) + ",\"translation\":[" +
                 Number(mesh.translation[0]) + "," + Number(mesh.translation[1]) + "," +
                 Number(mesh.translation[2]) + "]}";
    }
    std::string nodeList;
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        nodeList += std::string(m ? "," : "") + std::to_string(m);
    }
    const std::string binName = stem + ".bin";
    std::string json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" +
                       nodeList + "]}],\"nodes\":[" + nodes + "],\"meshes\":[" + meshJson +
                       "],\"materials\":[" + materials + "],\"accessors\":[" + accessors +
                       "],\"bufferViews\":[" + views + "],\"buffers\":[{\"uri\":\"" + binName +
                       "\",\"byteLength\":" + std::to_string(buffer.size()) + "}]";
    if (image > 0) {
        json += ",\"images\":[" + images + "],\"textures\":[" + textures + "]";
    }
    json += "}";
    std::ofstream bin(folder / binName, std::ios::binary);
    bin << buffer;
    std::ofstream out(path, std::ios::binary);
    out << json;
    return bin.good() && out.good();
}

FixturePicture TwoBandPicture(int width, int height, const std::uint8_t top[3],
                              const std::uint8_t bottom[3]) {
    FixturePicture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* colour = y < height / 2 ? top : bottom;
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &picture.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            std::memcpy(p, colour, 3);
            p[3] = 255;
        }
    }
    return picture;
}

FixtureMesh BoxMesh(const std::string& name, const float low[3], const float high[3]) {
    FixtureMesh mesh;
    mesh.nodeName = name;
    mesh.meshName = name + "_mesh";
    mesh.materialName = name + "_material";
    // Each side: its normal axis and sign, then the axes that run right and up on it.
    struct Side {
        int axis;
        float sign;
        int right, up;
    };
    const Side sides[6] = {{2, 1, 0, 1},  {2, -1, 0, 1}, {0, 1, 2, 1},
                           {0, -1, 2, 1}, {1, 1, 0, 2},  {1, -1, 0, 2}};
    for (const Side& side : sides) {
        const std::uint32_t first = static_cast<std::uint32_t>(mesh.positions.size() / 3);
        const float corners[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}}; // (right, up) of each corner
        for (const auto& corner : corners) {
            float p[3];
            p[side.axis] = side.sign > 0 ? high[side.axis] : low[side.axis];
            p[side.right] = corner[0] > 0 ? high[side.right] : low[side.right];
            p[side.up] = corner[1] > 0 ? high[side.up] : low[side.up];
            mesh.positions.insert(mesh.positions.end(), p, p + 3);
            float n[3] = {0, 0, 0};
            n[side.axis] = side.sign;
            mesh.normals.insert(mesh.normals.end(), n, n + 3);
            mesh.uvs.push_back(corner[0]);
            mesh.uvs.push_back(1.0f - corner[1]); // v = 0 at the top edge
        }
        const std::uint32_t quad[6] = {first, first + 3, first + 2, first, first + 2, first + 1};
        mesh.indices.insert(mesh.indices.end(), quad, quad + 6);
    }
    return mesh;
}
