// The programs the driver gets from the stages and their shared pieces, pinned
// by SHA-256 (as sha256sum prints it). Most are, byte for byte, the texts the
// show was drawn with before its helpers were shared out as pieces. The four
// scenes differ only in calling the camera and fog-step pieces where they had
// the same lines inline; ShowPixelsTest pins their frames to the pixels drawn
// before. An edit that means to change a program updates its digest here, and
// ShowPixelsTest's frames where they change.
#include <gtest/gtest.h>

#include <string>

#include "content/SceneTable.h"
#include "render/ShaderSources.h"
#include "tests/support/Sha256.h"

namespace {

struct Program {
    const char* key;
    const char* sha256;
};

constexpr Program kPrograms[] = {
    {"shaders/demo.vs", "0bf029ecc73dc423e86678fd374518d5490ea61a5dc1627dca518a134d96c026"},
    {"shaders/fxaa.fs", "bd8a77c6d4b96bce6eba2e51e69c0b4a7fb622a86a739ad6914473d841de273a"},
    {"shaders/fxaa.vs", "7562b700a5364a8bd3e2b30038a95b0fb350cbbd3458b2977eff5e9044437860"},
    {"shaders/post.fs", "2e604882b78f212e72201d2b0ac96004b79821360cb54e0a77361e4ad5fb67df"},
    {"shaders/post.vs", "0bf029ecc73dc423e86678fd374518d5490ea61a5dc1627dca518a134d96c026"},
    {"shaders/tollan.vs", "0bf029ecc73dc423e86678fd374518d5490ea61a5dc1627dca518a134d96c026"},
    {"done/lavaIntro.fs", "c07d0a9092cad0c3586d17ce2cf92a54d6d031747d34387d0912fb7cec1dcbf1"},
    {"done/lavaScene2.fs", "d1340559516c02c572d3fa6d3d7ebe8cdbcb986825577b3c368e41f0f1fdef33"},
    {"done/mountain.fs", "6f3f1a3fc857c095828f58805742dba449d0d50134a2bb1664be43eb60b9d986"},
    {"done/mountainNoise.fs", "df9524209f716c542555f7d1f9da21b2980dabcd058f41b6a6eee8280a9577b1"},
    {"done/mountainPost.fs", "7ee22e357a9f52d4e86b286c4e0c665e899dbdd6c13b43c10ba7d01136f17bad"},
    {"done/outro.fs", "62c0bafa97143801fa097bcfdee94e6f71700a31d36b20dd4b79c43a5823799a"},
};

TEST(AssembledProgramsTest, EveryProgramIsTheTextTheShowWasDrawnWith) {
    qmgl::ShaderSources sources;
    content::addShaderSources(sources);
    for (const Program& program : kPrograms) {
        const std::string text = sources.assemble(program.key);
        test::Sha256 digest;
        digest.add(text.data(), text.size());
        EXPECT_EQ(digest.hex(), program.sha256) << program.key << ":\n" << text;
    }
}

}  // namespace
