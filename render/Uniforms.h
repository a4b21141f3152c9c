#pragma once
// Named uniform values. The frame loop hands one of each to every pass; a
// pass pushes its copies into its own program right before it draws.

#include <GL/gl.h>

#include <string>

namespace qmgl {

class UniformBase {
  public:
    explicit UniformBase(std::string name) : name(std::move(name)) {}
    virtual ~UniformBase() = default;
    // Sets the value on program, which must be in use; a name the program
    // does not declare is a no-op.
    virtual void apply(GLuint program) const = 0;

    std::string name;
};

class Uniform1f final : public UniformBase {
  public:
    Uniform1f(std::string name, float value) : UniformBase(std::move(name)), value(value) {}
    void apply(GLuint program) const override;

    float value;
};

class Uniform2f final : public UniformBase {
  public:
    Uniform2f(std::string name, float x, float y) : UniformBase(std::move(name)), x(x), y(y) {}
    void apply(GLuint program) const override;

    float x;
    float y;
};

}  // namespace qmgl
