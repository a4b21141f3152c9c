// The synthesizer's output pinned to the bit. Speed work on the render paths
// must keep these digests; a change that alters the sound on purpose updates
// them and says why in its commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "music/PcmConversion.h"
#include "music/WavExport.h"
#include "platform/WavHeader.h"
#include "synth/SynthEngine.h"
#include "tests/support/Sha256.h"
#include "tests/synth/DenseFixture.h"

namespace music {
namespace {

namespace fs = std::filesystem;

// sha256sum of `tarsk-capture --wav` (the embedded song, its last tick plus
// four seconds of tail). Moved once, when the distortion's arctangent began
// to be computed by the synth's own double-precision function (the same bits
// on every C library): 207829 of 20170256 samples moved, each by exactly 1.
constexpr const char* kEmbeddedSongWavSha256 =
    "c542a4f90da66d914c1b0840c61a7ad0ee0a7347a700be2d65289e5c944b3542";

// The dense fixture (tests/synth/DenseFixture.h) as a 16-bit WAV, converted
// as the sound stream converts. Moved once, when the speech voice's start-up
// went back to resetting before it sets its formant scale (its first frame now
// ramps from the 0 Hz pause coefficients); the embedded song has no speech
// notes and kept its bytes.
constexpr const char* kDenseFixtureWavSha256 =
    "e98f88ec93a3d898fc0f1adb65bb8b214393111e7457bf40b581b6b01c308de3";

// SHA-256 of the raw float bits of the dense fixture's first three seconds,
// before the 16-bit conversion hides the low bits.
constexpr const char* kDenseFixtureFloatSha256 =
    "daa575369aea4715a7bf85ff62fde603601cecb14924d65e0a366792526363e1";
constexpr int32_t kFloatHashFrames = 3 * synth::test::kDenseFixtureRate;

std::string fileSha256(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    test::Sha256 sha;
    sha.add(bytes.data(), bytes.size());
    return sha.hex();
}

TEST(ExactOutput, EmbeddedSongWavIsUnchanged) {
    const fs::path path =
        fs::temp_directory_path() /
        ("tarsk-exact-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         ".wav");
    const WavExportResult result = exportSongToWav(path.string());
    ASSERT_TRUE(result.ok) << result.error;
    const std::string digest = fileSha256(path);
    fs::remove(path);
    EXPECT_EQ(digest, kEmbeddedSongWavSha256);
}

struct DenseDigests {
    std::string wav;
    std::string floats;
    int32_t mostVoices = 0;  // voices sounding at once, at the end of a render call
    float peak = 0.0f;
};

DenseDigests renderDenseFixture() {
    const std::vector<uint8_t> patchMap =
        synth::test::buildPatchMap(synth::test::denseFixturePatches());
    const std::vector<uint8_t> globals = synth::test::denseFixtureGlobals().bytes();
    auto engine = std::make_unique<synth::SynthEngine>();

    test::Sha256 wav;
    uint8_t header[platform::kWavHeaderBytes];
    const platform::SoundFormat format{static_cast<int>(platform::kSampleRate), 2, 16};
    buildWavHeader(header, format, synth::test::kDenseFixtureFrames * 4);
    wav.add(header, sizeof(header));
    test::Sha256 floats;
    int32_t hashed = 0;
    std::vector<int16_t> pcm;
    std::vector<uint8_t> bytes;
    DenseDigests digests;
    synth::test::playDenseFixture(*engine, patchMap, globals, [&](const float* out, int32_t n) {
        const size_t count = 2 * static_cast<size_t>(n);
        pcm.resize(count);
        bytes.resize(2 * count);
        convertToPcm16(out, pcm.data(), count);
        pcm16Bytes(pcm.data(), count, bytes.data());
        wav.add(bytes.data(), bytes.size());
        const int32_t take = std::min(n, kFloatHashFrames - hashed);
        if (take > 0) floats.add(out, 2 * static_cast<size_t>(take) * sizeof(float));
        hashed += std::max(take, 0);
        int32_t voices = 0;
        for (int32_t v = 0; v < synth::kVoiceCount; ++v)
            voices += engine->inspect().voiceChannel[v] >= 0;
        digests.mostVoices = std::max(digests.mostVoices, voices);
        for (size_t i = 0; i < count; ++i) digests.peak = std::max(digests.peak, std::abs(out[i]));
    });
    digests.wav = wav.hex();
    digests.floats = floats.hex();
    return digests;
}

TEST(ExactOutput, DenseFixtureIsUnchanged) {
    const DenseDigests digests = renderDenseFixture();
    // Dense indeed, and neither silent nor blown up.
    EXPECT_EQ(digests.mostVoices, synth::kVoiceCount);
    EXPECT_GT(digests.peak, 0.05f);
    EXPECT_LT(digests.peak, 2.0f);
    EXPECT_EQ(digests.wav, kDenseFixtureWavSha256);
    EXPECT_EQ(digests.floats, kDenseFixtureFloatSha256);
}

}  // namespace
}  // namespace music
