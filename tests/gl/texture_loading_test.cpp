// MakeTexture and LoadTextures on the headless Mesa context: texels read back with
// glGetTexImage, formats, filters and mipmap levels read back from the texture state.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "formats/image.h"
#include "mesh/mesh_table.h"
#include "platform/window.h"
#include "tests/support/bmp_file.h"
#include "tests/support/files.h"
#include "texture/texture_loading.h"

using namespace bmpfile;

namespace {

// Textures are built from a pattern picture or from BMP files written to a temp folder, then read
// back from GL and compared pixel by pixel with a function that computes the expected picture. The
// tests either call MakeTexture on an image of their own or call LoadTexturesFrom and look up the
// results in the shared textureIds. The fixture opens the window first, because the GL calls need
// its context, and it clears the folder afterwards. The current GL_TEXTURE_2D binding is shared
// state: SizeOf changes it, and so do the helpers built on SizeOf, so a test of the binding must
// query it before calling them.
constexpr std::uint32_t MAGENTA = 0xFFFF00FF;
constexpr std::uint32_t WHITE = 0xFFFFFFFF;

struct LevelSize {
    GLint width;
    GLint height;
};

// Leaves `name` bound, which ReadTexels relies on for its glGetTexImage call. The size starts at 0
// x 0 and a level that was never defined also reads as 0 wide, which is how LevelCount finds the
// end of the chain.
LevelSize SizeOf(GLuint name, int level) {
    glBindTexture(GL_TEXTURE_2D, name);
    LevelSize size{0, 0};
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &size.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &size.height);
    return size;
}

int LevelCount(GLuint name) {
    int levels = 0;
    // Counts from level 0 up to the first undefined level, so a texture without mipmaps gives 1.
    // The limit of 32 ends the loop even if a query never reports a width of 0.
    while (levels < 32 && SizeOf(name, levels).width > 0) {
        ++levels;
    }
    return levels;
}

// Level 0 as 0xAARRGGBB words, first texel row (t = 0) first.
std::vector<std::uint32_t> ReadTexels(GLuint name, LevelSize& size) {
    size = SizeOf(name, 0);
    // Four bytes per texel keep each row a multiple of 4 bytes long, so GL's default pack
    // alignment adds no padding and the rows lie back to back.
    std::vector<std::uint8_t> bytes(std::size_t(size.width) * size.height * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    std::vector<std::uint32_t> texels(bytes.size() / 4);
    for (std::size_t i = 0; i < texels.size(); ++i) {
        const std::uint8_t* t = &bytes[4 * i];
        // GL delivers the bytes as R, G, B, A. Alpha moves to the top byte, so the bytes FF 00 FF
        // FF become 0xFFFF00FF, the value of MAGENTA.
        texels[i] =
            std::uint32_t(t[3]) << 24 | std::uint32_t(t[0]) << 16 | std::uint32_t(t[1]) << 8 | t[2];
    }
    return texels;
}

// Checks that the texture is width x height and shows, upright, the picture that
// `expected` gives for column x and row y counted from the top-left.
void ExpectTexture(GLuint name, int width, int height,
                   const std::function<std::uint32_t(int, int)>& expected,
                   const std::string& what) {
    // A failed ASSERT here returns from this helper only, and the calling test goes on. The size
    // checks below must come before the loop, which indexes texels by the expected width and
    // height.
    ASSERT_NE(name, 0u) << what;
    LevelSize size;
    std::vector<std::uint32_t> texels = ReadTexels(name, size);
    ASSERT_EQ(size.width, width) << what;
    ASSERT_EQ(size.height, height) << what;
    int mismatches = 0;
    for (int t = 0; t < height; ++t) {
        for (int s = 0; s < width; ++s) {
            // Texel rows count from the bottom and picture rows from the top. With height 64, t =
            // 0 is picture row 63 and t = 63 is row 0.
            int x = s, y = height - 1 - t;
            std::uint32_t want = expected(x, y);
            std::uint32_t got = texels[std::size_t(t) * width + s];
            // Only the first wrong pixel is printed, since a wrong texture could otherwise print
            // thousands of lines. The count goes up for each mismatch and is reported once after
            // the loops.
            if (got != want && mismatches++ == 0) {
                ADD_FAILURE() << what << ": picture pixel " << x << "," << y << " is 0x" << std::hex
                              << got << ", not 0x" << want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << what;
}

// Mesa hands out texture names in increasing order: the name after `probe` is the
// next one, unless something took it in between.
GLuint GenerateName() {
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

struct TextureTest : ::testing::Test {
    std::string directory;
    std::vector<std::string> files;

    void SetUp() override {
        OpenWindow();
        directory = MakeTempDirectory("texture-test");
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_FALSE(directory.empty());
    }

    void TearDown() override {
        for (const std::string& file : files) {
            // The files go first because std::filesystem::remove deletes a folder only when it is
            // empty. A path that is listed twice or already gone just makes std::remove return an
            // error, which is not looked at.
            std::remove(file.c_str());
        }
        std::error_code ignored;
        std::filesystem::remove(directory, ignored);
    }

    void Put(const char* fileName, const std::vector<std::uint8_t>& bytes) {
        // The path is recorded before the write, so TearDown also removes a file that was only
        // partly written.
        files.push_back(directory + "/" + fileName);
        ASSERT_TRUE(WriteFile(files.back(), bytes));
    }
};

} // namespace

TEST_F(TextureTest, SizeTestAcceptsPowersOfTwoFrom64AndTakesNoNameOnRejection) {
    ImageBuffer* image = CreateImage(256, 256);
    // The sides are judged one by one: the two may differ, and 512 is accepted although the image
    // is only 256 wide.
    const int accepted[][2] = {{64, 64}, {64, 256}, {256, 64}, {128, 128}, {512, 64}};
    for (const auto& size : accepted) {
        GLuint name = MakeTexture(image, size[0], size[1], 0);
        ASSERT_NE(name, 0u) << size[0] << " x " << size[1];
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GLuint(bound), name);
        EXPECT_EQ(SizeOf(name, 0).width, size[0]);
        EXPECT_EQ(SizeOf(name, 0).height, size[1]);
    }
    // 32 is a power of two but too small, 96 and 192 are large enough but no powers of two, and 63
    // and 65 sit on either side of the minimum. INT_MIN has a single bit set, so a test that only
    // counted bits would let it through.
    const int rejected[][2] = {{32, 64},      {64, 32},      {96, 128}, {0, 0},
                               {-64, 64},     {64, -64},     {63, 64},  {65, 64},
                               {INT_MIN, 64}, {64, INT_MIN}, {192, 256}};
    for (const auto& size : rejected) {
        // Binding a fresh name makes both side effects visible. If the rejected call bound
        // anything, the binding would no longer be `before`; if it generated a name, the next one
        // would be before + 2 instead of before + 1.
        GLuint before = GenerateName();
        glBindTexture(GL_TEXTURE_2D, before);
        EXPECT_EQ(MakeTexture(image, size[0], size[1], 3), 0u) << size[0] << " x " << size[1];
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GLuint(bound), before) << size[0] << " x " << size[1];
        EXPECT_EQ(GenerateName(), before + 1) << size[0] << " x " << size[1];
    }
    // GL keeps an error flag until it is read, so one query at the end covers the calls made
    // before it.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    DestroyImage(image);
}

// The first texel is the picture's bottom-left pixel, the last row holds its top row,
// alpha is 255 whatever the buffer holds, and outside the buffer the texels are white.
TEST_F(TextureTest, TexelsStandUprightAndOpaque) {
    ImageBuffer* image = CreateImage(100, 70, 0);
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 100; ++x) {
            // Rows are stored top first, 100 pixels each: pixel (3, 2) is at index 203.
            image->pixels[y * 100 + x] = PatternPixel(x, y) & 0x00FFFFFF; // alpha 0
        }
    }
    // RGBA, or the read-back alpha would be 255 whatever the texels held.
    GLuint corner = MakeTexture(image, 64, 64, 1);
    ExpectTexture(
        corner, 64, 64, [](int x, int y) { return PatternPixel(x, y); }, "64 x 64 corner");
    LevelSize size;
    std::vector<std::uint32_t> texels = ReadTexels(corner, size);
    EXPECT_EQ(texels[0], PatternPixel(0, 63));
    // Row 63 is the last of the 64 texel rows, so index 63 * 64 is its first texel, the top-left
    // pixel of the picture.
    EXPECT_EQ(texels[63 * 64], PatternPixel(0, 0));

    // Columns 100 to 127 and rows 70 to 127 lie outside the buffer and must come back white.
    GLuint beyond = MakeTexture(image, 128, 128, 1);
    ExpectTexture(
        beyond, 128, 128,
        [](int x, int y) { return x < 100 && y < 70 ? PatternPixel(x, y) : WHITE; },
        "128 x 128 over a 100 x 70 buffer");
    DestroyImage(image);
}

TEST_F(TextureTest, FlagsChooseFormatFiltersAndMipmaps) {
    struct Case {
        int flags;
        GLint internalFormat;
        GLint minFilter;
        GLint magFilter;
        int levels; // of a 64 x 256 texture
    };
    // Bit 0 or bit 3 gives RGBA, bit 1 adds mipmaps and bit 2 selects nearest filtering. For
    // example, 10 is 8 + 2: RGBA with mipmaps and linear filters. The negative values check that
    // the sign bit and the other high bits change nothing: -16 has its low four bits clear and
    // behaves as 0, while -1 has them all set and behaves as 15.
    const Case cases[] = {
        {0, GL_RGB, GL_LINEAR, GL_LINEAR, 1},
        {1, GL_RGBA, GL_LINEAR, GL_LINEAR, 1},
        {2, GL_RGB, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 9},
        {3, GL_RGBA, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 9},
        {4, GL_RGB, GL_NEAREST, GL_NEAREST, 1},
        {5, GL_RGBA, GL_NEAREST, GL_NEAREST, 1},
        {6, GL_RGB, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST, 9},
        {7, GL_RGBA, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST, 9},
        {8, GL_RGBA, GL_LINEAR, GL_LINEAR, 1},
        {10, GL_RGBA, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 9},
        {12, GL_RGBA, GL_NEAREST, GL_NEAREST, 1},
        {15, GL_RGBA, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST, 9},
        {16, GL_RGB, GL_LINEAR, GL_LINEAR, 1}, // high bits are ignored
        {0x70 | 6, GL_RGB, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST, 9},
        {-16, GL_RGB, GL_LINEAR, GL_LINEAR, 1}, // every bit above bit 3
        {INT_MIN | 3, GL_RGBA, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 9},
        {-1, GL_RGBA, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST, 9},
    };
    ImageBuffer* image = CreateImage(256, 256);
    for (const Case& c : cases) {
        GLuint name = MakeTexture(image, 64, 256, c.flags);
        ASSERT_NE(name, 0u);
        GLint bound = 0, internalFormat = 0, minFilter = 0, magFilter = 0;
        // The state queries below name no texture, so they read whichever one is bound. This check
        // shows that it is the new one, and LevelCount comes last because it binds for itself.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GLuint(bound), name) << "flags " << c.flags;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        EXPECT_EQ(internalFormat, c.internalFormat) << "flags " << c.flags;
        EXPECT_EQ(minFilter, c.minFilter) << "flags " << c.flags;
        EXPECT_EQ(magFilter, c.magFilter) << "flags " << c.flags;
        EXPECT_EQ(LevelCount(name), c.levels) << "flags " << c.flags;
    }
    // The mipmap chain of 64 x 256 halves both sides down to 1 x 1.
    GLuint name = MakeTexture(image, 64, 256, 3);
    // The shorter side reaches 1 at level 6 and stays there while the longer one goes on from 4 to
    // 1. The longer side sets the count: 256 is 2 to the power 8, which makes 9 levels.
    const LevelSize chain[] = {{64, 256}, {32, 128}, {16, 64}, {8, 32}, {4, 16},
                               {2, 8},    {1, 4},    {1, 2},   {1, 1}};
    for (int level = 0; level < 9; ++level) {
        EXPECT_EQ(SizeOf(name, level).width, chain[level].width) << "level " << level;
        EXPECT_EQ(SizeOf(name, level).height, chain[level].height) << "level " << level;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    DestroyImage(image);
}

TEST_F(TextureTest, MissingPicturesGiveMagentaTextures) {
    // Loading reports success even though the folder is empty.
    EXPECT_TRUE(LoadTexturesFrom(directory));
    auto magenta = [](int, int) { return MAGENTA; };
    ExpectTexture(textureIds[SLOT_BODY], 256, 256, magenta, "body");
    ExpectTexture(textureIds[SLOT_HAIR], 128, 128, magenta, "hair");
    ExpectTexture(textureIds[SLOT_FACE], 128, 128, magenta, "face");
    EXPECT_NE(textureIds[SLOT_BODY], textureIds[SLOT_HAIR]);
    EXPECT_NE(textureIds[SLOT_HAIR], textureIds[SLOT_FACE]);

    // Flags 3 for each: RGBA, 9 and 8 mipmap levels, trilinear minifying.
    for (int slot : {SLOT_BODY, SLOT_HAIR, SLOT_FACE}) {
        glBindTexture(GL_TEXTURE_2D, textureIds[slot]);
        GLint internalFormat = 0, minFilter = 0, magFilter = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        EXPECT_EQ(internalFormat, GL_RGBA) << "slot " << slot;
        EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR) << "slot " << slot;
        EXPECT_EQ(magFilter, GL_LINEAR) << "slot " << slot;
        EXPECT_EQ(LevelCount(textureIds[slot]), slot == SLOT_BODY ? 9 : 8) << "slot " << slot;
    }
}

TEST_F(TextureTest, LastTextureMadeIsLeftBound) {
    EXPECT_TRUE(LoadTexturesFrom(directory));
    GLint bound = 0;
    // Queried straight after loading, before any helper can bind another texture.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), textureIds[SLOT_FACE]);
}

// The buffer is shared and never cleared: a missing hair picture gives the body's
// corner, and a small face picture shows the body around it.
TEST_F(TextureTest, MissingHairShowsTheBodyCorner) {
    Put("pop_body.bmp", PatternBmp24(256, 256, 1));
    Put("pop_face.bmp", PatternBmp24(64, 48, 2));
    EXPECT_TRUE(LoadTexturesFrom(directory));
    auto body = [](int x, int y) { return PatternPixel(x, y, 1); };
    ExpectTexture(textureIds[SLOT_BODY], 256, 256, body, "body");
    ExpectTexture(textureIds[SLOT_HAIR], 128, 128, body, "hair");
    ExpectTexture(
        textureIds[SLOT_FACE], 128, 128,
        [](int x, int y) {
            // The 64 x 48 face picture covers only its own area. Pixel (64, 0) still comes from
            // the body picture, as does (0, 48).
            return x < 64 && y < 48 ? PatternPixel(x, y, 2) : PatternPixel(x, y, 1);
        },
        "face");
}

// Pictures larger than declared give their top-left corner; smaller ones leave magenta
// where no picture reached.
TEST_F(TextureTest, PicturesAreCutNotScaled) {
    Put("pop_body.bmp", PatternBmp24(512, 512, 3));
    // The last argument stores the rows top-down, so the cut must take the top-left corner in
    // either row order. The missing face then shows the hair picture, the last one drawn into the
    // buffer.
    Put("pop_hair.bmp", PatternBmp24(256, 256, 4, true));
    EXPECT_TRUE(LoadTexturesFrom(directory));
    ExpectTexture(
        textureIds[SLOT_BODY], 256, 256, [](int x, int y) { return PatternPixel(x, y, 3); },
        "512 x 512 body");
    auto hair = [](int x, int y) { return PatternPixel(x, y, 4); };
    ExpectTexture(textureIds[SLOT_HAIR], 128, 128, hair, "256 x 256 hair");
    ExpectTexture(textureIds[SLOT_FACE], 128, 128, hair, "missing face");

    for (const std::string& file : files) {
        std::remove(file.c_str());
    }
    // The paths are dropped along with the files, leaving just the small body picture for the
    // second load.
    files.clear();
    Put("pop_body.bmp", PatternBmp24(100, 80, 5));
    EXPECT_TRUE(LoadTexturesFrom(directory));
    // Magenta outside 100 x 80 also shows that nothing of the first load's pictures is carried
    // over into the second.
    auto small = [](int x, int y) { return x < 100 && y < 80 ? PatternPixel(x, y, 5) : MAGENTA; };
    ExpectTexture(textureIds[SLOT_BODY], 256, 256, small, "100 x 80 body");
    ExpectTexture(textureIds[SLOT_HAIR], 128, 128, small, "hair after a small body");
}

// Bottom-up and top-down files of one picture, 24-bit and 32-bit with alpha bytes 0,
// all give the same opaque texture.
TEST_F(TextureTest, FileLayoutDoesNotShowInTheTexture) {
    std::vector<std::uint32_t> clear = Pattern(128, 128, 6);
    for (std::uint32_t& p : clear) {
        p &= 0x00FFFFFF;
    }
    BmpFields fields;
    fields.width = 128;
    fields.bitsPerPixel = 32;
    std::vector<std::vector<std::uint8_t>> files32;
    for (bool topDown : {false, true}) {
        // A negative height marks a BMP whose rows are stored top-down, and PackRows must lay out
        // the rows to match. The loop takes bottom-up first, the order in which `names` lists the
        // two 32-bit files.
        fields.height = topDown ? -128 : 128;
        fields.pixelData = PackRows(clear, 128, 128, 32, topDown);
        files32.push_back(EncodeBmp(fields));
    }
    const std::vector<std::uint8_t> versions[] = {
        PatternBmp24(128, 128, 6, false), PatternBmp24(128, 128, 6, true), files32[0], files32[1]};
    const char* names[] = {"24-bit bottom-up", "24-bit top-down", "32-bit bottom-up",
                           "32-bit top-down"};
    for (int i = 0; i < 4; ++i) {
        // Each pass overwrites the same file and loads again. The picture is exactly as large as
        // the face texture, so no background may show.
        Put("pop_face.bmp", versions[i]);
        EXPECT_TRUE(LoadTexturesFrom(directory));
        ExpectTexture(
            textureIds[SLOT_FACE], 128, 128, [](int x, int y) { return PatternPixel(x, y, 6); },
            names[i]);
    }
}
