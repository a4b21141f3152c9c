/*
 * Checks the GL function table: its names sit at fixed positions, and the loader resolves each
 * name through a driver lookup. Where the driver answers with a junk value, the loader asks a
 * second, library lookup for that name alone. A map-driven fake driver and a counting fake library
 * show, by which marker each slot ends up holding, who answered every name.
 */
#include "gl/GLFunctions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

namespace {

// A fake driver: answers some names with a junk value, the rest with a marker.
std::map<std::string, intptr_t> driverAnswers;
// Counts fakeLibrary calls; reset before each load so the count covers that load only.
int fallbackCalls = 0;

// Two distinct functions whose addresses tell apart a driver answer from a library answer.
void marker() {}
void libraryMarker() {}

platform::GlProc fakeDriver(void*, const char* name) {
    auto it = driverAnswers.find(name);
    if (it != driverAnswers.end()) return reinterpret_cast<platform::GlProc>(it->second);
    return &marker;
}

platform::GlProc fakeLibrary(void*, const char* name) {
    ++fallbackCalls;
    // Null for this name, so a name neither lookup resolves can be checked to stay null.
    if (std::strcmp(name, "glDebugMessageCallbackAMD") == 0) return nullptr;
    return &libraryMarker;
}

TEST(GLFunctionsTest, TableHasTheSixtyThreeNamesInOrder) {
    const char* const* names = glFunctionNames();
    EXPECT_STREQ(names[0], "glActiveTexture");
    EXPECT_STREQ(names[11], "glCompileShader");
    EXPECT_STREQ(names[49], "glBindFramebuffer");
    EXPECT_STREQ(names[kGLFunctionCount - 1], "glUniform2f");
}

TEST(GLFunctionsTest, JunkAnswersFallBackToTheLibraryForThatNameOnly) {
    // The global table is overwritten by the load and restored at the end, so later tests see the
    // real entries.
    GLFunctions saved = gl;
    // The values 1, 2, 3, -1 and 0 come back from the driver as pointers; the test expects the
    // loader to reject each and ask the library.
    driverAnswers = {{"glUseProgram", 1},
                     {"glCreateShader", 2},
                     {"glUniform1f", 3},
                     {"glUniform2f", -1},
                     {"glDebugMessageCallbackAMD", 0}};
    fallbackCalls = 0;
    loadGLFunctions(fakeDriver, nullptr, fakeLibrary);
    EXPECT_EQ(reinterpret_cast<void*>(gl.glUseProgram), reinterpret_cast<void*>(&libraryMarker));
    EXPECT_EQ(reinterpret_cast<void*>(gl.glCreateShader), reinterpret_cast<void*>(&libraryMarker));
    EXPECT_EQ(reinterpret_cast<void*>(gl.glUniform1f), reinterpret_cast<void*>(&libraryMarker));
    EXPECT_EQ(reinterpret_cast<void*>(gl.glUniform2f), reinterpret_cast<void*>(&libraryMarker));
    EXPECT_EQ(gl.glDebugMessageCallbackAMD, nullptr) << "unresolved names stay null";
    EXPECT_EQ(reinterpret_cast<void*>(gl.glActiveTexture), reinterpret_cast<void*>(&marker));
    // One library call per listed name, five in all. Names the driver answered with marker, such
    // as glActiveTexture, never reach the library.
    EXPECT_EQ(fallbackCalls, 5);
    gl = saved;
}

}  // namespace
