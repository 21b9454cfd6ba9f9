// The three textures of the figure, made from the pictures beside the executable.
#pragma once

#include <GL/gl.h>

#include "platform/image.h"

// One texture name per slot (SLOT_BODY, SLOT_HAIR, SLOT_FACE); 0 means none.
extern GLuint textureIds[4];

bool LoadTextures();
GLuint MakeTexture(const ImageBuffer* image, int width, int height, int flags);
