#include "song/MidiImport.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>

#include "song/SongEvents.h"
#include "song/SongImage.h"
#include "song/SongWriter.h"

namespace song {

namespace {

constexpr uint32_t kDefaultTempo = 500000;  // 120 beats per minute until a tempo event
constexpr uint8_t kDefaultSpare = 8;        // 32nd notes per quarter
constexpr int kKeys = 128;

struct Rescale {
    uint32_t from = 1;
    uint32_t to = 1;
    uint32_t moved = 0;

    // Saturates: a tick beyond 32 bits is beyond what an image can store, and
    // the image writer refuses the gap before it.
    uint32_t operator()(uint32_t tick) {
        const uint64_t scaled = uint64_t{tick} * to;
        if (scaled % from != 0) ++moved;
        return static_cast<uint32_t>(std::min<uint64_t>((scaled + from / 2) / from, UINT32_MAX));
    }
};

struct Placed {
    uint32_t tick = 0;  // already rescaled
    const MidiEvent* event = nullptr;
};

// Counts of skipped events by what they were, reported once each.
class Skips {
  public:
    void add(const std::string& what, uint32_t count = 1) { counts_[what] += count; }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& [what, count] : counts_) {
            out.push_back("skipped " + std::to_string(count) +
                          (count == 1 ? " event: " : " events: ") + what);
        }
        return out;
    }

  private:
    std::map<std::string, uint32_t> counts_;
};

std::string channelText(int channel) {
    return "on channel " + std::to_string(channel);
}

// A track's name, when the track plays on exactly one channel.
void nameChannels(const MidiFile& midi, SongSource& song) {
    for (const MidiTrack& track : midi.tracks) {
        std::string name;
        int channel = -1;
        bool oneChannel = true;
        for (const MidiEvent& event : track.events) {
            if (event.status == kMidiMeta) {
                if (event.data1 == kMetaTrackName && name.empty()) name = event.payload;
                continue;
            }
            if (channel >= 0 && channel != event.channel()) oneChannel = false;
            channel = event.channel();
        }
        if (channel < 0 || !oneChannel || name.empty()) continue;
        if (name == "channel " + std::to_string(channel)) continue;  // no role, only a number
        for (char& c : name) {
            if (static_cast<unsigned char>(c) <= ' ' || c == '#' || c == '"') c = '-';
        }
        if (song.channels[channel].name.empty()) song.channels[channel].name = name;
    }
}

void readTempo(const std::vector<Placed>& metas, SongSource& song) {
    GlobalRecordSource current;
    current.microsecondsPerBeat = kDefaultTempo;
    current.unused = kDefaultSpare;
    for (size_t i = 0; i < metas.size();) {
        const uint32_t tick = metas[i].tick;
        bool changed = false;
        for (; i < metas.size() && metas[i].tick == tick; ++i) {
            const MidiEvent& event = *metas[i].event;
            if (event.data1 == kMetaTempo) {
                current.microsecondsPerBeat = midiTempoValue(event);
                changed = true;
            } else if (event.data1 == kMetaTimeSignature) {
                current.numerator = static_cast<uint8_t>(event.payload[0]);
                current.denominator = static_cast<uint8_t>(1u << event.payload[1]);
                current.unused = static_cast<uint8_t>(event.payload[3] & 0x7F);
                changed = true;
            }
        }
        if (!changed) continue;
        current.tick = tick;
        song.globalRecords.push_back(current);
    }
}

void readChannels(const std::vector<Placed>& messages, SongSource& song, Skips& skips) {
    struct Note {
        EventSource event;
        bool dropped = false;
    };
    std::vector<Note> notes[kChannels];
    std::deque<size_t> sounding[kChannels][kKeys];  // indices of note-ons still held, oldest first
    for (const Placed& placed : messages) {
        const MidiEvent& e = *placed.event;
        const int c = e.channel();
        ChannelSource& channel = song.channels[c];
        const uint32_t tick = placed.tick;
        switch (e.kind()) {
            case kMidiNoteOn:
            case kMidiNoteOff: {
                std::deque<size_t>& held = sounding[c][e.data1];
                if (e.kind() == kMidiNoteOn && e.data2 > 0) {
                    held.push_back(notes[c].size());
                    notes[c].push_back({{tick, e.data1, e.data2, 0}});
                } else if (held.empty()) {
                    skips.add("note-off with no note sounding " + channelText(c));
                } else {
                    Note& on = notes[c][held.front()];
                    held.pop_front();
                    if (on.event.tick == tick) {
                        on.dropped = true;  // an off sorts before an on of the same tick
                        skips.add("note of no length at the song's ticks per beat " +
                                  channelText(c));
                    } else {
                        notes[c].push_back({{tick, e.data1, 0, 0}});
                    }
                }
                break;
            }
            case kMidiProgram:
                channel.programs.push_back({tick, e.data1, 0, 0});
                break;
            case kMidiController:
                if (e.data1 >= 1 && e.data1 <= kControllers) {
                    channel.controllers[e.data1 - 1].push_back({tick, e.data2, 0, 0});
                } else {
                    skips.add("controller " + std::to_string(e.data1) +
                              " (the synth follows 1 to 7) " + channelText(c));
                }
                break;
            case kMidiPitchBend:
                channel.bends.push_back({tick, e.data1, e.data2, 0});
                break;
            case kMidiPolyPressure:
                skips.add("key pressure " + channelText(c));
                break;
            default:
                skips.add("channel pressure " + channelText(c));
                break;
        }
    }
    for (int c = 0; c < kChannels; ++c) {
        ChannelSource& channel = song.channels[c];
        for (const Note& note : notes[c]) {
            if (!note.dropped) channel.notes.push_back(note.event);
        }
        if (!channel.notes.empty()) continue;
        size_t others = channel.programs.size() + channel.bends.size();
        for (const auto& list : channel.controllers) others += list.size();
        if (others == 0) continue;
        skips.add("program, controller or bend " + channelText(c) +
                      ", which plays no notes (the song keeps nothing for such a channel)",
                  static_cast<uint32_t>(others));
        channel = ChannelSource{};
    }
}

}  // namespace

MidiImport importMidi(const MidiFile& midi, uint32_t ticksPerBeat) {
    MidiImport result;
    SongSource& song = result.song;
    song.ticksPerBeat = ticksPerBeat;
    Rescale rescale{midi.division, ticksPerBeat};

    // Track by track, then merged in time: events of one tick keep track order.
    std::vector<Placed> metas;
    std::vector<Placed> messages;
    for (const MidiTrack& track : midi.tracks) {
        for (const MidiEvent& event : track.events) {
            const Placed placed{rescale(event.tick), &event};
            song.lastTick = std::max(song.lastTick, placed.tick);
            (event.status == kMidiMeta ? metas : messages).push_back(placed);
        }
    }
    const auto byTick = [](const Placed& a, const Placed& b) { return a.tick < b.tick; };
    std::stable_sort(metas.begin(), metas.end(), byTick);
    std::stable_sort(messages.begin(), messages.end(), byTick);

    Skips skips;
    readTempo(metas, song);
    readChannels(messages, song, skips);
    nameChannels(midi, song);
    result.movedEvents = rescale.moved;
    result.skipped = skips.lines();
    return result;
}

bool midiSongImage(const MidiFile& midi, std::span<const uint8_t> bank,
                   std::vector<uint8_t>& image, MidiImport& imported, std::string& error) {
    SongLayout layout;
    SongParseError parseError;
    if (!parseSongImage(bank, layout, parseError)) {
        error = std::string("the bank is not a song image: ") + parseError.message;
        return false;
    }
    imported = importMidi(midi, layout.ticksPerBeat);
    std::vector<uint8_t> events;
    if (!writeSongImage(imported.song, events, error)) return false;
    return replaceBank(events, bank, image, error);
}

}  // namespace song
