// The check reads the six files into records of its own; the load takes what it read.
#include "tools/preview/checked_reload.h"

#include "app/figure_reload.h"
#include "formats/file_read.h"

CheckResult ReloadFigureChecked(const std::string& folder) {
    FigureRead read{};
    CheckResult result = CheckAssetsKeeping(folder, ReadAssetFolder(folder), read);
    // Asked after the read: a folder deleted or renamed while it was read gave missing
    // files, not the figure maker's. Asked through the file layer, which takes UTF-8
    // names on every system.
    if (IsFolder(folder)) {
        SwapInFigure(read.meshes, read.pictures);
    }
    FreeFigureRead(read);
    return result;
}
