// The folder the six asset files are read from: beside the executable, unless a tool
// has pointed the loaders at another folder; and the path of a file in a folder.
#pragma once

#include <string>
#include <string_view>

// The folder LoadTextures and LoadMesh read from: ExecutableDirectory() until
// SetAssetDirectory is called. The program itself never calls it.
std::string AssetDirectory();

// Points the loaders at another folder (scene-capture --assets); call it before StartUp.
void SetAssetDirectory(const std::string& directory);

// directory + '/' + fileName.
std::string JoinPath(std::string_view directory, std::string_view fileName);
