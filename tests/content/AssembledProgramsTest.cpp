// The programs the driver gets from the stages and their shared pieces are
// the texts the show was drawn with before the pieces were shared out, byte for
// byte (SHA-256 as sha256sum prints it), so moving a helper into a piece cannot
// change a picture. An edit that means to change a program updates its digest
// here, and ShowPixelsTest's frames where they change.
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
    {"done/lavaIntro.fs", "c97bead21e1283b94e73b355fbf796b8a85d4ec0d624b8728e0d3f10a0f682fa"},
    {"done/lavaScene2.fs", "94826a76efd838282fa476f06620bf420219fccb889ff367f32857fe8f8063f3"},
    {"done/mountain.fs", "2318ec87aa51eb97aa237ca349c9cb816672a6a77a319a9f629f3d460c5ca95e"},
    {"done/mountainNoise.fs", "df9524209f716c542555f7d1f9da21b2980dabcd058f41b6a6eee8280a9577b1"},
    {"done/mountainPost.fs", "7ee22e357a9f52d4e86b286c4e0c665e899dbdd6c13b43c10ba7d01136f17bad"},
    {"done/outro.fs", "8b2ae32e2b232ebc0532d3073050740b7139f01419653494dcd2dd0bef3d4fc1"},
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
