#pragma once
// OpenGL 1.1 from the system library and the later entry points' types and constants.
#include <GL/gl.h>
#include <GL/glext.h>
