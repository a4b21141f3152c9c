#pragma once
// The store of GLSL texts, looked up by key ("shaders/post.fs",
// "done/outro.fs"). Filled once at start-up from the texts built into the
// program; passes fetch their stages from it whenever they build a program.

#include <string>
#include <unordered_map>

namespace qmgl {

class ShaderSources {
  public:
    // Inserts or replaces the text under key.
    void set(const std::string& key, const std::string& text) { texts_[key] = text; }

    // The text under key; a missing key is added with an empty text, which
    // then fails to compile and is reported by the pass that asked.
    const std::string& get(const std::string& key) { return texts_[key]; }

    size_t size() const { return texts_.size(); }

    // The one store of the process.
    static ShaderSources& global();

  private:
    std::unordered_map<std::string, std::string> texts_;
};

}  // namespace qmgl
