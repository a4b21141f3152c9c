#pragma once
// The GL entry points beyond OpenGL 1.1, fetched at run time once the context
// is current. Everything on the picture side calls them through `gl`.

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "gl/GLFunctionList.inc"
#include "platform/GlWindow.h"

struct GLFunctions {
#define TARSK_GL_MEMBER(name, type, called) type name = nullptr;
    TARSK_GL_FUNCTIONS(TARSK_GL_MEMBER)
#undef TARSK_GL_MEMBER
    // Outside the table; only for reporting link failures.
    PFNGLGETPROGRAMINFOLOGPROC glGetProgramInfoLog = nullptr;
};

extern GLFunctions gl;

constexpr int kGLFunctionCount = 63;

// The table's names, in order.
const char* const* glFunctionNames();

// Fills `gl` through the context's lookup; where that gives 0, 1, 2, 3 or -1,
// asks the GL library itself. Unresolved names stay null.
void loadGLFunctions(platform::GlWindow& window);

// The same, with the two lookups given; tests use it to see the fall-back.
using GlLookup = platform::GlProc (*)(void* context, const char* name);
void loadGLFunctions(GlLookup primary, void* context, GlLookup fallback);

constexpr int kRequiredGlMajor = 4;
constexpr int kRequiredGlMinor = 3;

// True when a GL_VERSION text ("4.6 (Compatibility Profile) Mesa 23.2.1")
// names OpenGL 4.3 or later.
bool glVersionIsEnough(const char* version);

// The current context's GL_VERSION text; "" without a context.
std::string glVersionText();

// The current context's GL_RENDERER text (which driver and device draw); "" without one.
std::string glRendererText();

// The entry points the show calls that are still null after loading.
std::vector<std::string> missingGLFunctions();
