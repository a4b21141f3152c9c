#pragma once
// One render pass: a program built from two keyed shader stages, drawn once
// over the full-screen quad into its own render target, or into the window
// when it is a scene's root. Its inputs' colour textures are bound to units
// 0, 1, ... as "inTexture0", "inTexture1", ...
//
// Always held through shared pointers; owns its program, framebuffer and
// colour texture and deletes them with itself (the GL context must be current).

#include <GL/gl.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/Uniforms.h"

namespace qmgl {

class Buffer {
  public:
    Buffer(int width, int height, std::string name, std::string vertexShaderKey,
           std::string fragmentShaderKey);
    Buffer(int width, int height, std::string name, std::string vertexShaderKey,
           std::string fragmentShaderKey, std::shared_ptr<Buffer> input);
    ~Buffer();

    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // (Re)builds the program from the two keys. Compile and link failures are
    // written to stderr with the key and the driver's log; the pass keeps the
    // program name and draws with it regardless. Returns false on failure.
    bool compile();

    // Draws the pass. The quad's vertex array must be bound and every input
    // drawn this frame.
    void render();

    std::vector<std::shared_ptr<Buffer>> inputs;
    std::string name;
    GLuint program = 0;
    GLuint framebuffer = 0;
    GLuint colorTexture = 0;
    int width;
    int height;
    std::unordered_map<std::string, std::shared_ptr<UniformBase>> uniforms;
    std::string vertexShaderKey;
    std::string fragmentShaderKey;
};

}  // namespace qmgl
