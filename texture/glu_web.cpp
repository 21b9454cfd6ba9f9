// The one GLU call of the program, for the browser, which has no GLU: the same
// mipmap chain as the desktop's (texture/mipmap.cpp).
#include <GL/glu.h>

#include "texture/mipmap.h"

GLint GLAPIENTRY gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width,
                                   GLsizei height, GLenum format, GLenum type, const void* data) {
    return BuildMipmaps(target, internalFormat, width, height, format, type, data);
}
