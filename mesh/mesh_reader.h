// The mesh file reader: fills one slot of the mesh table from a "#vert/#norm/#uv/#tri" text file.
#pragma once

#include <string>

// Reads ExecutableDirectory()/fileName into meshTable[slot].
void LoadMesh(const std::string& fileName, int slot);

// Takes the field in front of the first separator off the line and returns its number.
float SplitField(std::string& line, char separator);
