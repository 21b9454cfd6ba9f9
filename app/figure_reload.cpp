// Loading the figure's six files again while the scene runs: the same loaders and
// scaling as start-up, and the freeing that the program itself never does.
#include "app/figure_reload.h"

#include <GL/gl.h>

#include "app/frame_loop.h"
#include "mesh/figure_parts.h"
#include "mesh/mesh_reader.h"
#include "mesh/mesh_scaling.h"
#include "mesh/mesh_table.h"
#include "platform/exe_dir.h"
#include "texture/texture_loading.h"

void LoadFigure(const std::string& folder) {
    LoadTexturesFrom(folder);
    for (const FigurePart& part : FIGURE_PARTS) {
        LoadMeshFromPath(JoinPath(folder, part.meshFile), part.slot, nullptr);
    }
    ScaleMeshes();
}

void FreeFigure() {
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; slot++) {
        FreeMeshSlot(meshTable[slot]);
        // 0 is no texture; deleting it would be ignored, but it is not asked for.
        if (textureIds[slot] != 0) {
            glDeleteTextures(1, &textureIds[slot]);
            textureIds[slot] = 0;
        }
    }
}

void ReloadFigure(const std::string& folder) {
    FreeFigure();
    LoadFigure(folder);
    RestartScene();
}

void RestartScene() {
    loopState.firstFrame = true;
    loopControls.frozen = false;
}
