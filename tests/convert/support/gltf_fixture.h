// Small glTF models written by the conversion tests: named nodes, each with one mesh of
// its own, a colour or a PNG picture beside the model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FixturePicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba; // row 0 at the top
};

struct FixtureMesh {
    std::string nodeName;
    std::string meshName;
    std::string materialName;
    std::vector<float> positions;       // 3 a vertex
    std::vector<float> normals;         // 3 a vertex, or none
    std::vector<float> uvs;             // 2 a vertex (v from the top, as glTF has it), or none
    std::vector<std::uint32_t> indices; // 3 a triangle
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    FixturePicture picture; // none when width is 0
    float translation[3] = {0.0f, 0.0f, 0.0f};
};

// Writes path (.gltf) with its buffer and pictures beside it; false when it cannot.
bool WriteGltf(const std::string& path, const std::vector<FixtureMesh>& meshes);

// A picture of width x height filled by rows: the top half one colour, the bottom another.
FixturePicture TwoBandPicture(int width, int height, const std::uint8_t top[3],
                              const std::uint8_t bottom[3]);

// A box between low and high, 24 vertices with face normals and texture coordinates that
// put the whole picture on each side, upright (v = 0 at the top edge).
FixtureMesh BoxMesh(const std::string& name, const float low[3], const float high[3]);
