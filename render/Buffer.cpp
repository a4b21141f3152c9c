/*
 * Builds and draws one render pass. Each stage's text is assembled from ShaderSources and
 * compiled; buildProgram then links both stages and records the first failure in lastError.
 * compile and rebuild install the result and look up the uniform locations again. setUniform keeps
 * values in slots that render applies at every draw, after it binds the target, the program and
 * each input's texture to its own unit. The sampler locations are cached and refetched whenever
 * the program changes.
 */
#include "render/Buffer.h"

#include <cstdio>
#include <cstring>

#include "gl/GLFunctions.h"
#include "render/ShaderSources.h"

namespace qmgl {
namespace {

// snprintf truncates to 31 characters, which leaves 22 digits for the index after the nine of
// "inTexture".
constexpr size_t kSamplerNameSize = 32;  // "inTexture" and any index

// "" when the stage compiled, else the driver's log (never empty then).
std::string compileStage(GLuint shader, const std::string& key) {
    const std::string text = ShaderSources::global().assemble(key);
    const GLchar* data = text.data();
    const GLint length = static_cast<GLint>(text.size());
    gl.glShaderSource(shader, 1, &data, &length);
    gl.glCompileShader(shader);
    GLint ok = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return "";
    GLint logLength = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    // GL_INFO_LOG_LENGTH counts the terminator, so 0 or 1 means there is no log. At least one byte
    // keeps log.data() writable.
    std::string log(logLength > 1 ? static_cast<size_t>(logLength) : 1, '\0');
    gl.glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    std::fprintf(stderr, "tarsk: shader \"%s\" does not compile%s\n%s\n", key.c_str(),
                 text.empty() ? " (no such shader)" : "", log.c_str());
    // Cut at the driver's terminator so no trailing zeros remain. An empty log falls back to fixed
    // text, so a failure never returns "".
    log.resize(std::strlen(log.c_str()));
    return log.empty() ? "does not compile" : log;
}

}  // namespace

Buffer::Buffer(int width, int height, std::string name, std::string vertexShaderKey,
               std::string fragmentShaderKey)
    : name(std::move(name)),
      width(width),
      height(height),
      vertexShaderKey(std::move(vertexShaderKey)),
      fragmentShaderKey(std::move(fragmentShaderKey)) {
    compile();
}

Buffer::Buffer(int width, int height, std::string name, std::string vertexShaderKey,
               std::string fragmentShaderKey, std::shared_ptr<Buffer> input)
    : Buffer(width, height, std::move(name), std::move(vertexShaderKey),
             std::move(fragmentShaderKey)) {
    // The delegating constructor has already compiled the program; this only records the input.
    inputs.push_back(std::move(input));
}

bool Buffer::compile() {
    bool ok = false;
    program = buildProgram(ok);
    // Every slot's location belonged to the previous program, so each one has to be looked up
    // again.
    locateUniforms();
    return ok;
}

bool Buffer::rebuild() {
    bool ok = false;
    GlProgram built = buildProgram(ok);
    if (ok) {
        program = std::move(built);
        locateUniforms();
    }
    return ok;
}

void Buffer::locateUniforms() {
    for (UniformSlot& uniform : uniforms) uniform.locate(program.id());
    // Emptying the cache makes the next render fetch the inTexture locations from the new program.
    samplerLocations_.clear();
}

UniformSlot& Buffer::slot(std::string_view name, int components) {
    for (UniformSlot& uniform : uniforms) {
        if (uniform.name == name) {
            // components is overwritten on every call, so a name set first as 1f and later as 2f
            // is then applied with two components.
            uniform.components = components;
            return uniform;
        }
    }
    UniformSlot& added = uniforms.emplace_back();
    added.name = name;
    added.components = components;
    added.locate(program.id());
    return added;
}

void Buffer::setUniform(const Uniform1f& value) {
    slot(value.name, 1).value[0] = value.value;
}

void Buffer::setUniform(const Uniform2f& value) {
    UniformSlot& uniform = slot(value.name, 2);
    uniform.value[0] = value.x;
    uniform.value[1] = value.y;
}

const UniformSlot* Buffer::findUniform(std::string_view name) const {
    for (const UniformSlot& uniform : uniforms) {
        if (uniform.name == name) return &uniform;
    }
    return nullptr;
}

void Buffer::setTarget(RenderTarget target) {
    framebuffer = std::move(target.framebuffer);
    colorTexture = std::move(target.colorTexture);
}

GlProgram Buffer::buildProgram(bool& ok) {
    GlProgram built = makeProgram();
    GLuint vertex = gl.glCreateShader(GL_VERTEX_SHADER);
    GLuint fragment = gl.glCreateShader(GL_FRAGMENT_SHADER);
    lastError = {};
    // Both stages are compiled even when the first fails, so both logs are printed, but only the
    // first failure goes into lastError.
    if (std::string log = compileStage(vertex, vertexShaderKey); !log.empty()) {
        lastError = {vertexShaderKey, std::move(log)};
    }
    if (std::string log = compileStage(fragment, fragmentShaderKey);
        !log.empty() && lastError.log.empty()) {
        lastError = {fragmentShaderKey, std::move(log)};
    }
    ok = lastError.log.empty();
    gl.glAttachShader(built.id(), vertex);
    gl.glAttachShader(built.id(), fragment);
    // The program is linked even after a stage has failed; ok is then already false, and the link
    // log is not recorded.
    gl.glLinkProgram(built.id());
    GLint linked = GL_FALSE;
    gl.glGetProgramiv(built.id(), GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE && ok) {
        // A stage that did not compile already said why; report the link only
        // when it is the first failure.
        char log[4096] = {};
        // The function pointer is tested before the call; without it the zeroed buffer leads to
        // "does not link".
        if (gl.glGetProgramInfoLog) gl.glGetProgramInfoLog(built.id(), sizeof(log), nullptr, log);
        std::fprintf(stderr, "tarsk: program \"%s\" + \"%s\" does not link\n%s\n",
                     vertexShaderKey.c_str(), fragmentShaderKey.c_str(), log);
        lastError = {"", *log ? log : "does not link"};
    }
    // Once linked, the program no longer needs its shader objects, so none of them outlive this
    // call.
    gl.glDetachShader(built.id(), vertex);
    gl.glDetachShader(built.id(), fragment);
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(fragment);
    ok = ok && linked == GL_TRUE;
    return built;
}

void Buffer::render() {
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.id());
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.glUseProgram(program.id());
    // Only the counts are compared. locateUniforms empties the cache for a new program, and a
    // change in the number of inputs refills it. With two inputs, inTexture0 is read from unit 0
    // and inTexture1 from unit 1.
    if (samplerLocations_.size() != inputs.size()) {
        samplerLocations_.clear();
        for (size_t i = 0; i < inputs.size(); ++i) {
            char sampler[kSamplerNameSize];
            std::snprintf(sampler, sizeof(sampler), "inTexture%zu", i);
            samplerLocations_.push_back(gl.glGetUniformLocation(program.id(), sampler));
        }
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        // Sampler i is pointed at texture unit i, the same unit the loop below binds input i to. A
        // sampler the program lacks has location -1, which GL ignores.
        gl.glUniform1i(samplerLocations_[i], static_cast<GLint>(i));
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, inputs[i]->colorTexture.id());
    }
    for (const UniformSlot& uniform : uniforms) uniform.apply();
    // The six vertices are the quad's two triangles from createQuad; the caller binds its vertex
    // array.
    glDrawArrays(GL_TRIANGLES, 0, 6);
    // Unbinding both leaves the window as the target of whatever draws next.
    gl.glUseProgram(0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace qmgl
