// The figure's facts in one place: its three parts, each with its slot of the mesh
// table, its mesh file, its picture file and the size of the texture made of that
// picture (FIGURE_PARTS), and what the files hold. The build writes them from
// figure/figure.json (figure/figure_facts.h); the program, the tools, the benchmarks,
// the asset generator and the tests take them from here.
#pragma once

#include "figure/figure_facts.h"
#include "mesh/mesh_table.h"

// The six files of a figure: the three meshes, then the three pictures.
constexpr int FIGURE_FILE_COUNT = 6;
constexpr const char* FIGURE_FILES[FIGURE_FILE_COUNT] = {
    FIGURE_PARTS[0].meshFile,    FIGURE_PARTS[1].meshFile,    FIGURE_PARTS[2].meshFile,
    FIGURE_PARTS[0].pictureFile, FIGURE_PARTS[1].pictureFile, FIGURE_PARTS[2].pictureFile,
};

// The part of a slot (SLOT_BODY to SLOT_FACE).
constexpr const FigurePart& FigurePartOf(int slot) {
    return FIGURE_PARTS[slot - SLOT_BODY];
}
