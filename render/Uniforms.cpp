/*
 * Looks up a slot's uniform location in a linked program and uploads its one or two floats,
 * skipping uniforms the program lacks.
 */
#include "render/Uniforms.h"

#include "gl/GLFunctions.h"

namespace qmgl {

void UniformSlot::locate(GLuint program) {
    location = gl.glGetUniformLocation(program, name.c_str());
}

void UniformSlot::apply() const {
    if (location < 0) return;
    if (components == 1) {
        gl.glUniform1f(location, value[0]);
    } else {
        gl.glUniform2f(location, value[0], value[1]);
    }
}

}  // namespace qmgl
