#pragma once
// One render pass: a program built from two keyed shader stages, drawn once
// over the full-screen quad into its own render target, or into the window
// when it is a scene's root. Its inputs' colour textures are bound to units
// 0, 1, ... as "inTexture0", "inTexture1", ...
//
// Uniform locations are looked up once per program the pass builds, so a
// draw with uniforms already set allocates nothing and asks the driver for no
// names.
//
// Always held through shared pointers; owns its program, framebuffer and
// colour texture, whose owners delete them with the pass (the GL context must
// be current then).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gl/GlObjects.h"
#include "render/RenderTarget.h"
#include "render/Uniforms.h"

namespace qmgl {

class Buffer {
  public:
    Buffer(int width, int height, std::string name, std::string vertexShaderKey,
           std::string fragmentShaderKey);
    Buffer(int width, int height, std::string name, std::string vertexShaderKey,
           std::string fragmentShaderKey, std::shared_ptr<Buffer> input);

    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // (Re)builds the program from the two keys. Compile and link failures are
    // written to stderr with the key and the driver's log; the pass keeps the
    // program name and draws with it regardless. Returns false on failure.
    bool compile();

    // Builds the program again from the two keys, for a stage whose text has
    // changed; the new program replaces the old only when it compiles and
    // links, so a failed edit leaves the pass drawing as before.
    bool rebuild();

    // Why the last compile or rebuild failed, for tools that show it: the
    // stage's key ("" when the program did not link) and the driver's log.
    // Both empty after a build that worked.
    struct BuildError {
        std::string key;
        std::string log;
    };
    BuildError lastError;

    // Gives the pass an off-screen target to draw into instead of the window.
    void setTarget(RenderTarget target);

    // Draws the pass. The quad's vertex array must be bound and every input
    // drawn this frame.
    void render();

    // Sets what the named uniform gets at the following draws. The first value
    // for a name adds its slot and looks up its location; later ones only
    // write the slot.
    void setUniform(const Uniform1f& value);
    void setUniform(const Uniform2f& value);

    // The slot of the named uniform; null when it was never set.
    const UniformSlot* findUniform(std::string_view name) const;

    std::vector<std::shared_ptr<Buffer>> inputs;
    std::string name;
    GlProgram program;
    GlFramebuffer framebuffer;  // 0: draws into the window
    GlTexture colorTexture;     // 0 when the pass has no target
    int width;
    int height;
    std::vector<UniformSlot> uniforms;
    std::string vertexShaderKey;
    std::string fragmentShaderKey;

  private:
    GlProgram buildProgram(bool& ok);
    UniformSlot& slot(std::string_view name, int components);
    // Looks up every location again, for a newly built program.
    void locateUniforms();

    // "inTexture<i>" in the current program, one per input; refilled when
    // the program or the number of inputs changes.
    std::vector<GLint> samplerLocations_;
};

}  // namespace qmgl
