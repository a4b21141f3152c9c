#include "render/ShaderSources.h"

#include <gtest/gtest.h>

namespace {

TEST(ShaderSourcesTest, LookupIsCaseSensitiveAndAddsMissingKeys) {
    qmgl::ShaderSources sources;
    sources.set("done/outro.fs", "\n#version 430\n");
    EXPECT_EQ(sources.get("done/outro.fs"), "\n#version 430\n");
    EXPECT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources.get("done/Outro.fs"), "");
    EXPECT_EQ(sources.size(), 2u) << "a missing key is added with an empty text";
}

TEST(ShaderSourcesTest, SetReplacesText) {
    qmgl::ShaderSources sources;
    sources.set("k", "a");
    sources.set("k", "b");
    EXPECT_EQ(sources.get("k"), "b");
    EXPECT_EQ(sources.size(), 1u);
}

}  // namespace
