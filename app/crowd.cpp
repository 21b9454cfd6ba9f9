// The crowd: five figures drawn from the three shared meshes, their bounce, sway, spin and arms.
#include "app/crowd.h"

#include <cmath>

#include <GL/gl.h>

#include "mesh/arm_swing.h"
#include "mesh/mesh_table.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "texture/texture_loading.h"

CrowdState crowdState;

namespace {

constexpr int FIGURE_COUNT = 5;
constexpr int ENTRIES_DRAWN = 100; // entry 100 is never written

constexpr double GRAVITY = -0.0006;
constexpr double FALL_LIMIT = -0.02;
constexpr double REBOUND = 0.97;

// The figure's arm phase: 2n as a float, plus the shared phase, rounded once.
float FigureArmPhase(int n, float armPhase) {
    return static_cast<float>(static_cast<double>(static_cast<float>(2 * n)) +
                              static_cast<double>(armPhase));
}

// One mesh of a figure under the figure's model-view matrix; hair and face tilt with
// the head.
void DrawSlot(int slot, float headTilt, std::int32_t& trianglesDrawn) {
    const MeshSlot& mesh = meshTable[slot];
    // Indices past the vertices (or triangles without any) would make the draw read
    // outside the array; the reader marks such a slot and it is left out.
    if (mesh.notDrawable) {
        return;
    }
    glPushMatrix();
    if (slot != SLOT_BODY) {
        glRotatef(headTilt, 0.0f, 0.0f, 1.0f);
    }
    glBindTexture(GL_TEXTURE_2D, textureIds[slot]);
    // An empty slot has no vertex array: both pointers stay null and nothing is read.
    const MeshVertex* first = mesh.vertices;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(MeshVertex), first);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(MeshVertex), first != nullptr ? &first->u : nullptr);
    trianglesDrawn += mesh.triangleCount;
    glDrawElements(GL_TRIANGLES, 3 * mesh.triangleCount, GL_UNSIGNED_SHORT, mesh.triangles);
    glPopMatrix();
}

} // namespace

void ResetCrowd() {
    ResetCrowdFrom(ReadClock());
}

void ResetCrowdFrom(double clockReading) {
    SeedRandom(clockReading);
    // The draws interleave by entry: three per entry, in this order.
    for (int i = 0; i < ENTRIES_DRAWN; ++i) {
        const double r1 = DrawRandom();
        const double r2 = DrawRandom();
        const double r3 = DrawRandom();
        crowdState.figureStretch[i] = static_cast<float>(r1 * 0.3 + 0.9);
        crowdState.figureHeight[i] = static_cast<float>(r2 * 2.0 + 1.0);
        crowdState.figureVelocity[i] = static_cast<float>(r3 * 0.02 + 0.01);
    }
}

void StepBounce(float& height, float& velocity) {
    velocity = static_cast<float>(static_cast<double>(velocity) + GRAVITY);
    if (velocity < FALL_LIMIT) {
        velocity = static_cast<float>(FALL_LIMIT);
    }
    height = static_cast<float>(static_cast<double>(height) + static_cast<double>(velocity));
    // Strictly below: a step that lands exactly on 0 keeps falling until the next one.
    if (height < 0.0f) {
        height = 0.0f;
        velocity = static_cast<float>(-static_cast<double>(velocity) * REBOUND);
    }
}

void DrawCrowd(bool stepTaken, float swayPhase, float spinPhase, float armPhase,
               std::int32_t& trianglesDrawn) {
    const double sway = std::sin(static_cast<double>(swayPhase));
    // All figures share the body mesh. The first figure's arms are swung here; each
    // later figure's right after the body draw before it, which has read the array (a
    // client array is read during the draw call), so the swing finds the body in the
    // caches instead of after the hair and face draws have pushed it out to memory. The
    // GL calls and every pose drawn are the same as with the swing before each figure.
    SwingArms(FigureArmPhase(1, armPhase), SLOT_BODY);
    for (int n = 1; n <= FIGURE_COUNT; ++n) {
        const int q = n - 2;
        if (stepTaken) {
            StepBounce(crowdState.figureHeight[n], crowdState.figureVelocity[n]);
        }

        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(static_cast<float>(0.3 * q + 0.2),
                     static_cast<float>(static_cast<double>(crowdState.figureHeight[n]) + 0.4),
                     static_cast<float>(-6.0 - std::sin(static_cast<double>(q))));
        glRotatef(
            static_cast<float>(30.0 * static_cast<double>(spinPhase) + 60.0 * sway + 30.0 * q),
            0.0f, 1.0f, 0.0f);
        glRotatef(static_cast<float>(5.0 * sway), 1.0f, 0.0f, 0.0f);
        glScalef(1.0f, crowdState.figureStretch[n], 1.0f);

        const float headTilt = static_cast<float>(
            10.0 * std::sin(1.5 * static_cast<double>(swayPhase) + static_cast<double>(q)));
        for (int slot = SLOT_BODY; slot <= SLOT_FACE; ++slot) {
            DrawSlot(slot, headTilt, trianglesDrawn);
            if (slot == SLOT_BODY && n < FIGURE_COUNT) {
                SwingArms(FigureArmPhase(n + 1, armPhase), SLOT_BODY);
            }
        }
    }
}
