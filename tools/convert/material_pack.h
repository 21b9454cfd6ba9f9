// Several materials, one picture: each material of a part gets a place in the part's one
// picture (its own picture in a cell, its colour in a small square), and the texture
// coordinates are moved into those places.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/convert/figure_data.h"

// What a material looks like: its picture when it has one that could be had, else its
// colour (8-bit, as the eye sees it).
struct MaterialLook {
    std::string name;
    bool hasPicture = false;
    FigurePicture picture;
    std::uint8_t rgb[3] = {200, 200, 200};
};

// Packs the looks of the materials that vertexMaterial names into one picture of
// size x size (a part of one material with a picture keeps it, and its coordinates). Triangles
// whose coordinates repeat their picture (outside 0 to 1) are baked: each gets the colour its
// picture shows at its middle, as a colour of its own. Vertices are added for baked triangles.
// coverage gets one line on how much of the part (by area) each material covers.
FigurePicture PackMaterials(std::vector<FigureVertex>& vertices,
                            std::vector<std::uint32_t>& triangles,
                            std::vector<std::uint32_t>& vertexMaterial,
                            const std::map<unsigned, MaterialLook>& looks, int size,
                            std::string& coverage);
