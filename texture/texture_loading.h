// The three textures of the figure, made from the pictures beside the executable.
#pragma once

#include <GL/gl.h>

#include <string>

#include "formats/image.h"

// One texture name per slot (SLOT_BODY, SLOT_HAIR, SLOT_FACE); 0 means none.
extern GLuint textureIds[4];

// Loads the three pictures from AssetDirectory() (in the program, the executable's
// directory); always true.
bool LoadTextures();

// LoadTextures with the pictures looked for in the given directory instead.
bool LoadTexturesFrom(const std::string& directory);

// The texture LoadTextures makes for slot (SLOT_BODY to SLOT_FACE) from the shared
// buffer as it stands once that slot's picture is read: its size and flags.
GLuint MakeSlotTexture(const ImageBuffer* image, int slot);

// A texture from the buffer's top-left width x height pixels, left bound; 0 when
// the size is below 64 or not a power of two.
GLuint MakeTexture(const ImageBuffer* image, int width, int height, int flags);
