// The LV2 instrument through lilv as a host runs it: the dense fixture's bank
// and events (64 voices sounding) at 48 kHz, in 64-frame and in 4096-frame
// blocks in turn in the same run. "realtime64" and "realtime4096" are
// seconds of sound per CPU second, "cost64vs4096" the small blocks' cost
// over the large ones', "engineRealtime" the same events straight into an
// engine in 4096-frame calls (what the plugin adds shows against it), and
// "voices" the voices sounding on average.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "music/SongPlayer.h"
#include "synth/SynthEngine.h"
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

// CPU seconds of the same events straight into an engine with the bank.
double playDirect(const InstrumentBank& bank, const std::vector<TimedMessage>& messages) {
    auto engine = std::make_unique<synth::SynthEngine>();
    engine->init(bank.layout.patchMap, bank.layout.patchMapSize, kRate);
    engine->setGlobals(bank.globals);
    engine->setSpeechTexts(bank.layout.speechTexts);
    std::vector<float> out(2 * 4096);
    const std::clock_t start = std::clock();
    size_t next = 0;
    for (uint64_t pos = 0; pos < kFrames;) {
        const uint64_t end = std::min<uint64_t>(pos + 4096, kFrames);
        for (; next < messages.size() && messages[next].frame < end; ++next) {
            const TimedMessage& m = messages[next];
            engine->render(out.data(), static_cast<int32_t>(m.frame - pos), nullptr, 0);
            pos = m.frame;
            uint8_t block[4] = {};
            std::memcpy(block, m.bytes, m.size);
            block[m.size] = 0xFD;
            engine->processEvents(block);
        }
        engine->render(out.data(), static_cast<int32_t>(end - pos), nullptr, 0);
        pos = end;
    }
    benchmark::DoNotOptimize(out.data());
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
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
    const std::vector<TimedMessage> messages = tapSong(dense->image, kRate, kFrames).messages;
    double small = 0.0;
    double large = 0.0;
    double direct = 0.0;
    for (auto _ : state) {
        const double seconds = playInBlocks(messages, 64);
        small += seconds;
        large += playInBlocks(messages, 4096);
        direct += playDirect(*dense, messages);
        state.SetIterationTime(seconds);
    }
    const double sound = static_cast<double>(kFrames) / kRate * state.iterations();
    state.counters["realtime64"] = sound / small;
    state.counters["realtime4096"] = sound / large;
    state.counters["cost64vs4096"] = small / large;
    state.counters["engineRealtime"] = sound / direct;
    state.counters["voices"] = averageVoices(dense->image);
}
BENCHMARK(denseBankSmallAndLargeBlocks)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace instrument::test
