// The files a model may have read for it: those in its own folder and the folders below
// it. A model someone sent may name "../../.ssh/id_rsa" as a buffer or a picture, and its
// bytes would land in the figure; such a name is refused unless the person says they
// trust the model.
#pragma once

#include <filesystem>
#include <string>

struct ModelFolder {
    std::filesystem::path folder; // absolute, without "." or ".." in it
    bool allowOutside = false;
};

// The folder of the model at modelPath (UTF-8).
ModelFolder FolderOfModel(const std::string& modelPath, bool allowOutside);

// True when path (UTF-8; relative to the working folder, or absolute) names a file in the
// model's folder or below it, judged by its words with "." and ".." taken as they lead,
// or when the model is trusted; a name that is there must also stay inside with its links
// followed.
bool InModelFolder(const ModelFolder& folder, const std::string& path);

// True when path, with its links followed as far as it exists, lies in folder (its links
// followed too) or below it: a link in the model's folder that leads out of it leads out.
bool ResolvesInsideFolder(const std::filesystem::path& folder, const std::filesystem::path& path);

// The words of a refusal of path.
std::string OutsideWords(const std::string& path);
