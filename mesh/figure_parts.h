// The figure's facts in one place: its three parts, each with its slot of the mesh
// table, its mesh file, its picture file and the size of the texture made of that
// picture. The program, the tools, the benchmarks, the asset generator and the tests
// take them from here; the build reads the file names out of this table for the web
// page and the packages (cmake/figure_parts.cmake), so keep one part a row.
#pragma once

#include "mesh/mesh_table.h"

struct FigurePart {
    int slot;                // of meshTable and textureIds
    const char* name;        // the part in a figure maker's words
    const char* meshFile;    // in the asset folder
    const char* pictureFile; // in the asset folder
    int pictureSize;         // the texture's width and height, in pixels
};

// In the order of loading.
constexpr FigurePart FIGURE_PARTS[3] = {
    {SLOT_BODY, "body", "pop_body.x", "pop_body.bmp", 256},
    {SLOT_HAIR, "hair", "pop_hair.x", "pop_hair.bmp", 128},
    {SLOT_FACE, "face", "pop_face.x", "pop_face.bmp", 128},
};

// The six files of a figure: the three meshes, then the three pictures.
constexpr int FIGURE_FILE_COUNT = 6;
constexpr const char* FIGURE_FILES[FIGURE_FILE_COUNT] = {
    FIGURE_PARTS[0].meshFile,    FIGURE_PARTS[1].meshFile,    FIGURE_PARTS[2].meshFile,
    FIGURE_PARTS[0].pictureFile, FIGURE_PARTS[1].pictureFile, FIGURE_PARTS[2].pictureFile,
};

// The one image buffer the pictures are read into: as large as the largest texture.
constexpr int FIGURE_PICTURE_BUFFER_SIZE = 256;

// The part of a slot (SLOT_BODY to SLOT_FACE).
constexpr const FigurePart& FigurePartOf(int slot) {
    return FIGURE_PARTS[slot - SLOT_BODY];
}
