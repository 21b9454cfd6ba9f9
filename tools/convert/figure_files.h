// The six files of a figure: made from a FigureData in memory and written into a folder whole
// or not at all, and read back from a folder through the program's own readers.
#pragma once

#include <string>

#include "tools/convert/figure_data.h"

// The shortest decimal text that reads back, through the program's number conversion,
// as exactly this float (a negative zero is written as 0).
std::string FloatText(float value);

// The "#vert/#norm/#uv/#tri" text of one part.
std::string MeshFileText(const PartData& part, const std::string& title);

// A 24-bit BMP of the picture.
std::string PictureFileBytes(const FigurePicture& picture);

// Writes the six files into folder, which is made when missing. Every file's bytes are
// made first; all six are then written beside their final names and renamed over them,
// so that a watching preview sees only whole files. False with error set when the folder
// cannot be made or a file cannot be written (then none is replaced) or renamed.
bool WriteFigureFolder(const std::string& folder, const FigureData& figure, std::string& error);

// Reads the six files of folder as the program reads them (mesh reader, BMP reader),
// each picture at the size start-up gives it. False with error set when a mesh or a
// picture cannot be read.
bool ReadFigureFolder(const std::string& folder, FigureData& figure, std::string& error);
