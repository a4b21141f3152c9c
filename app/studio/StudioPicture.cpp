/*
 * Draws the show's scenes at a time the studio chooses, and swaps shader programs when a stage's
 * text is edited. The constructor builds the scenes into a DemoState whose clock is put on manual
 * time, so draw only sets that time and renders. replaceProgram builds a new program for each pass
 * that uses a key, held in owning wrappers. Only after all of them build are the old programs
 * deleted and the text stored in the global ShaderSources, so a failure leaves every pass and the
 * store as they were. scenes lays the scene durations end to end as spans.
 */
#include "app/studio/StudioPicture.h"

#include <utility>

#include "app/GLFunctions.h"
#include "app/studio/StudioText.h"
#include "content/SceneTable.h"
#include "render/ShaderSources.h"

namespace studio {

namespace {

// A shader or program object that deletes itself unless released.
class ShaderName {
  public:
    // Owns a name from glCreateShader; a zero name is never deleted, and copying is removed so one
    // shader cannot be deleted twice.
    explicit ShaderName(GLuint name) : name_(name) {}
    ~ShaderName() {
        if (name_ != 0) gl.glDeleteShader(name_);
    }
    ShaderName(const ShaderName&) = delete;
    ShaderName& operator=(const ShaderName&) = delete;
    GLuint get() const { return name_; }

  private:
    GLuint name_;
};

// Creates its program on construction; moving leaves the source holding 0, so only one owner
// deletes it, and release hands the name to a pass that then owns it.
class ProgramName {
  public:
    ProgramName() : name_(gl.glCreateProgram()) {}
    ~ProgramName() {
        if (name_ != 0) gl.glDeleteProgram(name_);
    }
    ProgramName(ProgramName&& other) noexcept : name_(std::exchange(other.name_, 0)) {}
    ProgramName(const ProgramName&) = delete;
    ProgramName& operator=(const ProgramName&) = delete;
    GLuint get() const { return name_; }
    GLuint release() { return std::exchange(name_, 0); }

  private:
    GLuint name_;
};

// Compiles one stage; "" or the driver's log.
std::string compileStage(GLuint shader, const std::string& text) {
    // The length is passed explicitly, so the driver does not look for a terminating NUL.
    const GLchar* data = text.data();
    const GLint length = static_cast<GLint>(text.size());
    gl.glShaderSource(shader, 1, &data, &length);
    gl.glCompileShader(shader);
    GLint ok = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return "";
    GLint logLength = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    // The buffer takes the reported length, including the terminator, and is at least one byte;
    // when the driver gives no text, the first byte stays NUL and the caller gets "does not
    // compile".
    std::string log(logLength > 1 ? static_cast<size_t>(logLength) : 1, '\0');
    gl.glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    return log.empty() || log[0] == '\0' ? "does not compile" : log;
}

struct BuiltProgram {
    ProgramName program;
    std::string error;  // "" when it built
};

// The labels name each stage's file in an error: the edited file by the path
// the user knows, the other stage by its key.
BuiltProgram buildProgram(const std::string& vertexText, const std::string& fragmentText,
                          const std::string& vertexLabel, const std::string& fragmentLabel,
                          const std::string& linkLabel) {
    BuiltProgram built;
    // Both shader objects are deleted on every return path when these wrappers leave scope.
    ShaderName vertex(gl.glCreateShader(GL_VERTEX_SHADER));
    ShaderName fragment(gl.glCreateShader(GL_FRAGMENT_SHADER));
    // The vertex stage is checked first; when it fails, the fragment stage is never compiled and
    // the error carries vertexLabel.
    if (std::string log = compileStage(vertex.get(), vertexText); !log.empty()) {
        built.error = describeShaderLog(vertexLabel, log);
        return built;
    }
    if (std::string log = compileStage(fragment.get(), fragmentText); !log.empty()) {
        built.error = describeShaderLog(fragmentLabel, log);
        return built;
    }
    const GLuint program = built.program.get();
    gl.glAttachShader(program, vertex.get());
    gl.glAttachShader(program, fragment.get());
    gl.glLinkProgram(program);
    // Detaching after the link lets the ShaderName destructors free the shader objects at once,
    // while the linked program keeps its binary.
    gl.glDetachShader(program, vertex.get());
    gl.glDetachShader(program, fragment.get());
    GLint linked = GL_FALSE;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        // A link log longer than this buffer is cut short; an empty one becomes "does not link".
        char log[4096] = {};
        gl.glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        built.error = describeShaderLog(linkLabel, *log ? log : "does not link");
    }
    return built;
}

}  // namespace

// The quad is made before the scenes are built, and manual time 0 with a restarted clock means the
// clock reads only what draw sets.
StudioPicture::StudioPicture(int width, int height) : width_(width), height_(height) {
    demo_.createQuad();
    content::buildScenes(demo_, width, height);
    // The studio sets the clock itself: elapsed time is the show time it draws.
    demo_.setManualTime(0);
    demo_.restartClock();
}

StudioPicture::~StudioPicture() {
    demo_.deleteQuad();
    demo_.scenes.clear();
}

// Wall time plays no part: the frame shows exactly showTime, so a paused or seeked show draws the
// same picture again.
void StudioPicture::draw(int64_t showTime) {
    demo_.setManualTime(showTime);
    demo_.setFrameUniforms(width_, height_);
    demo_.render();
}

// E.g. a key used as the fragment stage by three passes in two scenes gives three new programs and
// passes = 3.
ProgramReload StudioPicture::replaceProgram(const std::string& key, const std::string& source,
                                            const std::string& fileLabel) {
    ProgramReload result;
    qmgl::ShaderSources& store = qmgl::ShaderSources::global();
    std::vector<std::pair<qmgl::Buffer*, ProgramName>> rebuilt;
    for (const Scene& scene : demo_.scenes) {
        for (const auto& pass : scene.collectBuffers()) {
            // A pass that takes key for both stages gets source for both.
            const bool vertexChanged = pass->vertexShaderKey == key;
            const bool fragmentChanged = pass->fragmentShaderKey == key;
            if (!vertexChanged && !fragmentChanged) continue;
            // The other stage comes from the store, which still holds key's old text until every
            // build has succeeded.
            const std::string vertexText =
                vertexChanged ? source : store.get(pass->vertexShaderKey);
            const std::string fragmentText =
                fragmentChanged ? source : store.get(pass->fragmentShaderKey);
            BuiltProgram built = buildProgram(
                vertexText, fragmentText, vertexChanged ? fileLabel : pass->vertexShaderKey,
                fragmentChanged ? fileLabel : pass->fragmentShaderKey, fileLabel);
            // The first failure ends the scan; programs already built are deleted by their
            // ProgramName destructors when rebuilt is destroyed.
            if (!built.error.empty()) {
                result.error = built.error;
                return result;  // the new names go with `rebuilt`; every pass keeps its program
            }
            rebuilt.emplace_back(pass.get(), std::move(built.program));
        }
    }
    // This is reached only when every pass built; each old program is deleted and the new name is
    // released into the pass so its wrapper won't delete it.
    for (auto& [pass, program] : rebuilt) {
        gl.glDeleteProgram(pass->program);
        pass->program = program.release();
    }
    // The text is stored last, so a failed build leaves the old text for later pairings; when no
    // pass uses key, passes is 0 but the text is still stored.
    store.set(key, source);
    result.passes = static_cast<int>(rebuilt.size());
    return result;
}

bool StudioPicture::usesKey(const std::string& key) const {
    for (const Scene& scene : demo_.scenes) {
        for (const auto& pass : scene.collectBuffers()) {
            if (pass->vertexShaderKey == key || pass->fragmentShaderKey == key) return true;
        }
    }
    return false;
}

// Starts accumulate from zero: durations 10, 20 and 5 give starts 0, 10 and 30, each labelled from
// its passes' fragment keys.
std::vector<SceneSpan> StudioPicture::scenes() const {
    std::vector<SceneSpan> spans;
    int64_t start = 0;
    for (const Scene& scene : demo_.scenes) {
        std::vector<std::string> keys;
        for (const auto& pass : scene.collectBuffers()) keys.push_back(pass->fragmentShaderKey);
        spans.push_back({sceneLabel(keys), start, scene.duration});
        start += scene.duration;
    }
    return spans;
}

}  // namespace studio
