// Start-up: opens the window, sets the viewport and the projection, loads the
// assets, fixes the render state that holds for the whole run and sets two lights.
#include "app/startup.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "app/frame_loop.h"
#include "mesh/figure_parts.h"
#include "mesh/mesh_reader.h"
#include "mesh/mesh_scaling.h"
#include "mesh/mesh_table.h"
#include "platform/gl_light.h"
#include "platform/window.h"
#include "texture/texture_loading.h"

namespace {

// The light vectors; 1.7 and 0.3 are the floats nearest those values. Lighting is
// never enabled, so they have no visible effect, but the state is set all the same.
const GLfloat LIGHT_AMBIENT[4] = {1.7f, 1.7f, 1.7f, 1.0f};
const GLfloat LIGHT_DIFFUSE[4] = {0.3f, 0.3f, 0.3f, 1.0f};
const GLfloat LIGHT_SPECULAR[4] = {0.0f, 0.0f, 0.0f, 1.0f};
const GLfloat LIGHT1_POSITION[4] = {0.0f, 0.0f, -4.0f, 0.0f};
const GLfloat LIGHT0_SPOT_DIRECTION[4] = {0.0f, 0.0f, 1.0f, 0.0f};
const GLfloat LIGHT1_SPOT_DIRECTION[4] = {1.0f, 1.0f, 1.0f, 0.0f};

} // namespace

void StartUp() {
    OpenSceneView();
    LoadSceneAssets();
    SetRenderState();
}

void OpenSceneView() {
    OpenWindow();
    glViewport(0, 0, 1024, 768);
    // The aspect ratio is the constant nearest 4/3, not a quotient of the window size.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 1.3333333333333333, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// The loading point: textures first, then the three meshes, then the scaling.
void LoadSceneAssets() {
    LoadTextures();
    for (const FigurePart& part : FIGURE_PARTS) {
        LoadMesh(part.meshFile, part.slot);
    }
    ScaleMeshes();
}

void SetRenderState() {
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.5f, 1.0f, 1.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);

    // Set while the model-view matrix is the identity; light 0 keeps its default position.
    glLightfv(GL_LIGHT0, GL_AMBIENT, LIGHT_AMBIENT);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, LIGHT_DIFFUSE);
    glLightfv(GL_LIGHT0, GL_SPECULAR, LIGHT_SPECULAR);
    SetLightSpotDirection(GL_LIGHT0, LIGHT0_SPOT_DIRECTION);
    glLightfv(GL_LIGHT1, GL_AMBIENT, LIGHT_AMBIENT);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, LIGHT_DIFFUSE);
    glLightfv(GL_LIGHT1, GL_SPECULAR, LIGHT_SPECULAR);
    SetLightSpotDirection(GL_LIGHT1, LIGHT1_SPOT_DIRECTION);
    glLightfv(GL_LIGHT1, GL_POSITION, LIGHT1_POSITION);

    loopState.firstFrame = true;
}
