// Putting another figure into the running scene: the same texture making and scaling as
// start-up, and the freeing that the program itself never does.
#include "app/figure_reload.h"

#include <GL/gl.h>

#include "app/frame_loop.h"
#include "mesh/mesh_scaling.h"
#include "texture/texture_loading.h"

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

void SwapInFigure(MeshSlot (&meshes)[4], ImageBuffer* const (&pictures)[4]) {
    FreeFigure();
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; slot++) {
        textureIds[slot] = pictures[slot] != nullptr ? MakeSlotTexture(pictures[slot], slot) : 0;
    }
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; slot++) {
        meshTable[slot] = meshes[slot];
        meshes[slot] = MeshSlot{};
    }
    // The arm swing rewrites the body from its rest positions in every figure's draw, so
    // nothing of the old figure's pose carries over.
    ScaleMeshes();
}

void RestartScene() {
    loopState.firstFrame = true;
    loopControls.frozen = false;
}
