// Light settings that not every system's GL takes.
#pragma once

#include <GL/gl.h>

// Sets the spot direction of a light (glLightfv with GL_SPOT_DIRECTION) where the
// system's GL has it. gl_light_posix.cpp (Linux and Windows), gl_light_web.cpp.
void SetLightSpotDirection(GLenum light, const GLfloat direction[4]);
