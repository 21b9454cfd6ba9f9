// Our mipmap chain (texture/mipmap.cpp, the browser's gluBuild2DMipmaps) against the
// desktop's real GLU: every level of both textures read back with glGetTexImage and
// compared texel for texel, for sides that are and are not powers of two.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdint>
#include <string>
#include <vector>

#include "texture/mipmap.h"
#include "platform/window.h"

namespace {

struct Level {
    GLint width;
    GLint height;
    std::vector<std::uint8_t> rgba;
};

std::vector<Level> ReadLevels(GLuint name) {
    glBindTexture(GL_TEXTURE_2D, name);
    std::vector<Level> levels;
    for (int level = 0; level < 32; ++level) {
        Level each{0, 0, {}};
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &each.width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &each.height);
        if (each.width == 0) {
            break;
        }
        each.rgba.resize(std::size_t(each.width) * each.height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, each.rgba.data());
        levels.push_back(std::move(each));
    }
    return levels;
}

// A picture with noise, hard edges and smooth runs, so that every weight and rounding
// of the filters shows; rows padded to the unpack alignment of 4.
std::vector<std::uint8_t> MakePicture(int width, int height, int components) {
    const std::size_t row = (std::size_t(width) * components + 3) / 4 * 4;
    std::vector<std::uint8_t> bytes(row * height, 0xAB);
    std::uint32_t state = 12345u + std::uint32_t(width) * 7919u + std::uint32_t(height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int k = 0; k < components; ++k) {
                state = state * 1664525u + 1013904223u;
                std::uint8_t value = 0;
                switch ((x / 7 + y / 5 + k) % 3) {
                case 0:
                    value = std::uint8_t(state >> 24); // noise
                    break;
                case 1:
                    value = ((x + y) & 4) != 0 ? 255 : 0; // hard edges
                    break;
                default:
                    value = std::uint8_t(x * 3 + y * 5 + k * 60); // smooth
                    break;
                }
                bytes[y * row + std::size_t(x) * components + k] = value;
            }
        }
    }
    return bytes;
}

struct MipmapTest : ::testing::Test {
    void SetUp() override {
        OpenWindow();
    }

    GLuint Build(bool ours, GLenum format, int width, int height,
                 const std::vector<std::uint8_t>& picture, GLint& result) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        result = ours ? BuildMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, format,
                                     GL_UNSIGNED_BYTE, picture.data())
                      : gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, format,
                                          GL_UNSIGNED_BYTE, picture.data());
        return name;
    }
};

TEST_F(MipmapTest, EveryLevelMatchesGluTexelForTexel) {
    struct {
        int width;
        int height;
        GLenum format;
    } const cases[] = {
        {256, 256, GL_RGBA}, // powers of two: halving only
        {64, 16, GL_RGBA},   // one side reaches 1 first: the line halving
        {1, 8, GL_RGBA},     // a column from the start
        {100, 60, GL_RGBA},  // both sides shrink to 128 x 64
        {700, 700, GL_RGBA}, // boxes that span three input rows and columns
        {250, 190, GL_RGBA}, // one side grows, the other shrinks
        {5, 3, GL_RGBA},     // sides that grow to 4 and 4
        {3, 5, GL_RGBA},     // 3 grows to 4, 5 shrinks to 4
        {640, 480, GL_RGBA}, // a picture of a common size
        {129, 127, GL_RGBA}, // just over and just under a power of two
        {300, 17, GL_RGBA},  // a strip
        {1, 1, GL_RGBA},     // one level only
        {101, 37, GL_RGB},   // three components, rows padded to 4 bytes
        {6, 6, GL_RGB},      // 6 grows to 8
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                 (c.format == GL_RGB ? " rgb" : " rgba");
        SCOPED_TRACE(name);
        const int components = c.format == GL_RGB ? 3 : 4;
        const std::vector<std::uint8_t> picture = MakePicture(c.width, c.height, components);
        GLint gluResult = -1, ourResult = -1;
        const GLuint glu = Build(false, c.format, c.width, c.height, picture, gluResult);
        const GLuint ours = Build(true, c.format, c.width, c.height, picture, ourResult);
        ASSERT_EQ(gluResult, 0);
        ASSERT_EQ(ourResult, 0);
        const std::vector<Level> expected = ReadLevels(glu);
        const std::vector<Level> got = ReadLevels(ours);
        ASSERT_GT(expected.size(), 0u);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t level = 0; level < expected.size(); ++level) {
            SCOPED_TRACE("level " + std::to_string(level));
            ASSERT_EQ(got[level].width, expected[level].width);
            ASSERT_EQ(got[level].height, expected[level].height);
            std::size_t differing = 0, first = 0;
            for (std::size_t i = 0; i < expected[level].rgba.size(); ++i) {
                if (got[level].rgba[i] != expected[level].rgba[i]) {
                    if (differing++ == 0) {
                        first = i;
                    }
                }
            }
            EXPECT_EQ(differing, 0u)
                << "first at byte " << first << ": " << int(got[level].rgba[first])
                << " instead of " << int(expected[level].rgba[first]);
        }
        GLuint names[2] = {glu, ours};
        glDeleteTextures(2, names);
    }
}

TEST_F(MipmapTest, WrongArgumentsGiveGlusErrorCodes) {
    const std::vector<std::uint8_t> picture = MakePicture(4, 4, 4);
    struct {
        int width;
        int height;
        GLenum format;
        GLenum type;
    } const cases[] = {
        {0, 4, GL_RGBA, GL_UNSIGNED_BYTE},
        {4, -1, GL_RGBA, GL_UNSIGNED_BYTE},
        {4, 4, GL_RGBA, 0x1234},
        {4, 4, 0x1234, GL_UNSIGNED_BYTE},
    };
    for (const auto& c : cases) {
        const GLint glu = gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, c.width, c.height, c.format,
                                            c.type, picture.data());
        const GLint ours = BuildMipmaps(GL_TEXTURE_2D, GL_RGBA, c.width, c.height, c.format, c.type,
                                        picture.data());
        EXPECT_NE(glu, 0);
        EXPECT_EQ(ours, glu) << c.width << " x " << c.height;
    }
}

TEST(NearestPowerOfTwo, RoundsUpFromOneAndAHalfTimesAPower) {
    const int cases[][2] = {{1, 1},   {2, 2},     {3, 4},     {5, 4},     {6, 8},     {11, 8},
                            {12, 16}, {190, 128}, {191, 128}, {192, 256}, {700, 512}, {768, 1024}};
    for (const auto& c : cases) {
        EXPECT_EQ(NearestPowerOfTwo(c[0]), c[1]) << c[0];
    }
}

} // namespace
