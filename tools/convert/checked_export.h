// Writing a model with Open Asset Import's exporters so that no failed write goes
// unnoticed: its own file layer neither checks a write nor a close, so a full disk left a
// cut file and an empty material file behind a "wrote".
#pragma once

#include <string>

struct aiScene;

// Exports scene in format (an assimp exporter's id) to path, and every file the exporter
// writes beside it (OBJ's .mtl): each write, flush and close is checked, and the bytes are
// on the disk when this returns true. False with error set, naming the file (by its name
// in shownFolder, where it was to go) and the system's reason, when any of it fails; the
// files are then partial, so path belongs in a folder of its own that is removed after a
// failure.
bool ExportChecked(const aiScene* scene, const char* format, const std::string& path,
                   const std::string& shownFolder, std::string& error);
