// A song's own event stream as MIDI messages with their frames, tapped from
// the song player: what the instrument's test hosts play into the plugin, and
// the reference engine they play the same messages into.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "music/SongPlayer.h"
#include "music/WavExport.h"
#include "synth/SynthEngine.h"
#include "tools/lv2/InstrumentBank.h"

namespace instrument::test {

constexpr uint32_t kShowRate = 44100;

// The end marker of an event block the engine reads.
constexpr uint8_t kBlockEnd = 0xFD;

// One MIDI message at a frame of the song.
struct TimedMessage {
    uint64_t frame = 0;
    uint8_t bytes[3] = {};
    uint32_t size = 0;
};

// A reference engine for the bank at the rate, set up on its own as a host
// would see the bank: patch map, globals and speech texts.
inline std::unique_ptr<synth::SynthEngine> referenceEngine(const InstrumentBank& bank,
                                                           int32_t rate) {
    auto engine = std::make_unique<synth::SynthEngine>();
    engine->init(bank.layout.patchMap, bank.layout.patchMapSize, rate);
    engine->setGlobals(bank.globals);
    engine->setSpeechTexts(bank.layout.speechTexts);
    return engine;
}

// The message straight into an engine, as a block of its own.
inline void playMessage(synth::SynthEngine& engine, const TimedMessage& m) {
    uint8_t block[4] = {};
    std::memcpy(block, m.bytes, m.size);
    block[m.size] = kBlockEnd;
    engine.processEvents(block);
}

// A song's event stream as the player sends it, split into MIDI messages
// (its blocks use running status) with their exact frames.
struct SongEvents {
    std::vector<TimedMessage> messages;
    uint64_t frames = 0;  // the export's length: the song plus its tail
};

struct TapContext {
    const music::SongPlayer* player;
    std::vector<TimedMessage>* messages;
};

inline void tapBlock(void* context, const uint8_t* block, uint32_t size) {
    auto& tap = *static_cast<TapContext*>(context);
    uint8_t status = 0;
    for (uint32_t i = 0; i < size && block[i] != kBlockEnd;) {
        if ((block[i] & 0x80) != 0) status = block[i++];
        const uint8_t kind = status & 0xF0;
        const uint32_t data = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
        TimedMessage m;
        m.frame = tap.player->renderedFrames();
        m.bytes[0] = status;
        for (uint32_t k = 0; k < data; ++k) m.bytes[1 + k] = block[i + k];
        m.size = 1 + data;
        tap.messages->push_back(m);
        i += data;
    }
}

// The song's events at the rate, from its start to its last tick plus the
// export's tail, or to maxFrames when that comes first; none when the image
// does not parse.
inline SongEvents tapSong(std::span<const uint8_t> image, uint32_t rate,
                          uint64_t maxFrames = UINT64_MAX) {
    SongEvents e;
    auto player = std::make_unique<music::SongPlayer>();
    if (!player->open(image, rate)) return e;
    e.frames = std::min(maxFrames, music::songLengthFrames(player->layout(), rate) +
                                       static_cast<uint64_t>(music::kExportTailSeconds * rate));
    TapContext context{player.get(), &e.messages};
    player->setEventTap(tapBlock, &context);
    player->play(0);
    constexpr uint32_t kTapBlock = 4096;
    std::vector<float> buffer(2 * kTapBlock);
    for (uint64_t done = 0; done < e.frames;) {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(kTapBlock, e.frames - done));
        player->render(buffer.data(), n);
        done += n;
    }
    std::erase_if(e.messages, [&](const TimedMessage& m) { return m.frame >= e.frames; });
    return e;
}

}  // namespace instrument::test
