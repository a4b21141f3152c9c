// The whole embedded song rendered offline, as the WAV export and the sound
// stream drive it: the "realtime" counter is seconds of audio per second of
// wall time, that is how many times faster than real time the song renders.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "music/EmbeddedSong.h"
#include "music/PcmConversion.h"
#include "music/SongPlayer.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kBlockFrames = 1024;  // about one sound-stream fill

void wholeSong(benchmark::State& state) {
    auto player = std::make_unique<music::SongPlayer>();
    if (!player->open(music::embeddedSong(), kRate)) {
        state.SkipWithError("the embedded song does not parse");
        return;
    }
    // The song's last tick plus four seconds of tail, as the export renders it.
    const uint64_t frames = 9908728 + 4 * kRate;
    std::vector<float> samples(2 * kBlockFrames);
    std::vector<int16_t> pcm(samples.size());
    for (auto _ : state) {
        player->play(0);
        for (uint64_t done = 0; done < frames; done += kBlockFrames) {
            player->render(samples.data(), kBlockFrames);
            music::convertToPcm16(samples.data(), pcm.data(), pcm.size());
            benchmark::DoNotOptimize(pcm.data());
        }
    }
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(frames) / kRate * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(wholeSong)->Unit(benchmark::kSecond)->Iterations(2);

// The dry run the soundtrack does before the music starts: every event, no audio.
void dryRun(benchmark::State& state) {
    auto player = std::make_unique<music::SongPlayer>();
    player->open(music::embeddedSong(), kRate);
    for (auto _ : state) {
        player->play(0);
        while (player->state() == music::PlayerState::Playing) player->tick();
        benchmark::DoNotOptimize(player->takeSyncEvents());
    }
}
BENCHMARK(dryRun)->Unit(benchmark::kMillisecond);

void pcmConversion(benchmark::State& state) {
    std::vector<float> samples(2 * kBlockFrames);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(i % 200) / 100.0f - 1.0f;
    std::vector<int16_t> pcm(samples.size());
    for (auto _ : state) {
        music::convertToPcm16(samples.data(), pcm.data(), pcm.size());
        benchmark::DoNotOptimize(pcm.data());
    }
    state.SetItemsProcessed(state.iterations() * samples.size());
}
BENCHMARK(pcmConversion);

}  // namespace
