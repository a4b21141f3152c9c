// The sound thread's fills over a whole show: the play cursor moves on by one
// 21 ms wake-up between fills, and each fill renders the song through the
// player and converts it into the ring. Reports the worst and the mean fill
// time as a fraction of the 21 ms period (well under 1 keeps up; the CPU-time
// figure leaves out what other processes took), and the stretches given up.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>

#include "music/EmbeddedSong.h"
#include "music/SongPlayer.h"
#include "music/SoundOutput.h"
#include "platform/RingSoundDevice.h"

namespace {

constexpr double kShowSeconds = 179.0;
constexpr double kWakeSeconds = music::SoundOutput::kWakeMilliseconds / 1000.0;
constexpr double kSampleRate = 44100.0;

void render(void* context, float* buffer, uint32_t frames) {
    static_cast<music::SongPlayer*>(context)->render(buffer, frames);
}

void BM_ShowFills(benchmark::State& state) {
    double worst = 0.0;
    double worstCpu = 0.0;  // without the time other processes took the core
    double total = 0.0;
    int fills = 0;
    uint32_t givenUp = 0;
    for (auto _ : state) {
        auto player = std::make_unique<music::SongPlayer>();
        player->open(music::embeddedSong(), static_cast<uint32_t>(kSampleRate));
        player->play(0);
        music::SoundOutput output;
        auto owned = std::make_unique<platform::TestSoundDevice>();
        platform::TestSoundDevice* device = owned.get();
        output.open(&render, player.get(), std::move(owned), false);
        const int wakeUps = static_cast<int>(kShowSeconds / kWakeSeconds);
        for (int i = 1; i <= wakeUps; ++i) {
            const auto frame = static_cast<uint64_t>(i * kWakeSeconds * kSampleRate);
            device->cursor = static_cast<uint32_t>(frame * music::SoundOutput::kBytesPerFrame %
                                                   music::SoundOutput::kRingBytes);
            const auto start = std::chrono::steady_clock::now();
            const std::clock_t cpuStart = std::clock();
            output.fillOnce();
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            worst = std::max(worst, seconds);
            worstCpu =
                std::max(worstCpu, static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC);
            total += seconds;
            ++fills;
        }
        givenUp += output.givenUpStretches();
    }
    state.counters["worstFillOfPeriod"] = worst / kWakeSeconds;
    state.counters["worstCpuFillOfPeriod"] = worstCpu / kWakeSeconds;
    state.counters["meanFillOfPeriod"] = total / fills / kWakeSeconds;
    state.counters["givenUpStretches"] = givenUp;
}
BENCHMARK(BM_ShowFills)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
