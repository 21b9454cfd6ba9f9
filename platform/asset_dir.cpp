// The folder the six asset files are read from. Unset, it is looked up afresh each
// time, so the program reads exactly where it always did.
#include "platform/asset_dir.h"

#include <optional>

#include "platform/executable.h"

namespace {

std::optional<std::string> chosenDirectory;

} // namespace

std::string AssetDirectory() {
    return chosenDirectory ? *chosenDirectory : ExecutableDirectory();
}

void SetAssetDirectory(const std::string& directory) {
    chosenDirectory = directory;
}

std::string JoinPath(std::string_view directory, std::string_view fileName) {
    std::string path(directory);
    path += '/';
    path += fileName;
    return path;
}
