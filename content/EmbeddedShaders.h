#pragma once
// The GLSL files of content/, built into the program.

#include <cstddef>

namespace content {

struct EmbeddedShader {
    const char* key;   // path below content/, e.g. "done/outro.fs"
    const char* text;  // NUL-terminated; size excludes the NUL
    size_t size;
};

extern const EmbeddedShader kEmbeddedShaders[];
extern const size_t kEmbeddedShaderCount;

}  // namespace content
