// What the GL loader reports missing: an entry point the show calls that no
// lookup resolves (junk addresses from both count as unresolved) is named;
// one the show never calls is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gl/GLFunctions.h"
#include "tests/support/GlTestContext.h"

namespace {

void marker() {}

// The driver gives junk for two names, the library gives another junk value
// for the first and nothing for the second; everything else resolves.
platform::GlProc junkDriver(void*, const char* name) {
    if (std::strcmp(name, "glUseProgram") == 0) return reinterpret_cast<platform::GlProc>(1);
    if (std::strcmp(name, "glDebugMessageCallbackAMD") == 0) {
        return reinterpret_cast<platform::GlProc>(-1);
    }
    return &marker;
}

platform::GlProc junkLibrary(void*, const char* name) {
    if (std::strcmp(name, "glUseProgram") == 0) return reinterpret_cast<platform::GlProc>(-1);
    return nullptr;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

class GLLoaderFeaturesTest : public GlTest {};

TEST_F(GLLoaderFeaturesTest, MissingFeaturesNameEveryUnresolvedEntryPointTheShowCalls) {
    EXPECT_TRUE(missingGLFunctions().empty()) << "the test context has everything";
    const GLFunctions saved = gl;
    loadGLFunctions(junkDriver, nullptr, junkLibrary);
    EXPECT_EQ(gl.glUseProgram, nullptr) << "junk from both lookups is no address";
    EXPECT_EQ(gl.glDebugMessageCallbackAMD, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(gl.glCompileShader), reinterpret_cast<void*>(&marker));
    const std::vector<std::string> missing = missingGLFunctions();
    gl = saved;
    EXPECT_TRUE(contains(missing, "glUseProgram"));
    EXPECT_FALSE(contains(missing, "glDebugMessageCallbackAMD")) << "the show never calls it";
    EXPECT_EQ(missing.size(), 1u);
}

}  // namespace
