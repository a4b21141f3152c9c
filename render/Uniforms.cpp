#include "render/Uniforms.h"

#include "gl/GLFunctions.h"

namespace qmgl {

void Uniform1f::apply(GLuint program) const {
    gl.glUniform1f(gl.glGetUniformLocation(program, name.c_str()), value);
}

void Uniform2f::apply(GLuint program) const {
    gl.glUniform2f(gl.glGetUniformLocation(program, name.c_str()), x, y);
}

}  // namespace qmgl
