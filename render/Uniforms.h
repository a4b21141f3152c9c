#pragma once
// Uniform values by name, and the slots a pass keeps them in. A pass looks up
// a slot's location once per program it builds and pushes every slot right
// before it draws; setting a value only writes the slot.

#include <GL/gl.h>

#include <string>
#include <string_view>

namespace qmgl {

struct Uniform1f {
    Uniform1f(std::string_view name, float value) : name(name), value(value) {}
    std::string_view name;
    float value;
};

struct Uniform2f {
    Uniform2f(std::string_view name, float x, float y) : name(name), x(x), y(y) {}
    std::string_view name;
    float x;
    float y;
};

// One float or vec2 uniform of a pass.
struct UniformSlot {
    std::string name;
    int components = 1;  // 1: float, 2: vec2
    float value[2] = {};
    GLint location = -1;  // in the pass's current program; -1: not declared there

    // Looks the location up in program (after each link).
    void locate(GLuint program);
    // Sets the value on the program in use; a no-op when it is not declared.
    void apply() const;
};

}  // namespace qmgl
