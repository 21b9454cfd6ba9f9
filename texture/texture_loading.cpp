// Texture loading: the picture table, one shared image buffer, and MakeTexture.
#include "texture/texture_loading.h"

#include <GL/glu.h>

#include <cstdlib>

#include "mesh/figure_parts.h"
#include "mesh/mesh_table.h"
#include "platform/asset_dir.h"

GLuint textureIds[4] = {0, 0, 0, 0};

namespace {

// Every picture of the figure is made a texture with the same flags: RGB, mipmapped.
constexpr int FIGURE_TEXTURE_FLAGS = 3;

} // namespace

bool LoadTextures() {
    return LoadTexturesFrom(AssetDirectory());
}

bool LoadTexturesFrom(const std::string& directory) {
    ImageBuffer* image = CreateImage(FIGURE_PICTURE_BUFFER_SIZE, FIGURE_PICTURE_BUFFER_SIZE);
    // NOTE: the buffer is deliberately not cleared between pictures: what one does
    // not cover still shows the one before, or the initial magenta.
    for (const FigurePart& part : FIGURE_PARTS) {
        LoadBmpImage(JoinPath(directory, part.pictureFile), image);
        textureIds[part.slot] = MakeSlotTexture(image, part.slot);
    }
    DestroyImage(image);
    return true;
}

GLuint MakeSlotTexture(const ImageBuffer* image, int slot) {
    if (slot < SLOT_BODY || slot > SLOT_FACE) {
        return 0;
    }
    const int size = FigurePartOf(slot).pictureSize;
    return MakeTexture(image, size, size, FIGURE_TEXTURE_FLAGS);
}

GLuint MakeTexture(const ImageBuffer* image, int width, int height, int flags) {
    // Signed comparisons: 0 and negative sizes fail the first test.
    if (width < 64 || height < 64 || (width & (width - 1)) != 0 || (height & (height - 1)) != 0) {
        return 0;
    }
    // At most 2^30 x 2^30 words: the byte count fits in 64 bits.
    std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    auto* texels = static_cast<std::uint8_t*>(std::calloc(count, 4));
    if (texels == nullptr) {
        return 0; // out of memory: no texture rather than a partial one
    }

    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);

    // The bottom row of the declared area becomes texel row 0, so the picture
    // stands upright when t grows upward. Alpha is 255 whatever the picture holds.
    std::uint8_t* texel = texels;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = ReadImagePixel(image, x, y);
            texel[0] = static_cast<std::uint8_t>(pixel >> 16);
            texel[1] = static_cast<std::uint8_t>(pixel >> 8);
            texel[2] = static_cast<std::uint8_t>(pixel);
            texel[3] = 255;
            texel += 4;
        }
    }

    // Bit 3 asks for RGBA exactly as bit 0 does.
    GLint internalFormat = (flags & 9) != 0 ? GL_RGBA : GL_RGB;
    GLint filter = (flags & 4) != 0 ? GL_NEAREST : GL_LINEAR;
    GLint minFilter = filter;
    if ((flags & 2) != 0) {
        gluBuild2DMipmaps(GL_TEXTURE_2D, internalFormat, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                          texels);
        // NOTE: nearest texels pair with GL_LINEAR_MIPMAP_NEAREST, not NEAREST_MIPMAP_NEAREST.
        minFilter = (flags & 4) != 0 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texels);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);

    std::free(texels);
    return name;
}
