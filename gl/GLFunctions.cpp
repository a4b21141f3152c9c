/*
 * Resolves the GL entry points listed by the TARSK_GL_FUNCTIONS X-macro into the global table gl.
 * The same list expands into the name array, the table members, the loader and the missing check,
 * so all four share one order. Each name is asked of a primary lookup, then of a fallback, and a
 * bogus answer from either becomes null. glGetProgramInfoLog is loaded outside the list.
 */
#include "gl/GLFunctions.h"

#include <cstdint>
#include <cstdio>

GLFunctions gl;

namespace {

constexpr const char* kNames[] = {
#define TARSK_GL_NAME(name, type, called) #name,
    TARSK_GL_FUNCTIONS(TARSK_GL_NAME)
#undef TARSK_GL_NAME
};
// The loader indexes kNames once per listed function, so this count check keeps it from reading
// past the array.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == kGLFunctionCount);

// Some drivers answer an unknown name with a small integer or all bits set
// instead of null.
bool isBogusAddress(platform::GlProc proc) {
    auto value = reinterpret_cast<intptr_t>(proc);
    // -1 is the all-bits-set answer seen as a signed integer.
    return value == 0 || value == 1 || value == 2 || value == 3 || value == -1;
}

platform::GlProc windowLookup(void* context, const char* name) {
    return static_cast<platform::GlWindow*>(context)->getProcAddress(name);
}

platform::GlProc libraryLookup(void*, const char* name) {
    return platform::glLibrarySymbol(name);
}

platform::GlProc lookup(GlLookup primary, void* context, GlLookup fallback, const char* name) {
    platform::GlProc proc = primary(context, name);
    // The fallback gets the same context; libraryLookup ignores it.
    if (isBogusAddress(proc)) proc = fallback(context, name);
    return isBogusAddress(proc) ? nullptr : proc;
}

}  // namespace

const char* const* glFunctionNames() {
    return kNames;
}

void loadGLFunctions(GlLookup primary, void* context, GlLookup fallback) {
    int index = 0;
#define TARSK_GL_LOAD(name, type, called) \
    gl.name = reinterpret_cast<type>(lookup(primary, context, fallback, kNames[index++]));
    TARSK_GL_FUNCTIONS(TARSK_GL_LOAD)
#undef TARSK_GL_LOAD
    gl.glGetProgramInfoLog = reinterpret_cast<PFNGLGETPROGRAMINFOLOGPROC>(
        lookup(primary, context, fallback, "glGetProgramInfoLog"));
}

void loadGLFunctions(platform::GlWindow& window) {
    loadGLFunctions(windowLookup, &window, libraryLookup);
}

bool glVersionIsEnough(const char* version) {
    int major = 0, minor = 0;
    // Both numbers must parse. For example, "4.6 (Compatibility Profile)" gives 4 and 6, which is
    // enough, "3.3" is not, and a bare "4" fails.
    if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
    return major > kRequiredGlMajor || (major == kRequiredGlMajor && minor >= kRequiredGlMinor);
}

std::string glVersionText() {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Without a current context glGetString can return null, which becomes "".
    return version ? version : "";
}

std::string glRendererText() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer ? renderer : "";
}

std::vector<std::string> missingGLFunctions() {
    std::vector<std::string> missing;
#define TARSK_GL_CHECK(name, type, called) \
    if (called && !gl.name) missing.push_back(#name);
    TARSK_GL_FUNCTIONS(TARSK_GL_CHECK)
#undef TARSK_GL_CHECK
    return missing;
}
