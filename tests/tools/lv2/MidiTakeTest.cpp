// A MIDI take rendered as tarsk-capture --midi renders it, against the file
// played by a host at 44.1 kHz: the import keeps every event at its own tick,
// whatever the file's division.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "music/EmbeddedSong.h"
#include "music/SongPlayer.h"
#include "music/WavExport.h"
#include "song/MidiFile.h"
#include "song/MidiImport.h"
#include "synth/units/RateConstants.h"
#include "tests/tools/lv2/Lv2TestHost.h"

namespace instrument {
namespace {

using namespace test;

constexpr uint32_t kDefaultTempo = 500000;
constexpr uint64_t kTailFrames = kShowRate;  // a second of the notes' release

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file's channel messages at the frames a host plays them at the rate:
// the exact time of each tick on the file's tempo map, floored to a frame;
// events of one tick in the file's order.
std::vector<TimedMessage> hostMessages(const song::MidiFile& midi, uint32_t rate = kShowRate) {
    struct Placed {
        uint32_t tick;
        const song::MidiEvent* event;
    };
    std::vector<Placed> events;
    std::vector<Placed> tempos;
    for (const song::MidiTrack& track : midi.tracks) {
        for (const song::MidiEvent& e : track.events) {
            if (e.status != song::kMidiMeta) {
                events.push_back({e.tick, &e});
            } else if (e.data1 == song::kMetaTempo) {
                tempos.push_back({e.tick, &e});
            }
        }
    }
    const auto byTick = [](const Placed& a, const Placed& b) { return a.tick < b.tick; };
    std::stable_sort(events.begin(), events.end(), byTick);
    std::stable_sort(tempos.begin(), tempos.end(), byTick);
    // Microsecond-ticks (ticks times microseconds per beat) from the start, exact.
    uint64_t elapsed = 0;
    uint32_t tick = 0;
    uint32_t tempo = kDefaultTempo;
    size_t next = 0;
    std::vector<TimedMessage> messages;
    for (const Placed& p : events) {
        for (; next < tempos.size() && tempos[next].tick <= p.tick; ++next) {
            elapsed += uint64_t{tempos[next].tick - tick} * tempo;
            tick = tempos[next].tick;
            tempo = song::midiTempoValue(*tempos[next].event);
        }
        const uint64_t at = elapsed + uint64_t{p.tick - tick} * tempo;
        messages.push_back(messageAt(at * rate / (uint64_t{midi.division} * 1000000), *p.event));
    }
    return messages;
}

// A take through tarsk-capture --midi's route: the file read, made a song
// image with the show's bank, and rendered at the rate to its end and tail.
struct Capture {
    song::MidiFile midi;
    std::vector<uint8_t> image;
    uint64_t frames = 0;
    std::vector<float> sound;
};

void capture(const char* file, uint32_t rate, uint64_t tailFrames, Capture& take) {
    const std::vector<uint8_t> bytes =
        readBytes(std::string(TARSK_SOURCE_DIR) + "/tests/music/fixtures/" + file);
    std::string error;
    ASSERT_TRUE(song::readMidiFile(bytes, take.midi, error)) << error;
    song::MidiImport imported;
    ASSERT_TRUE(song::midiSongImage(take.midi, music::embeddedSong(), take.image, imported, error))
        << error;
    auto player = std::make_unique<music::SongPlayer>();
    ASSERT_TRUE(player->open(take.image, rate));
    take.frames = music::songLengthFrames(player->layout(), rate) + tailFrames;
    take.sound.resize(2 * take.frames);
    player->play(0);
    player->render(take.sound.data(), static_cast<uint32_t>(take.frames));
}

// A message as the engine takes it: a note-on of velocity 0 is a note-off.
std::array<uint8_t, 3> normalised(const TimedMessage& m) {
    std::array<uint8_t, 3> bytes = {m.bytes[0], m.bytes[1], m.size > 2 ? m.bytes[2] : uint8_t{0}};
    if ((bytes[0] & 0xF0) == song::kMidiNoteOn && bytes[2] == 0) {
        bytes[0] = static_cast<uint8_t>(song::kMidiNoteOff | (bytes[0] & 0x0F));
    }
    if ((bytes[0] & 0xF0) == song::kMidiNoteOff) bytes[2] = 0;
    return bytes;
}

// The take through tarsk-capture --midi's route (the take as a song image with
// the show's bank) sends every event of the file at its own tick: each lands
// where a host that plays the file at 44.1 kHz puts it (the take's exact
// clock carries every gap's fractional sample). And the plugin played those
// events gives the capture's sound to the bit.
TEST(MidiTakeTest, ACaptureOfAFilePlaysItsEventsWhereAHostPlaysThem) {
    ASSERT_NE(tarskPlugin(), nullptr);
    constexpr uint64_t kMaxDrift = 1;  // frames
    struct Case {
        const char* file;
        bool sounds;  // false: every channel asks for a program the bank lacks
    };
    const Case cases[] = {
        {"takes/exact-50.mid", true},  // division 50: few ticks fall on a 128th of a beat
        {"abc2midi-take.mid", true},   // abc2midi, 480 per quarter, chords struck apart
        {"takes/programs.mid", true},  // abc2midi, 480: programs 20 and 68 silent, 1 plays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Capture take;
        ASSERT_NO_FATAL_FAILURE(capture(c.file, kShowRate, kTailFrames, take));
        const song::MidiFile& midi = take.midi;
        const std::vector<uint8_t>& image = take.image;
        const uint64_t frames = take.frames;
        const std::vector<float>& captured = take.sound;

        // Event by event (each channel's in order), the song's frame against the host's.
        const std::vector<TimedMessage> sent = tapSong(image, kShowRate, frames).messages;
        const std::vector<TimedMessage> host = hostMessages(midi);
        ASSERT_EQ(sent.size(), host.size());
        std::vector<std::vector<const TimedMessage*>> byChannel[2] = {
            std::vector<std::vector<const TimedMessage*>>(16),
            std::vector<std::vector<const TimedMessage*>>(16)};
        for (const TimedMessage& m : sent) byChannel[0][m.bytes[0] & 0x0F].push_back(&m);
        for (const TimedMessage& m : host) byChannel[1][m.bytes[0] & 0x0F].push_back(&m);
        uint64_t drift = 0;
        for (int channel = 0; channel < 16; ++channel) {
            ASSERT_EQ(byChannel[0][channel].size(), byChannel[1][channel].size()) << channel;
            // Of one frame, the song sends note-offs first; compare as sets per frame.
            std::vector<std::pair<uint64_t, std::array<uint8_t, 3>>> a;
            std::vector<std::pair<uint64_t, std::array<uint8_t, 3>>> b;
            for (size_t i = 0; i < byChannel[0][channel].size(); ++i) {
                const TimedMessage& got = *byChannel[0][channel][i];
                const TimedMessage& want = *byChannel[1][channel][i];
                drift = std::max(drift, got.frame > want.frame ? got.frame - want.frame
                                                               : want.frame - got.frame);
                a.push_back({got.frame, normalised(got)});
                b.push_back({got.frame, normalised(want)});
            }
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            EXPECT_EQ(a, b) << "channel " << channel << ": other events";
        }
        EXPECT_LE(drift, kMaxDrift) << "frames an event lies away from where the host plays it";

        Host host2;
        Plugin plugin(host2, kShowRate);
        const std::vector<float> played = playAll(plugin, sent, frames, 7);
        ASSERT_EQ(played.size(), captured.size());
        EXPECT_EQ(std::memcmp(played.data(), captured.data(), played.size() * sizeof(float)), 0);
        float peak = 0.0f;
        for (float v : played) peak = std::max(peak, std::abs(v));
        EXPECT_EQ(peak > 0.01f, c.sounds);
    }
}

// Dense takes (csvmidi: a controller every 5 to 7 ticks, tempo changes on and
// off the beat, 40,960 ticks) at 480 and 960 ticks per beat, at 44.1 and
// 48 kHz: through the capture's route every event lands on the frame a host
// places it at, so in the same control step, however many gaps come before
// it; and the plugin played the host's own frames sounds like the capture to
// the bit.
TEST(MidiTakeTest, ADenseTakePlaysEveryEventAtTheHostsFrame) {
    ASSERT_NE(tarskPlugin(), nullptr);
    struct Case {
        const char* file;
        uint32_t rate;
    };
    const Case cases[] = {
        {"takes/dense-480.mid", 44100},
        {"takes/dense-960.mid", 44100},
        {"takes/dense-480.mid", 48000},
        {"takes/dense-960.mid", 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.rate));
        Capture take;
        ASSERT_NO_FATAL_FAILURE(capture(c.file, c.rate, c.rate / 2, take));
        const song::MidiFile& midi = take.midi;
        const std::vector<uint8_t>& image = take.image;
        const uint64_t frames = take.frames;
        const std::vector<float>& captured = take.sound;

        // Each channel's events in order: the song's frame against the host's.
        const std::vector<TimedMessage> sent = tapSong(image, c.rate, frames).messages;
        const std::vector<TimedMessage> host = hostMessages(midi, c.rate);
        ASSERT_EQ(sent.size(), host.size());
        ASSERT_GT(host.back().frame, 0u);
        const auto step = static_cast<uint64_t>(
            synth::RateConstants::compute(static_cast<float>(c.rate)).frameLength);
        const auto controlStep = [step](uint64_t frame) { return (frame + step - 1) / step; };
        std::vector<const TimedMessage*> byChannel[2][16];
        for (const TimedMessage& m : sent) byChannel[0][m.bytes[0] & 0x0F].push_back(&m);
        for (const TimedMessage& m : host) byChannel[1][m.bytes[0] & 0x0F].push_back(&m);
        uint64_t deviation = 0;
        size_t otherStep = 0;
        for (int channel = 0; channel < 16; ++channel) {
            ASSERT_EQ(byChannel[0][channel].size(), byChannel[1][channel].size()) << channel;
            for (size_t i = 0; i < byChannel[0][channel].size(); ++i) {
                const TimedMessage& got = *byChannel[0][channel][i];
                const TimedMessage& want = *byChannel[1][channel][i];
                ASSERT_EQ(normalised(got), normalised(want)) << "channel " << channel << " #" << i;
                deviation = std::max(deviation, got.frame > want.frame ? got.frame - want.frame
                                                                       : want.frame - got.frame);
                if (controlStep(got.frame) != controlStep(want.frame)) ++otherStep;
            }
        }
        EXPECT_LE(deviation, 1u) << "frames an event lies away from where the host plays it";
        EXPECT_EQ(otherStep, 0u) << "events in another control step than the host's";

        Host host2;
        Plugin plugin(host2, c.rate);
        const std::vector<float> played = playAll(plugin, host, frames, 11);
        ASSERT_EQ(played.size(), captured.size());
        EXPECT_EQ(std::memcmp(played.data(), captured.data(), played.size() * sizeof(float)), 0);
    }
}

}  // namespace
}  // namespace instrument
