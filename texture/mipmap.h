// The mipmap chain of a picture, texel for texel the one that the desktop's GLU
// (gluBuild2DMipmaps) makes, for systems that have no GLU (the browser).
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

// One picture of 8-bit components, rows packed tightly, row 0 first.
struct MipmapPicture {
    int width;
    int height;
    int components; // 1 to 4 bytes per pixel
    std::vector<std::uint8_t> bytes;
};

// The side that a side of this length is scaled to before halving: the nearest power
// of two, where 1.5 times a power rounds up (3 gives 4, 5 gives 4, 6 gives 8).
int NearestPowerOfTwo(int length);

// Scales a picture to another size with GLU's box filter: each output pixel is the
// area-weighted mean of the input pixels that its box covers, in single precision,
// truncated. Sizes of exactly half in both directions take the 2 x 2 mean instead.
MipmapPicture ScalePicture(const MipmapPicture& picture, int width, int height);

// The next level of the chain: 2 x 2 means rounded to nearest (halves rounded up);
// a picture one pixel wide or high takes the mean of 2 pixels, rounded down.
MipmapPicture HalvePicture(const MipmapPicture& picture);

// Every level of the chain, level 0 first: the picture scaled to powers of two (at
// most limit on a side), then halved, each side stopping at 1, until 1 x 1.
std::vector<MipmapPicture> MipmapChain(const MipmapPicture& picture, int limit);

// gluBuild2DMipmaps for unsigned bytes in GL_RGBA, GL_RGB, GL_LUMINANCE_ALPHA,
// GL_LUMINANCE or GL_ALPHA, rows aligned as GL_UNPACK_ALIGNMENT says: loads every
// level into the texture bound to target. 0, or GLU's error code when an argument
// is wrong.
GLint BuildMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                   GLenum format, GLenum type, const void* data);
