// The check runs between giving the last figure back and loading the new one, because
// it reads the meshes through the same slots.
#include "tools/preview/checked_reload.h"

#include "app/figure_reload.h"

CheckResult ReloadFigureChecked(const std::string& folder) {
    FreeFigure();
    CheckResult result = CheckAssets(folder, ReadAssetFolder(folder));
    LoadFigure(folder);
    RestartScene();
    return result;
}
