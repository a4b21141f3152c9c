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

// A line of a stage or piece as its file has it, counted from 1.
struct SourceLine {
    std::string key;
    int line = 0;
};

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
    std::string assemble(const std::string& key) const;

    // Where line (from 1) of assemble(key) comes from, for error messages: the
    // stage or piece and its line there. A line past the end stays as it is.
    SourceLine origin(const std::string& key, int line) const;

    // Whether the stage key includes piece, directly or through other pieces.
    bool includes(const std::string& key, const std::string& piece) const;

    size_t size() const { return texts_.size(); }

    // The one store of the process.
    static ShaderSources& global();

  private:
    // Calls emit(text, key, line) for each line of the assembled program: the
    // text with its newline, and the stage or piece and line it comes from.
    template <typename Emit>
    void walk(const std::string& key, int depth, Emit& emit) const;

    std::unordered_map<std::string, std::string> texts_;
};

}  // namespace qmgl
