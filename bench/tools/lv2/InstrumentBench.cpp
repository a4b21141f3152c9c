// The LV2 instrument through lilv as a host runs it: the dense fixture's bank
// and events (64 voices sounding) at 48 kHz, in 64-frame and in 4096-frame
// blocks in turn in the same run. "realtime64" and "realtime4096" are
// seconds of sound per CPU second, "cost64vs4096" the small blocks' cost
// over the large ones', "voices" the voices sounding on average.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "music/SongPlayer.h"
#include "tests/tools/lv2/Lv2TestHost.h"
#include "tools/lv2/InstrumentBank.h"

namespace instrument::test {
namespace {

constexpr uint32_t kRate = 48000;
constexpr uint64_t kFrames = 20 * kRate;
const std::string kDenseSong =
    std::string(TARSK_SOURCE_DIR) + "/tests/music/fixtures/dense-every-effect.song";

// CPU seconds of playing the events in blocks of the given length into a
// fresh instance with the dense bank.
double playInBlocks(const std::vector<TimedMessage>& messages, uint32_t block) {
    Host host;
    Plugin plugin(host, kRate);
    std::vector<float> out;
    const std::vector<uint64_t> bank = bankMessage(host, kDenseSong);
    plugin.run(1, nullptr, 0, 0, out, reinterpret_cast<const LV2_Atom*>(bank.data()));
    plugin.run(1, nullptr, 0, 0, out);  // the new bank takes over
    out.clear();
    out.reserve(2 * kFrames);
    size_t next = 0;
    const std::clock_t start = std::clock();
    playBlocks(
        plugin, messages, next, 0, kFrames, [block] { return block; }, out);
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    benchmark::DoNotOptimize(out.data());
    return seconds;
}

// Voices sounding on average over the events' first kFrames, from the song player.
double averageVoices(std::span<const uint8_t> image) {
    auto player = std::make_unique<music::SongPlayer>();
    player->open(image, kRate);
    player->play(0);
    std::vector<float> buffer(2 * 4096);
    double sum = 0.0;
    int samples = 0;
    for (uint64_t done = 0; done < kFrames; done += 4096) {
        player->render(buffer.data(), 4096);
        for (int32_t v = 0; v < synth::kVoiceCount; ++v) {
            sum += player->engine().voiceChannel[v] != synth::kNoChannel ? 1.0 : 0.0;
        }
        ++samples;
    }
    return sum / samples;
}

void denseBankSmallAndLargeBlocks(benchmark::State& state) {
    std::string error;
    const std::unique_ptr<InstrumentBank> dense = bankFromFile(kDenseSong, error);
    if (!dense || tarskPlugin() == nullptr) {
        state.SkipWithError(dense ? "the bundle is not in the build tree" : error.c_str());
        return;
    }
    std::vector<TimedMessage> messages = tapSong(dense->image, kRate).messages;
    std::erase_if(messages, [](const TimedMessage& m) { return m.frame >= kFrames; });
    double small = 0.0;
    double large = 0.0;
    for (auto _ : state) {
        const double seconds = playInBlocks(messages, 64);
        small += seconds;
        large += playInBlocks(messages, 4096);
        state.SetIterationTime(seconds);
    }
    const double sound = static_cast<double>(kFrames) / kRate * state.iterations();
    state.counters["realtime64"] = sound / small;
    state.counters["realtime4096"] = sound / large;
    state.counters["cost64vs4096"] = small / large;
    state.counters["voices"] = averageVoices(dense->image);
}
BENCHMARK(denseBankSmallAndLargeBlocks)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace instrument::test
