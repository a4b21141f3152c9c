// The SDL device's ring under its own audio thread (SDL's dummy driver, no
// sound card needed).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "music/SoundOutput.h"
#include "platform/SoundDevice.h"

namespace {

using music::SoundOutput;

struct CountingSource {
    std::vector<uint32_t> calls;
    static void render(void* self, float* buffer, uint32_t frames) {
        auto* source = static_cast<CountingSource*>(self);
        source->calls.push_back(frames);
        for (uint32_t i = 0; i < frames * 2; ++i) buffer[i] = 0.25f;
    }
};

TEST(SoundOutputTest, SdlThreadReadsTheRingTheStreamThreadWrote) {
    // SDL's dummy driver runs its audio thread without a sound card. After
    // one revolution of the ring it reads what the stream thread wrote; the
    // device must publish those writes (ThreadSanitizer checks the pair).
    auto device = platform::openSdlSoundDevice("dummy");
    if (!device) GTEST_SKIP() << "SDL offers no dummy audio driver here";
    CountingSource source;
    SoundOutput output;
    ASSERT_TRUE(output.open(&CountingSource::render, &source, std::move(device)));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // two revolutions
    output.close();
    EXPECT_FALSE(source.calls.empty()) << "the stream thread filled the ring";
}

}  // namespace
