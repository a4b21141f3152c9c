/*
 * Tests ShaderSources, a store of shader texts under case-sensitive keys. A stage is assembled by
 * splicing in the pieces its #include lines name, and includes tells whether a stage reaches a
 * piece directly or through other pieces. origin maps a line of assembled text back to the key and
 * line it came from. Assembly drops the include extension line and a piece's leading comment
 * lines. It turns a missing or self-including piece into an #error line.
 */
#include "render/ShaderSources.h"

#include <gtest/gtest.h>

namespace {

TEST(ShaderSourcesTest, LookupIsCaseSensitiveAndAddsMissingKeys) {
    qmgl::ShaderSources sources;
    sources.set("done/outro.fs", "\n#version 430\n");
    EXPECT_EQ(sources.get("done/outro.fs"), "\n#version 430\n");
    EXPECT_EQ(sources.size(), 1u);
    // The key differs only in case, so it misses, and the miss itself inserts it.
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

namespace {

// A stage as the files are written, and what the driver must get from it.
struct AssemblyCase {
    const char* name;
    const char* stage;
    const char* expected;
};

class ShaderSourcesAssemblyTest : public ::testing::TestWithParam<AssemblyCase> {
  protected:
    void SetUp() override {
        sources.set("pieces/one.glsl",
                    "// The one.\n// Two header lines.\nfloat one() { return 1.0; }\n");
        sources.set("pieces/two.glsl",
                    "#include \"pieces/one.glsl\"\nfloat two() { return one() + one(); }\n");
        // A piece that includes itself, so both assembly and includes are checked to stop rather
        // than recurse.
        sources.set("pieces/loop.glsl", "#include \"pieces/loop.glsl\"\n");
    }
    qmgl::ShaderSources sources;
};

// The stage is set under one fixed key, and its include lines resolve to the pieces set in SetUp.
TEST_P(ShaderSourcesAssemblyTest, IncludeLinesBecomeThePiecesText) {
    sources.set("done/stage.fs", GetParam().stage);
    EXPECT_EQ(sources.assemble("done/stage.fs"), GetParam().expected);
}

// In the piece case the extension line vanishes, the blank lines around the include stay, and
// one.glsl arrives without its two header comment lines. In the nested case two.glsl's own include
// is expanded in turn.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShaderSourcesAssemblyTest,
    ::testing::Values(
        AssemblyCase{"plain", "\n#version 430\nvoid main() {}\n",
                     "\n#version 430\nvoid main() {}\n"},
        AssemblyCase{"piece",
                     "\n#version 430\n#extension GL_GOOGLE_include_directive : require\n\n"
                     "#include \"pieces/one.glsl\"\n\nvoid main() {}\n",
                     "\n#version 430\n\nfloat one() { return 1.0; }\n\nvoid main() {}\n"},
        AssemblyCase{"nested", "#version 430\n#include \"pieces/two.glsl\"\nvoid main() {}",
                     "#version 430\nfloat one() { return 1.0; }\n"
                     "float two() { return one() + one(); }\nvoid main() {}"},
        AssemblyCase{"stage comments stay", "// head\n#version 430\n// body\n",
                     "// head\n#version 430\n// body\n"},
        AssemblyCase{"missing piece", "#version 430\n#include \"pieces/none.glsl\"\n",
                     "#version 430\n#error piece \"pieces/none.glsl\" is missing or includes "
                     "itself\n"},
        AssemblyCase{"self include", "#include \"pieces/loop.glsl\"\n",
                     "#error piece \"pieces/loop.glsl\" is missing or includes itself\n"}),
    [](const ::testing::TestParamInfo<AssemblyCase>& info) {
        // Test names must be identifiers, so spaces in the case names become underscores.
        std::string name = info.param.name;
        for (char& c : name) {
            if (c == ' ') c = '_';
        }
        return name;
    });

TEST(ShaderSourcesTest, IncludesFollowsPiecesThroughPieces) {
    qmgl::ShaderSources sources;
    sources.set("pieces/one.glsl", "float one() { return 1.0; }\n");
    sources.set("pieces/two.glsl", "#include \"pieces/one.glsl\"\n");
    sources.set("pieces/loop.glsl", "#include \"pieces/loop.glsl\"\n");
    sources.set("a.fs", "#include \"pieces/two.glsl\"\n#include \"pieces/loop.glsl\"\n");
    sources.set("b.fs", "// #include \"pieces/one.glsl\"\nvoid main() {}\n");
    EXPECT_TRUE(sources.includes("a.fs", "pieces/two.glsl"));
    // one.glsl is reached only through two.glsl, and the self-including loop.glsl in the same
    // stage must not stall the search.
    EXPECT_TRUE(sources.includes("a.fs", "pieces/one.glsl"));
    EXPECT_FALSE(sources.includes("a.fs", "pieces/three.glsl"));
    EXPECT_FALSE(sources.includes("b.fs", "pieces/one.glsl")) << "a comment includes nothing";
    // A stage that is not in the store includes nothing.
    EXPECT_FALSE(sources.includes("missing.fs", "pieces/one.glsl"));
}

}  // namespace

namespace {

TEST(ShaderSourcesTest, OriginFindsTheLineInItsStageOrPiece) {
    qmgl::ShaderSources sources;
    sources.set("pieces/one.glsl", "// Header.\nfloat one() {\n    return 1.0;\n}\n");
    sources.set("a.fs",
                "\n#version 430\n#extension GL_GOOGLE_include_directive : require\n"
                "#include \"pieces/one.glsl\"\nvoid main() {}\n");
    // Assembled: 1 "", 2 #version, 3-5 the piece's lines 2-4, 6 main.
    const struct {
        int line;
        const char* key;
        int expected;
    } cases[] = {{2, "a.fs", 2},
                 {3, "pieces/one.glsl", 2},
                 {5, "pieces/one.glsl", 4},
                 {6, "a.fs", 5},
                 {40, "a.fs", 40}};
    for (const auto& c : cases) {
        const qmgl::SourceLine at = sources.origin("a.fs", c.line);
        EXPECT_EQ(at.key, c.key) << c.line;
        EXPECT_EQ(at.line, c.expected) << c.line;
    }
}

}  // namespace
