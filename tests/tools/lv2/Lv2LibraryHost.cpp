// lv2_library_host: loads the instrument's plugin library itself, as a host
// without lilv does (on Windows, where lilv is not at hand), and plays the
// embedded song's first seconds into it at 44.1 kHz in blocks of varying
// length. The plugin's output must equal the engine's own for the same
// events; it is written as raw 32-bit floats, left and right interleaved, so
// the Windows build's bytes can be compared with the Linux build's.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "music/EmbeddedSong.h"
#include "platform/SharedLibrary.h"
#include "synth/SynthEngine.h"
#include "tests/tools/lv2/Lv2Features.h"
#include "tests/tools/lv2/SongEvents.h"
#include "tools/lv2/InstrumentBank.h"
#include "tools/lv2/TarskUris.h"

namespace {

using namespace instrument::test;

// 60 s of frames at the show rate.
constexpr uint64_t kFrames = 60 * kShowRate;
// Both the maximum passed to the plugin and the length of the output buffers; no block is longer,
// so the buffers always fit.
constexpr int32_t kHostMaxBlock = 2048;
constexpr float kQuietest = 0.01f;  // a peak below this means the song did not play

const char* const kUsage =
    "usage: lv2_library_host LIBRARY OUTPUT\n"
    "Loads the Tarsk LV2 plugin library (tarsk.so or tarsk.dll in its bundle),\n"
    "plays the embedded song's first 60 s into it at 44.1 kHz and writes the\n"
    "sound to OUTPUT as raw 32-bit floats, left and right interleaved. Exits 1\n"
    "when the plugin's sound differs from the engine's own.\n";

// Block lengths of 1..kHostMaxBlock from a fixed generator, the same on every platform.
class BlockLengths {
  public:
    // A fixed 64-bit integer recurrence, the same on every platform. The state's high bits, taken
    // modulo kHostMaxBlock, plus 1 give lengths from 1 to 2048.
    uint32_t next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return 1 + static_cast<uint32_t>((state_ >> 33) % kHostMaxBlock);
    }

  private:
    uint64_t state_ = 23;
};

// What the plugin must give: the same events straight into an engine.
std::vector<float> engineSound(const std::vector<TimedMessage>& messages) {
    // Renders up to each message's frame, then plays the message; messages must come in rising
    // frame order. Example: messages at frames 0 and 100 render 0 frames, play the first, render
    // 100, play the second, then render the rest to kFrames.
    const std::unique_ptr<instrument::InstrumentBank> bank = instrument::showBank();
    auto engine = referenceEngine(*bank, kShowRate);
    std::vector<float> left(kFrames);
    std::vector<float> right(kFrames);
    uint64_t done = 0;
    for (const TimedMessage& m : messages) {
        const auto n = static_cast<int32_t>(m.frame - done);
        engine->render(left.data() + done, n, right.data() + done, 0);
        done = m.frame;
        playMessage(*engine, m);
    }
    engine->render(left.data() + done, static_cast<int32_t>(kFrames - done), right.data() + done,
                   0);
    // Interleaved left then right, as the plugin's output is collected.
    std::vector<float> out(2 * kFrames);
    for (uint64_t i = 0; i < kFrames; ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
    return out;
}

int play(const std::string& libraryPath, const std::string& outputPath) {
    platform::SharedLibrary library;
    const std::string error = library.open(libraryPath);
    if (!error.empty()) {
        std::fprintf(stderr, "lv2_library_host: %s\n", error.c_str());
        return 1;
    }
    const auto entry = reinterpret_cast<LV2_Descriptor_Function>(library.symbol("lv2_descriptor"));
    if (entry == nullptr) {
        std::fprintf(stderr, "lv2_library_host: %s exports no lv2_descriptor\n",
                     libraryPath.c_str());
        return 1;
    }
    const LV2_Descriptor* descriptor = nullptr;
    // Scans until the entry point returns null; if several descriptors match, the last one is
    // kept.
    for (uint32_t i = 0; entry(i) != nullptr; ++i) {
        if (std::strcmp(entry(i)->URI, instrument::kTarskUri) == 0) descriptor = entry(i);
    }
    if (descriptor == nullptr) {
        std::fprintf(stderr, "lv2_library_host: %s has no %s\n", libraryPath.c_str(),
                     instrument::kTarskUri);
        return 1;
    }

    Host host;
    host.passMaxBlockLength(kHostMaxBlock);
    // The bundle is the library's directory with its trailing separator, split at either slash.
    // Example: "out/tarsk.lv2/tarsk.so" gives "out/tarsk.lv2/", and a bare file name gives an
    // empty string, since npos + 1 wraps to 0.
    const std::string bundle = libraryPath.substr(0, libraryPath.find_last_of("/\\") + 1);
    LV2_Handle instance =
        descriptor->instantiate(descriptor, kShowRate, bundle.c_str(), host.features());
    if (instance == nullptr) {
        std::fprintf(stderr, "lv2_library_host: %s would not start\n", instrument::kTarskUri);
        return 1;
    }
    // May be null; doWork then does nothing.
    const auto* worker = static_cast<const LV2_Worker_Interface*>(
        descriptor->extension_data != nullptr ? descriptor->extension_data(LV2_WORKER__interface)
                                              : nullptr);
    EventSequence sequence(host);
    std::vector<float> left(kHostMaxBlock);
    std::vector<float> right(kHostMaxBlock);
    float gain = 1.0f;
    // Ports 0 to 3 by index: control, left, right and gain.
    descriptor->connect_port(instance, 0, sequence.data());
    descriptor->connect_port(instance, 1, left.data());
    descriptor->connect_port(instance, 2, right.data());
    descriptor->connect_port(instance, 3, &gain);
    if (descriptor->activate != nullptr) descriptor->activate(instance);

    const std::vector<TimedMessage> messages =
        tapSong(music::embeddedSong(), kShowRate, kFrames).messages;
    const LV2_URID midiEvent = host.urid(LV2_MIDI__MidiEvent);
    std::vector<float> out;
    out.reserve(2 * kFrames);
    BlockLengths lengths;
    size_t next = 0;
    for (uint64_t pos = 0; pos < kFrames;) {
        // The last block is cut short so the run ends exactly at kFrames.
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(lengths.next(), kFrames - pos));
        sequence.clear();
        // Events with frames from pos to pos + n - 1 go into this block, timed from its start.
        for (; next < messages.size() && messages[next].frame < pos + n; ++next) {
            const TimedMessage& m = messages[next];
            sequence.append(static_cast<int64_t>(m.frame - pos), midiEvent, m.bytes, m.size);
        }
        descriptor->run(instance, n);
        for (uint32_t i = 0; i < n; ++i) {
            out.push_back(left[i]);
            out.push_back(right[i]);
        }
        // Scheduled work runs after the block, as between two runs.
        host.doWork(worker, instance);
        pos += n;
    }
    if (descriptor->deactivate != nullptr) descriptor->deactivate(instance);
    descriptor->cleanup(instance);
    // Log lines are printed as stored, with no newline added.
    for (const std::string& line : host.errors()) std::fprintf(stderr, "plugin: %s", line.c_str());

    std::FILE* file = std::fopen(outputPath.c_str(), "wb");
    // If fopen fails, nothing is written; the results of fwrite and fclose are checked too.
    if (file == nullptr || std::fwrite(out.data(), sizeof(float), out.size(), file) != out.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "lv2_library_host: cannot write %s\n", outputPath.c_str());
        return 1;
    }
    float peak = 0.0f;
    for (float v : out) peak = std::max(peak, std::abs(v));
    const std::vector<float> expected = engineSound(messages);
    // Compared bit for bit; both hold 2 × kFrames floats.
    if (std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)) != 0) {
        std::fprintf(stderr, "lv2_library_host: the plugin's sound differs from the engine's\n");
        return 1;
    }
    // Checked as well because an equally silent engine would pass the comparison.
    if (peak < kQuietest) {
        std::fprintf(stderr, "lv2_library_host: the plugin stayed silent (peak %g)\n", peak);
        return 1;
    }
    std::printf("%s: %llu frames, %zu MIDI messages, peak %.3f, the engine's own sound\n",
                libraryPath.c_str(), static_cast<unsigned long long>(kFrames), messages.size(),
                peak);
    return 0;
}

}  // namespace

// Exits 0 for help or success, 2 for wrong arguments and 1 for any failure in play.
int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return play(argv[1], argv[2]);
}
