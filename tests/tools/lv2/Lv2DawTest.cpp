// The instrument as a DAW drives it: at the rates hosts run, following the
// host's transport, playing the show's own MIDI export, and keeping a bank
// of song source in a session's state.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "music/EmbeddedSong.h"
#include "music/PcmConversion.h"
#include "music/WavExport.h"
#include "platform/WavHeader.h"
#include "song/MidiExport.h"
#include "song/MidiFile.h"
#include "song/SongEvents.h"
#include "song/SongImage.h"
#include "synth/SynthEngine.h"
#include "tests/support/Sha256.h"
#include "tests/tools/lv2/Lv2TestHost.h"
#include "tools/lv2/InstrumentBank.h"

namespace instrument {
namespace {

using namespace test;

// ---------------------------------------------------------------- reverb at every rate

// A held note of the show's pad (program 0) on channel 11, as the outro plays it.
struct PadSound {
    double balanceDb = 0.0;     // right over left, while the note is held
    double decaySeconds = 0.0;  // from the release until the tail's energy is 40 dB down
    float peak = 0.0f;
};

constexpr double kPadHoldSeconds = 4.0;
constexpr double kPadTailSeconds = 8.0;

PadSound heldPadNote(double rate) {
    Host host;
    Plugin plugin(host, rate);
    const auto hold = static_cast<uint64_t>(kPadHoldSeconds * rate);
    const auto total = static_cast<uint64_t>((kPadHoldSeconds + kPadTailSeconds) * rate);
    const std::vector<TimedMessage> messages = {
        {0, {0xCB, 0x00}, 2}, {0, {0x9B, 60, 100}, 3}, {hold, {0x8B, 60, 0}, 3}};
    std::vector<float> out;
    size_t next = 0;
    playBlocks(
        plugin, messages, next, 0, total, [] { return 512u; }, out);

    PadSound sound;
    double left = 0.0;
    double right = 0.0;
    for (uint64_t i = hold / 2; i < hold; ++i) {
        left += double{out[2 * i]} * out[2 * i];
        right += double{out[2 * i + 1]} * out[2 * i + 1];
    }
    sound.balanceDb = 10.0 * std::log10(right / left);
    for (float v : out) sound.peak = std::max(sound.peak, std::abs(v));
    // The energy still to come after each frame (backward integration) against
    // the energy at the release: steadier than a short-time level, which the
    // echo's repeats and the chorus's sweep make jump.
    std::vector<double> remaining(total - hold + 1, 0.0);
    for (uint64_t i = total; i-- > hold;) {
        remaining[i - hold] = remaining[i - hold + 1] + double{out[2 * i]} * out[2 * i] +
                              double{out[2 * i + 1]} * out[2 * i + 1];
    }
    auto crossing = [&](double db) {
        const double level = remaining[0] * std::pow(10.0, db / 10.0);
        size_t i = 0;
        while (i < remaining.size() && remaining[i] > level) ++i;
        return static_cast<double>(i) / rate;
    };
    sound.decaySeconds = crossing(-40.0);
    return sound;
}

// The reverb's line lengths follow the rate: a held pad note keeps its
// 44.1 kHz balance and decay, and nothing clips that does not clip there.
TEST(Lv2DawTest, HeldPadNoteKeepsItsBalanceAndDecayAtEveryRate) {
    ASSERT_NE(tarskPlugin(), nullptr);
    const PadSound reference = heldPadNote(44100.0);
    ASSERT_GT(reference.decaySeconds, 0.1);
    for (const double rate : {32000.0, 48000.0, 88200.0, 96000.0}) {
        const PadSound sound = heldPadNote(rate);
        EXPECT_NEAR(sound.balanceDb, reference.balanceDb, 1.0)
            << rate << " Hz: right over left, against " << reference.balanceDb << " dB at 44.1 kHz";
        EXPECT_NEAR(sound.decaySeconds / reference.decaySeconds, 1.0, 0.05)
            << rate << " Hz: decay " << sound.decaySeconds << " s, against "
            << reference.decaySeconds << " s at 44.1 kHz";
        if (reference.peak <= 1.0f) {
            EXPECT_LE(sound.peak, 1.0f) << rate << " Hz";
        }
        std::printf("%6.0f Hz: balance %+.2f dB, decay %.3f s, peak %.3f\n", rate, sound.balanceDb,
                    sound.decaySeconds, sound.peak);
    }
    std::printf("reference: balance %+.2f dB, decay %.3f s, peak %.3f\n", reference.balanceDb,
                reference.decaySeconds, reference.peak);
}

}  // namespace
}  // namespace instrument

namespace instrument {
namespace {

using namespace test;

// ---------------------------------------------------------------- the host's transport

// What a host's timeline holds: MIDI, and time:Position reports.
class Timeline {
  public:
    explicit Timeline(Host& host)
        : host_(host),
          midi_(host.urid(LV2_MIDI__MidiEvent)),
          object_(host.urid(LV2_ATOM__Object)) {}

    void midi(uint64_t frame, const TimedMessage& m) {
        atoms_.push_back({frame, midi_, std::vector<uint8_t>(m.bytes, m.bytes + m.size)});
    }
    void song(uint64_t start, const std::vector<TimedMessage>& messages) {
        for (const TimedMessage& m : messages) midi(start + m.frame, m);
    }
    // The transport at frame: at song position, moving at speed.
    void position(uint64_t frame, int64_t songFrame, float speed) {
        const std::vector<uint64_t> message = positionMessage(host_, songFrame, speed);
        const LV2_Atom* atom = asAtom(message);
        const auto* body = reinterpret_cast<const uint8_t*>(atom + 1);
        atoms_.push_back({frame, object_, std::vector<uint8_t>(body, body + atom->size)});
    }

    // Plays the timeline to frame `to` in random blocks of 1..longest frames.
    std::vector<float> play(Plugin& plugin, uint64_t to, uint32_t seed, uint32_t longest = 4096) {
        std::stable_sort(atoms_.begin(), atoms_.end(),
                         [](const TimedAtom& a, const TimedAtom& b) { return a.frame < b.frame; });
        std::mt19937 random(seed);
        std::uniform_int_distribution<uint32_t> length(1, longest);
        std::vector<float> out;
        out.reserve(2 * to);
        size_t next = 0;
        for (uint64_t pos = 0; pos < to;) {
            const auto n = static_cast<uint32_t>(std::min<uint64_t>(length(random), to - pos));
            const size_t first = next;
            while (next < atoms_.size() && atoms_[next].frame < pos + n) ++next;
            plugin.runAtoms(n, atoms_.data() + first, next - first, pos, out);
            pos += n;
        }
        return out;
    }

  private:
    Host& host_;
    LV2_URID midi_;
    LV2_URID object_;
    std::vector<TimedAtom> atoms_;
};

std::vector<float> tail(const std::vector<float>& out, uint64_t fromFrame) {
    return {out.begin() + static_cast<std::ptrdiff_t>(2 * fromFrame), out.end()};
}

// However long the plug-in ran before, and in whatever blocks, the song from
// a transport start at position 0 sounds as the offline render.
TEST(Lv2DawTest, TransportStartAtZeroGivesTheOfflineRenderWhateverThePreRoll) {
    ASSERT_NE(tarskPlugin(), nullptr);
    // Hosts send positions only to plug-ins that declare them.
    LilvNode* position = lilv_new_uri(world(), LV2_TIME__Position);
    EXPECT_TRUE(lilv_port_supports_event(
        tarskPlugin(), lilv_plugin_get_port_by_index(tarskPlugin(), 0), position));
    lilv_node_free(position);
    constexpr uint64_t kFrames = 6 * kShowRate;
    const std::vector<TimedMessage> messages =
        tapSong(music::embeddedSong(), kShowRate, kFrames).messages;
    const std::vector<float> expected = renderDirect(*showBank(), kShowRate, messages, kFrames);
    for (const uint64_t preRoll : {0, 1, 37, 127, 1000}) {
        Host host;
        Plugin plugin(host, kShowRate);
        Timeline timeline(host);
        timeline.position(0, 0, 0.0f);  // stopped at the start
        timeline.position(preRoll, 0, 1.0f);
        timeline.song(preRoll, messages);
        const std::vector<float> out =
            timeline.play(plugin, preRoll + kFrames, static_cast<uint32_t>(preRoll) + 1);
        EXPECT_TRUE(sameBits(tail(out, preRoll), expected)) << preRoll << " frames of pre-roll";
    }
    // A host that reports nothing before the start, and one whose transport
    // stands elsewhere until it locates to 0 and rolls.
    for (const bool locateFirst : {false, true}) {
        Host host;
        Plugin plugin(host, kShowRate);
        Timeline timeline(host);
        if (locateFirst) timeline.position(0, 90000, 0.0f);
        timeline.position(37, 0, 1.0f);
        timeline.song(37, messages);
        const std::vector<float> out = timeline.play(plugin, 37 + kFrames, 11);
        EXPECT_TRUE(sameBits(tail(out, 37), expected)) << "locate first: " << locateFirst;
    }
}

// The largest step between neighbouring samples of either side in [from, to).
float largestStep(const std::vector<float>& out, uint64_t from, uint64_t to) {
    float step = 0.0f;
    for (uint64_t i = std::max<uint64_t>(from, 1); i < to; ++i) {
        for (int side = 0; side < 2; ++side) {
            step = std::max(step, std::abs(out[2 * i + side] - out[2 * (i - 1) + side]));
        }
    }
    return step;
}

float peakOf(const std::vector<float>& out, uint64_t from, uint64_t to) {
    float peak = 0.0f;
    for (uint64_t i = 2 * from; i < 2 * to; ++i) peak = std::max(peak, std::abs(out[i]));
    return peak;
}

// A start at 0 after a stop, with the last notes' tails still ringing
// (0.5 s and 2 s after it) or long gone (10 s): each time the offline render
// from its first frame, bit for bit. The engine it starts on was made by the
// worker while the transport stood: nothing in run allocates or starts an
// engine in place.
TEST(Lv2DawTest, AStartAtZeroAfterAStopGivesTheOfflineRenderRingingOrNot) {
    ASSERT_NE(tarskPlugin(), nullptr);
    constexpr uint64_t kPlay = 2 * kShowRate;
    // A pad chord on a channel the song leaves alone rings past every stop.
    std::vector<TimedMessage> messages = {
        {0, {0xC5, 0x00}, 2}, {0, {0x95, 60, 100}, 3}, {0, {0x95, 67, 100}, 3}};
    const std::vector<TimedMessage> song =
        tapSong(music::embeddedSong(), kShowRate, kPlay).messages;
    messages.insert(messages.end(), song.begin(), song.end());
    // One frame's messages channel by channel, as the instrument applies them.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const TimedMessage& a, const TimedMessage& b) {
                         return a.frame != b.frame ? a.frame < b.frame
                                                   : (a.bytes[0] & 0x0F) < (b.bytes[0] & 0x0F);
                     });
    const std::vector<float> expected = renderDirect(*showBank(), kShowRate, messages, kPlay);

    Host host;
    Plugin plugin(host, kShowRate);
    Timeline timeline(host);
    timeline.position(0, 0, 0.0f);
    std::vector<uint64_t> starts;
    uint64_t start = 100;
    for (const uint64_t gap : {uint64_t{kShowRate} / 2, uint64_t{2} * kShowRate,
                               uint64_t{10} * kShowRate, uint64_t{0}}) {
        starts.push_back(start);
        timeline.position(start, 0, 1.0f);
        timeline.song(start, messages);
        timeline.position(start + kPlay, static_cast<int64_t>(kPlay), 0.0f);  // stop
        start += kPlay + gap;
    }
    gAllocations = 0;
    gEngineClears = 0;
    const std::vector<float> out = timeline.play(plugin, starts.back() + kPlay, 3);
    for (size_t i = 0; i < starts.size(); ++i) {
        const auto from = out.begin() + static_cast<std::ptrdiff_t>(2 * starts[i]);
        EXPECT_TRUE(sameBits({from, from + static_cast<std::ptrdiff_t>(2 * kPlay)}, expected))
            << "start " << i;
        // Still ringing before the starts 0.5 s and 2 s after a stop.
        if (i == 1 || i == 2) {
            EXPECT_GT(peakOf(out, starts[i] - 64, starts[i]), 1e-3f) << "start " << i;
        }
    }
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_EQ(gEngineClears.load(), 0) << "engines started in place in run";
}

// A host that sends no note-offs: a stop, or a jump while rolling (back to
// the start, where a note still sounds, or elsewhere), releases the held
// notes; the sound fades as a released note does, without a jump.
TEST(Lv2DawTest, StopAndJumpsReleaseHeldNotesWithoutAClick) {
    ASSERT_NE(tarskPlugin(), nullptr);
    constexpr uint64_t kMove = 2 * kShowRate;
    constexpr uint64_t kFrames = 16 * kShowRate;
    const TimedMessage pad = {0, {0xCB, 0x00}, 2};
    const TimedMessage note = {0, {0x9B, 60, 100}, 3};
    struct Case {
        const char* name;
        int64_t to;   // song position after the move
        float speed;  // after the move
    };
    const Case cases[] = {{"stop", 2 * kShowRate, 0.0f},
                          {"jump to the start", 0, 1.0f},
                          {"jump ahead", 30 * kShowRate, 1.0f}};
    for (const Case& c : cases) {
        Host host;
        Plugin plugin(host, kShowRate);
        Timeline timeline(host);
        timeline.position(0, 0, 1.0f);
        timeline.midi(0, pad);
        timeline.midi(0, note);
        timeline.position(kMove, c.to, c.speed);
        const std::vector<float> out = timeline.play(plugin, kFrames, 5);
        const float held = peakOf(out, kMove - kShowRate / 2, kMove);
        ASSERT_GT(held, 0.05f) << c.name;
        // No restart and no cut: the steps after the move are those of the held note.
        EXPECT_LE(largestStep(out, kMove, kMove + kShowRate / 20),
                  1.5f * largestStep(out, kMove - kShowRate / 20, kMove))
            << c.name;
        EXPECT_LT(peakOf(out, kFrames - kShowRate, kFrames), held / 1000.0f) << c.name;
    }
    // Without the move the note still sounds at the end.
    Host host;
    Plugin plugin(host, kShowRate);
    Timeline timeline(host);
    timeline.position(0, 0, 1.0f);
    timeline.midi(0, pad);
    timeline.midi(0, note);
    const std::vector<float> out = timeline.play(plugin, kFrames, 5);
    EXPECT_GT(peakOf(out, kFrames - kShowRate, kFrames), 0.01f);
}

// ---------------------------------------------------------------- the MIDI export

constexpr const char* kEmbeddedSongWavSha256 =
    "c542a4f90da66d914c1b0840c61a7ad0ee0a7347a700be2d65289e5c944b3542";

// The file's channel messages at the frames a host gives them: the file's own
// tempo map, time to the nearest frame at 44.1 kHz; tracks merged in time,
// events of one tick in track order.
std::vector<TimedMessage> hostFrames(const song::MidiFile& midi) {
    struct Placed {
        uint32_t tick;
        const song::MidiEvent* event;
    };
    std::vector<Placed> events;
    std::map<uint32_t, uint32_t> tempos;  // tick -> microseconds per quarter
    for (const song::MidiTrack& track : midi.tracks) {
        for (const song::MidiEvent& e : track.events) {
            if (e.status == song::kMidiMeta && e.data1 == song::kMetaTempo) {
                tempos[e.tick] = song::midiTempoValue(e);
            } else if (e.status != song::kMidiMeta) {
                events.push_back({e.tick, &e});
            }
        }
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Placed& a, const Placed& b) { return a.tick < b.tick; });
    const auto microseconds = [&](uint32_t tick) {
        double time = 0.0;
        uint32_t from = 0;
        uint32_t tempo = 500000;
        for (const auto& [at, value] : tempos) {
            if (at >= tick) break;
            time += static_cast<double>(at - from) * tempo / midi.division;
            from = at;
            tempo = value;
        }
        return time + static_cast<double>(tick - from) * tempo / midi.division;
    };
    std::vector<TimedMessage> messages;
    for (const Placed& p : events) {
        messages.push_back(messageAt(
            static_cast<uint64_t>(std::llround(microseconds(p.tick) * kShowRate / 1e6)), *p.event));
    }
    return messages;
}

// The show's own export, as a file a DAW reads.
song::MidiFile showExport() {
    song::SongSource source;
    std::string error;
    EXPECT_TRUE(song::readSongEvents(music::embeddedSong(), source, error)) << error;
    song::MidiFile midi;
    EXPECT_TRUE(song::songToMidi(source, "show", midi, error)) << error;
    song::MidiFile read;
    const std::vector<uint8_t> bytes = song::writeMidiFile(midi);
    EXPECT_TRUE(song::readMidiFile(bytes, read, error)) << error;
    return read;
}

// Every note the export starts, it ends; none ends that did not start. Its
// tempo map is the song's, within a percent.
TEST(Lv2DawTest, ShowsExportEndsEveryNoteItStartsAndKeepsItsTempo) {
    const song::MidiFile midi = showExport();
    std::map<std::pair<int, int>, int> held;
    int notes = 0;
    for (const song::MidiTrack& track : midi.tracks) {
        for (const song::MidiEvent& e : track.events) {
            const bool on = e.kind() == song::kMidiNoteOn && e.data2 > 0;
            const bool off =
                e.kind() == song::kMidiNoteOff || (e.kind() == song::kMidiNoteOn && e.data2 == 0);
            if (e.status == song::kMidiMeta || (!on && !off)) continue;
            int& count = held[{e.channel(), e.data1}];
            count += on ? 1 : -1;
            notes += on ? 1 : 0;
            EXPECT_GE(count, 0) << "a note-off with no note at tick " << e.tick;
        }
    }
    EXPECT_GT(notes, 100);
    // A few small corrections of the song's tempo, on beats, where hosts
    // place tempo changes.
    int tempos = 0;
    for (const song::MidiEvent& e : midi.tracks[0].events) {
        if (e.status != song::kMidiMeta || e.data1 != song::kMetaTempo) continue;
        ++tempos;
        EXPECT_EQ(e.tick % midi.division, 0u) << "a tempo at tick " << e.tick;
        EXPECT_NEAR(song::midiTempoValue(e), 371519.0, 371519.0 / 100) << "at tick " << e.tick;
    }
    EXPECT_LE(tempos, 8);
    for (const auto& [key, count] : held) {
        EXPECT_EQ(count, 0) << "channel " << key.first << " note " << key.second << " hangs";
    }
}

// Ardour's order for simultaneous events: note-offs, then controllers and
// programs, then note-ons, whatever their channels.
std::vector<TimedMessage> inArdoursOrder(std::vector<TimedMessage> messages) {
    const auto rank = [](const TimedMessage& m) {
        const uint8_t kind = m.bytes[0] & 0xF0;
        if (kind == 0x80 || (kind == 0x90 && m.bytes[2] == 0)) return 0;
        return kind == 0x90 ? 2 : 1;
    };
    std::stable_sort(messages.begin(), messages.end(),
                     [&](const TimedMessage& a, const TimedMessage& b) {
                         return a.frame != b.frame ? a.frame < b.frame : rank(a) < rank(b);
                     });
    return messages;
}

// A host plays the show's MIDI export from the start, after a pre-roll, by
// the file's own tempo map: the bytes of the show's WAV, the whole song;
// also when it reorders simultaneous events as Ardour does.
TEST(Lv2DawTest, ShowsExportPlayedByAHostGivesTheShowsWavBytes) {
    ASSERT_NE(tarskPlugin(), nullptr);
    const std::vector<TimedMessage> messages = hostFrames(showExport());
    song::SongLayout layout;
    song::SongParseError parseError;
    ASSERT_TRUE(song::parseSongImage(music::embeddedSong(), layout, parseError));
    const uint64_t frames =
        music::songLengthFrames(layout, kShowRate) +
        static_cast<uint64_t>(std::llround(music::kExportTailSeconds * kShowRate));
    // The notes the show leaves held are released after its end.
    ASSERT_FALSE(messages.empty());
    EXPECT_GE(messages.back().frame, frames);

    constexpr uint64_t kPreRoll = 37;
    for (const bool ardour : {false, true}) {
        Host host;
        Plugin plugin(host, kShowRate);
        Timeline timeline(host);
        timeline.position(0, 0, 0.0f);
        timeline.position(kPreRoll, 0, 1.0f);
        timeline.song(kPreRoll, ardour ? inArdoursOrder(messages) : messages);
        const std::vector<float> out = timeline.play(plugin, kPreRoll + frames, 37);

        ::test::Sha256 sha;
        uint8_t header[platform::kWavHeaderBytes];
        platform::buildWavHeader(header, platform::SoundFormat{static_cast<int>(kShowRate), 2, 16},
                                 static_cast<uint32_t>(frames * 4));
        sha.add(header, sizeof(header));
        std::vector<int16_t> pcm(2 * frames);
        std::vector<uint8_t> bytes(4 * frames);
        music::convertToPcm16(out.data() + 2 * kPreRoll, pcm.data(), pcm.size());
        music::pcm16Bytes(pcm.data(), pcm.size(), bytes.data());
        sha.add(bytes.data(), bytes.size());
        EXPECT_EQ(sha.hex(), kEmbeddedSongWavSha256) << (ardour ? "in Ardour's order" : "");
    }
}

// ---------------------------------------------------------------- state

const std::string kDenseSong =
    std::string(TARSK_SOURCE_DIR) + "/tests/music/fixtures/dense-every-effect.song";

// The first note the show plays, and what follows for a few seconds.
std::vector<TimedMessage> showOpening() {
    return tapSong(music::embeddedSong(), kShowRate, 4 * kShowRate).messages;
}

// A bank from song source is saved with that source, and restored by compiling it.
TEST(Lv2DawTest, SourceBankIsSavedAsItsSourceAndRestoredFromIt) {
    ASSERT_NE(tarskPlugin(), nullptr);
    constexpr uint64_t kFrames = 4 * kShowRate;
    Host host;
    const std::string saved = savedStateWithBank(host, kDenseSong);
    EXPECT_NE(saved.find("every oscillator mode, filter mode"), std::string::npos)
        << "the state does not hold the song source";

    LilvState* restored = lilv_state_new_from_string(world(), host.uridMap(), saved.c_str());
    ASSERT_NE(restored, nullptr);
    Plugin target(host, kShowRate);
    lilv_state_restore(restored, target.instance(), nullptr, nullptr, 0, nullptr);
    lilv_state_free(restored);
    EXPECT_TRUE(host.errors().empty()) << host.errors().front();
    const std::vector<TimedMessage> messages = showOpening();
    const std::vector<float> got = playAll(target, messages, kFrames, 5);
    std::string error;
    const std::unique_ptr<InstrumentBank> dense = bankFromFile(kDenseSong, error);
    ASSERT_TRUE(dense) << error;
    EXPECT_TRUE(sameBits(got, renderDirect(*dense, kShowRate, messages, kFrames)));

    // Source that no longer compiles: said in the log, the saved bytes play.
    std::string broken = saved;
    const size_t at = broken.find("globals");
    ASSERT_NE(at, std::string::npos);
    broken.replace(at, 7, "glowbals");
    LilvState* bad = lilv_state_new_from_string(world(), host.uridMap(), broken.c_str());
    ASSERT_NE(bad, nullptr);
    Plugin keeps(host, kShowRate);
    lilv_state_restore(bad, keeps.instance(), nullptr, nullptr, 0, nullptr);
    lilv_state_free(bad);
    ASSERT_EQ(host.errors().size(), 1u);
    EXPECT_NE(host.errors()[0].find("saved bank's bytes play"), std::string::npos)
        << host.errors()[0];
    EXPECT_TRUE(sameBits(playAll(keeps, messages, kFrames, 5),
                         renderDirect(*dense, kShowRate, messages, kFrames)));
}

// An image bank is saved as its bytes alone, as before.
TEST(Lv2DawTest, ImageBankIsSavedAsItsBytes) {
    ASSERT_NE(tarskPlugin(), nullptr);
    std::string error;
    const std::unique_ptr<InstrumentBank> dense = bankFromFile(kDenseSong, error);
    ASSERT_TRUE(dense) << error;
    const std::string path =
        (std::filesystem::temp_directory_path() / "tarsk-lv2-dense.tsong").string();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(dense->image.data(), 1, dense->image.size(), f);
        std::fclose(f);
    }
    Host host;
    const std::string saved = savedStateWithBank(host, path);
    std::filesystem::remove(path);
    EXPECT_EQ(saved.find("every oscillator mode"), std::string::npos);
    EXPECT_EQ(saved.find(kTarskBankSourceUri), std::string::npos);
    EXPECT_NE(saved.find("base64Binary"), std::string::npos) << saved.substr(0, 500);
}

}  // namespace
}  // namespace instrument
