// A figure out to a model that other programs open: glTF (.glb, .gltf) or OBJ, through
// Open Asset Import's exporters.
#pragma once

#include <string>

#include "tools/convert/figure_data.h"

// True for the file names that ExportFigure writes: .glb, .gltf and .obj (any case).
bool IsExportName(const std::string& path);

// Writes the figure as a model: three nodes "body", "hair" and "face", each with its
// mesh and a material carrying its picture as PNG, inside the model (.glb, .gltf) or
// beside it (.obj). The files are made in a folder of their own beside the model and
// renamed into place once all are made. False with error set when it cannot be written.
bool ExportFigure(const FigureData& figure, const std::string& path, std::string& error);
