/*
 * Builds the show's four scenes as chains of render passes and loads the embedded GLSL sources
 * into the shader store. Each chain is built from its first pass to its last, with each pass
 * taking the one before it as input, and the last Buffer becomes the scene's root. buildScenes
 * takes each scene's length from kRunningOrder by index, so its push order must follow that table.
 */
#include "content/SceneTable.h"

#include <cstdint>
#include <memory>

#include "content/EmbeddedShaders.h"

namespace content {
namespace {

using qmgl::Buffer;

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr char kSceneName[] = "introScene";

// Only a pass with a previous Buffer gets the constructor that takes an input; a first pass gets
// the one without.
std::shared_ptr<Buffer> pass(int w, int h, const char* name, const char* vs, const char* fs,
                             std::shared_ptr<Buffer> input = nullptr) {
    if (!input) return std::make_shared<Buffer>(w, h, name, vs, fs);
    return std::make_shared<Buffer>(w, h, name, vs, fs, std::move(input));
}

// source -> anti-aliasing -> scan lines
std::shared_ptr<Buffer> postChain(int w, int h, const char* sceneShader) {
    auto source = pass(w, h, "intro", "shaders/tollan.vs", sceneShader);
    auto fxaa = pass(w, h, "fxaa", "shaders/fxaa.vs", "shaders/fxaa.fs", source);
    return pass(w, h, "post", "shaders/post.vs", "shaders/post.fs", fxaa);
}

// noise texture -> mountain -> anti-aliasing -> colour fringe and scan lines
std::shared_ptr<Buffer> mountainChain(int w, int h) {
    auto noise = pass(w, h, "intro", "shaders/demo.vs", "done/mountainNoise.fs");
    auto mountain = pass(w, h, "fxaa", "shaders/demo.vs", "done/mountain.fs", noise);
    auto fxaa = pass(w, h, "fxaa", "shaders/fxaa.vs", "shaders/fxaa.fs", mountain);
    return pass(w, h, "post", "shaders/demo.vs", "done/mountainPost.fs", fxaa);
}

Scene scene(std::shared_ptr<Buffer> root, int64_t seconds) {
    // Seconds become int64 nanoseconds, e.g. 77 s gives 77,000,000,000 ns, which an int32 could
    // not hold.
    return Scene(kSceneName, std::move(root), seconds * kNanosecondsPerSecond);
}

}  // namespace

void addShaderSources(qmgl::ShaderSources& sources) {
    for (size_t i = 0; i < kEmbeddedShaderCount; ++i) {
        const EmbeddedShader& shader = kEmbeddedShaders[i];
        // The string takes exactly size bytes from text, so the terminating NUL is never part of
        // the stored source.
        sources.set(shader.key, std::string(shader.text, shader.size));
    }
}

std::vector<Scene> buildScenes(int width, int height) {
    std::vector<Scene> scenes;
    // Index 0 must be the lava intro. Each push must use the kRunningOrder entry whose name
    // matches its shader, or tools reading that table will place show times in the wrong scene.
    scenes.push_back(
        scene(postChain(width, height, "done/lavaIntro.fs"), kRunningOrder[0].seconds));
    scenes.push_back(scene(mountainChain(width, height), kRunningOrder[1].seconds));
    scenes.push_back(
        scene(postChain(width, height, "done/lavaScene2.fs"), kRunningOrder[2].seconds));
    scenes.push_back(scene(postChain(width, height, "done/outro.fs"), kRunningOrder[3].seconds));
    return scenes;
}

}  // namespace content
