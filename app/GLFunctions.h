#pragma once
// The GL entry points beyond OpenGL 1.1, fetched at run time once the context
// is current. Everything on the picture side calls them through `gl`.

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "app/GLFunctionList.inc"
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

// What the show needs but the context lacks: "OpenGL 4.3" when the version is
// older, and the name of every entry point the show calls that is still null.
std::vector<std::string> missingGLFeatures();
