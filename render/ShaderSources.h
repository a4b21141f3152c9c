#pragma once
// The store of GLSL texts, looked up by key ("shaders/post.fs",
// "done/outro.fs", "pieces/noise.glsl"). Filled once at start-up from the
// texts built into the program; passes fetch their stages from it whenever
// they build a program.
//
// A stage names the shared pieces it uses with glslang's include lines,
//
//     #extension GL_GOOGLE_include_directive : require
//     #include "pieces/noise.glsl"
//
// so the reference compiler validates the file as it stands. The program the
// driver gets is assembled: the extension line goes, each include line is
// replaced by the piece's text (without the piece's leading comment lines,
// which describe it), so a piece is the very text it replaced.

#include <string>
#include <unordered_map>

namespace qmgl {

class ShaderSources {
  public:
    // Inserts or replaces the text under key.
    void set(const std::string& key, const std::string& text) { texts_[key] = text; }

    // The text under key as stored; a missing key is added with an empty
    // text, which then fails to compile and is reported by the pass that asked.
    const std::string& get(const std::string& key) { return texts_[key]; }

    // The program text of the stage key as the driver gets it (see above). A
    // piece that is not in the store, or that includes itself, becomes an
    // #error line naming it, so the driver's log says what is missing.
    std::string assemble(const std::string& key);

    // Whether the stage key includes piece, directly or through other pieces.
    bool includes(const std::string& key, const std::string& piece) const;

    size_t size() const { return texts_.size(); }

    // The one store of the process.
    static ShaderSources& global();

  private:
    void append(const std::string& key, int depth, std::string& out) const;

    std::unordered_map<std::string, std::string> texts_;
};

}  // namespace qmgl
