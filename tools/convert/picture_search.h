// Where a picture that a model names is found: only ever inside the model's own folder
// and the folders under it, however the model names it.
#pragma once

#include <string>

// What FindPictureFile says of where it looked, for the person's note.
constexpr const char* PICTURE_SEARCH_WORDS =
    "as named, then by its name in any case beside the model, in textures/ and in the folders "
    "under the model's";

// The file of a picture that the model at modelPath names: as named, relative to the
// model's folder (when that stays inside it); then by its base name, in any case, beside
// the model, in its textures/ folder, and in the folders under the model's; then a file
// of the same stem with another picture ending (dwarf.png for dwarf.jpg). Files outside
// the model's folder (an absolute name, "..", a link that leads out) are never taken.
// True with found set to the file's path, and asNamed when it lay where the model said.
bool FindPictureFile(const std::string& modelPath, const std::string& named, std::string& found,
                     bool& asNamed);

// The skin that shares the model's base name, beside it (sydney.bmp for sydney.md2, and
// faerie2.bmp for faerie.md2): the habit of formats that name no picture of their own.
bool FindModelSkin(const std::string& modelPath, std::string& found);
