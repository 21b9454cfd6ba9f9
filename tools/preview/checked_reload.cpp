// The check reads the six files into records of its own; the load takes what it read.
#include "tools/preview/checked_reload.h"

#include <filesystem>
#include <system_error>

#include "app/figure_reload.h"

CheckResult ReloadFigureChecked(const std::string& folder) {
    FigureRead read{};
    CheckResult result = CheckAssetsKeeping(folder, ReadAssetFolder(folder), read);
    // Asked after the read: a folder deleted or renamed while it was read gave missing
    // files, not the figure maker's.
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        SwapInFigure(read.meshes, read.pictures);
    }
    FreeFigureRead(read);
    return result;
}
