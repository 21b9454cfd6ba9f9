// Light settings in the browser. Its GL emulation throws on GL_SPOT_DIRECTION, which
// would stop start-up before anything is drawn. The spot directions are left out:
// lighting is never enabled, so they have no visible effect.
#include "platform/gl_light.h"

void SetLightSpotDirection(GLenum, const GLfloat[4]) {}
