// The whole embedded song rendered offline, as the WAV export and the sound
// stream drive it: the "realtime" counter is seconds of audio per second of
// wall time, that is how many times faster than real time the song renders.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

#include "music/EmbeddedSong.h"
#include "music/PcmConversion.h"
#include "music/SongPlayer.h"
#include "synth/lanes/Lanes.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kBlockFrames = 1024;  // about one sound-stream fill

// CPU seconds of one whole render of the song on the given lane path.
double renderSong(music::SongPlayer& player, synth::LanePath path, uint64_t frames) {
    synth::setLanePath(path);
    std::vector<float> samples(2 * kBlockFrames);
    std::vector<int16_t> pcm(samples.size());
    const std::clock_t start = std::clock();
    player.play(0);
    for (uint64_t done = 0; done < frames; done += kBlockFrames) {
        player.render(samples.data(), kBlockFrames);
        music::convertToPcm16(samples.data(), pcm.data(), pcm.size());
        benchmark::DoNotOptimize(pcm.data());
    }
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// "realtime" is seconds of song per CPU second on the best lane path (the
// label), "scalarRealtime" the same on the scalar reference path, rendered in
// turn in the same run, and "speedup" their ratio.
void wholeSong(benchmark::State& state) {
    auto player = std::make_unique<music::SongPlayer>();
    if (!player->open(music::embeddedSong(), kRate)) {
        state.SkipWithError("the embedded song does not parse");
        return;
    }
    // The song's last tick plus four seconds of tail, as the export renders it.
    const uint64_t frames = 9908728 + 4 * kRate;
    const synth::LanePath best = synth::bestLanePath();
    double laneSeconds = 0.0;
    double scalarSeconds = 0.0;
    for (auto _ : state) {
        const double seconds = renderSong(*player, best, frames);
        laneSeconds += seconds;
        scalarSeconds += renderSong(*player, synth::LanePath::Scalar, frames);
        state.SetIterationTime(seconds);
    }
    synth::setLanePath(best);
    state.SetLabel(synth::lanePathName(best));
    const double songSeconds = static_cast<double>(frames) / kRate * state.iterations();
    state.counters["realtime"] = songSeconds / laneSeconds;
    state.counters["scalarRealtime"] = songSeconds / scalarSeconds;
    state.counters["speedup"] = scalarSeconds / laneSeconds;
}
BENCHMARK(wholeSong)->Unit(benchmark::kSecond)->Iterations(2)->UseManualTime();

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
