// Light settings on the desktop systems, whose GL takes them all.
#include "platform/gl_light.h"

void SetLightSpotDirection(GLenum light, const GLfloat direction[4]) {
    glLightfv(light, GL_SPOT_DIRECTION, direction);
}
