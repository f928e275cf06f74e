// The names of the device setting GLAPI (the schema's allowed values), by
// mode number.
#ifndef GL_MODES_H
#define GL_MODES_H

namespace gltest {

inline const char* const kGLAPINames[9] = {
    "None",
    "OpenGL ES 1.0 Common-Lite",
    "OpenGL ES 1.1 Common-Lite",
    "OpenGL ES 1.0 Common",
    "OpenGL ES 1.1 Common",
    "OpenGL ES 2.0",
    "OpenGL ES by GLESVersion",
    "OpenGL ES 1.1 Common (qualcomm)",
    "OpenGL ES 2.0 (qualcomm)",
};

}  // namespace gltest

#endif
