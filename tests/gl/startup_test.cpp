// The render state that start-up fixes for the whole run, read back from the context.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/frame_loop.h"
#include "app/startup.h"
#include "platform/headless_host.h"

namespace {

// Compares only as many components as the list holds, so one helper serves both the four-part
// colours and positions and the three-part spot directions. The list may hold at most four values,
// the size of the buffer.
void ExpectFloats(GLenum light, GLenum name, std::initializer_list<float> expected) {
    GLfloat actual[4] = {};
    glGetLightfv(light, name, actual);
    int i = 0;
    for (float value : expected) {
        EXPECT_EQ(actual[i], value)
            << "light 0x" << std::hex << light << " item 0x" << name << " component " << i;
        ++i;
    }
}

TEST(StartUp, FixesTheRenderStateAndTheLights) {
    // Clears what an earlier test in the same process may have left, so the firstFrame check reads
    // what this start-up set.
    loopState = LoopState{};
    StartUp();
    EXPECT_TRUE(loopState.firstFrame);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 1024);
    EXPECT_EQ(viewport[3], 768);

    // Each light has its own switch, apart from GL_LIGHTING: both are on here, yet they affect no
    // vertex until lighting itself is enabled.
    struct {
        GLenum capability;
        bool enabled;
    } const capabilities[] = {
        {GL_TEXTURE_2D, true}, {GL_DEPTH_TEST, true},    {GL_BLEND, true},
        {GL_LIGHT0, true},     {GL_LIGHT1, true},        {GL_LIGHTING, false},
        {GL_CULL_FACE, false}, {GL_NORMAL_ARRAY, false},
    };
    for (const auto& c : capabilities) {
        EXPECT_EQ(glIsEnabled(c.capability) == GL_TRUE, c.enabled) << std::hex << c.capability;
    }

    struct {
        GLenum name;
        GLint value;
    } const integers[] = {
        {GL_SHADE_MODEL, GL_SMOOTH},
        {GL_DEPTH_FUNC, GL_LEQUAL},
        {GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST},
        {GL_BLEND_SRC, GL_SRC_ALPHA},
        {GL_BLEND_DST, GL_ONE_MINUS_SRC_ALPHA},
        {GL_MATRIX_MODE, GL_MODELVIEW},
    };
    for (const auto& c : integers) {
        GLint value = 0;
        glGetIntegerv(c.name, &value);
        EXPECT_EQ(value, c.value) << std::hex << c.name;
    }
    // The texture environment has its own query; glGetIntegerv does not return it.
    GLint environment = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &environment);
    EXPECT_EQ(environment, GL_MODULATE);

    GLfloat clearColour[4], clearDepth = 0, colour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(clearColour[0], 0.0f);
    EXPECT_EQ(clearColour[1], 0.5f);
    EXPECT_EQ(clearColour[2], 1.0f);
    EXPECT_EQ(clearColour[3], 1.0f);
    EXPECT_EQ(clearDepth, 1.0f);
    // GL_MODULATE multiplies each texel by this colour, so white leaves unlit textures as they
    // are.
    for (float component : colour) {
        EXPECT_EQ(component, 1.0f) << "the vertex colour stays opaque white";
    }

    for (GLenum light : {GL_LIGHT0, GL_LIGHT1}) {
        ExpectFloats(light, GL_AMBIENT, {1.7f, 1.7f, 1.7f, 1.0f});
        ExpectFloats(light, GL_DIFFUSE, {0.3f, 0.3f, 0.3f, 1.0f});
        ExpectFloats(light, GL_SPECULAR, {0.0f, 0.0f, 0.0f, 1.0f});
    }
    ExpectFloats(GL_LIGHT0, GL_SPOT_DIRECTION, {0.0f, 0.0f, 1.0f});
    ExpectFloats(GL_LIGHT1, GL_SPOT_DIRECTION, {1.0f, 1.0f, 1.0f});
    ExpectFloats(GL_LIGHT0, GL_POSITION, {0.0f, 0.0f, 1.0f, 0.0f}); // the default
    // A w of 0 makes the light directional, so -4 gives a direction along z and no distance. GL
    // returns positions in eye coordinates, as transformed by the model-view matrix current when
    // they were set.
    ExpectFloats(GL_LIGHT1, GL_POSITION, {0.0f, 0.0f, -4.0f, 0.0f});

    GLfloat modelView[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    // Indices 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix, so this expects the identity.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(modelView[i], i % 5 == 0 ? 1.0f : 0.0f);
    }

    GLint depthBits = 0, redBits = 0, alphaBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_RED_BITS, &redBits);
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    EXPECT_GE(depthBits, 16);
    EXPECT_EQ(redBits, 8);
    EXPECT_EQ(alphaBits, 8);
}

// The tests are given Mesa's software renderer (GALLIUM_DRIVER, LIBGL_ALWAYS_SOFTWARE),
// so that every picture is the one llvmpipe draws: the whole environment arrives, and
// the context is that renderer's.
TEST(StartUp, RunsOnTheSoftwareRendererItWasGiven) {
    const char* driver = std::getenv("GALLIUM_DRIVER");
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    ASSERT_NE(driver, nullptr);
    ASSERT_NE(software, nullptr);
    EXPECT_STREQ(software, "1");
    loopState = LoopState{};
    StartUp();
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    EXPECT_NE(std::string(renderer).find(driver), std::string::npos) << renderer;
}

TEST(StartUp, AnEqualDepthPassesTheDepthTest) {
    StartUp();
    // With both matrices the identity, the square's corners at -1 and 1 fill the viewport, and its
    // z of 0 becomes depth 0.5, in front of the cleared 1.0.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const GLfloat square[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, square);
    glColor4f(1, 0, 0, 1);
    glDrawArrays(GL_QUADS, 0, 4);
    glColor4f(0, 1, 0, 1); // the same depth again: LEQUAL lets it through
    glDrawArrays(GL_QUADS, 0, 4);
    std::vector<std::uint8_t> frame = ReadHeadlessFrame();
    // Row 384, column 512, at 4 bytes a pixel: byte 1574912. Had the second square failed the
    // depth test, this pixel would still be red.
    std::size_t centre = (384 * 1024 + 512) * 4;
    EXPECT_EQ(frame[centre + 0], 0);
    EXPECT_EQ(frame[centre + 1], 255);
    // GL keeps the pointer to the local array, so the vertex array is switched off before that
    // goes out of scope.
    glDisableClientState(GL_VERTEX_ARRAY);
}

} // namespace
