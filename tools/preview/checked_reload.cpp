// The check reads the six files into records of its own; the load takes what it read.
#include "tools/preview/checked_reload.h"

#include "app/figure_reload.h"
#include "formats/file_read.h"

void ReadFolderChecked(const std::string& folder, CheckedFolder& checked) {
    checked.read = FigureRead{};
    checked.result = CheckAssetsKeeping(folder, ReadAssetFolder(folder), checked.read);
    // Asked after the read: a folder deleted or renamed while it was read gave missing
    // files, not the figure maker's. Asked through the file layer, which takes UTF-8
    // names on every system.
    checked.folderThere = IsFolder(folder);
}

void SwapInChecked(CheckedFolder& checked) {
    if (checked.folderThere) {
        SwapInFigure(checked.read.meshes, checked.read.pictures);
    }
    FreeFigureRead(checked.read);
}

CheckResult ReloadFigureChecked(const std::string& folder) {
    CheckedFolder checked{};
    ReadFolderChecked(folder, checked);
    SwapInChecked(checked);
    return std::move(checked.result);
}
