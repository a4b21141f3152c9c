// Patches and global parameter blocks for the engine tests, written field by
// field with the names of the patch layout, and turned into the bytes the
// song would carry. Defaults make a plain, dry instrument: one sine at full
// gain, instant attack, held sustain, a short release, every effect off.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "synth/Patch.h"
#include "synth/units/Compressor.h"
#include "synth/units/Distortion.h"
#include "synth/units/Envelope.h"
#include "synth/units/Lfo.h"
#include "synth/units/ModDelay.h"
#include "synth/units/Oscillator.h"
#include "synth/units/Reverb.h"
#include "synth/units/VoiceFilter.h"

namespace synth::test {

// Every field is one byte, and bytes() writes the fields through an explicit value list in the
// order shown here. A new field must be added to that list too, or its byte stays 0.
struct OscillatorFields {
    uint8_t mode = 0;  // OscMode
    uint8_t flags = 0;
    uint8_t coarse = 64;
    uint8_t fine = 64;
    uint8_t shape = 64;
    uint8_t gain = 0;
};

struct FilterFields {
    uint8_t mode = 0;  // FilterMode; 0 passes the signal
    uint8_t cutoff = 64;
    uint8_t resonance = 0;
};

struct DistortionFields {
    uint8_t mode = 0;  // DistMode; 0 passes the signal
    uint8_t drive = 32;
    uint8_t amount = 127;
    uint8_t colour = 64;
};

// Each of the two envelopes is written in this order at kVoiceEnvelopes + i × kEnvParamCount.
struct EnvelopeFields {
    uint8_t attack = 0;
    uint8_t decay = 64;
    uint8_t sustain = 127;
    uint8_t sustainSlope = 64;
    uint8_t release = 32;
    uint8_t gain = 127;
};

struct LfoFields {
    uint8_t shape = 0;
    uint8_t keySync = 0;
    uint8_t oneShot = 0;
    uint8_t rate = 64;
    uint8_t startPhase = 0;
    uint8_t polarity = 0;
    uint8_t amount = 0;
};

// Both the patch's chorus and the globals' delay use this struct, and both are written through
// putModDelay.
struct ModDelayFields {
    uint8_t mix = 64;  // 64 makes the delay inert
    uint8_t feedback = 64;
    uint8_t delayLeft = 10;
    uint8_t delayRight = 12;
    uint8_t rate = 64;
    uint8_t depth = 0;
    uint8_t stereoPhase = 64;
};

// The channel compressor and the global compressor both use this struct through putCompressor,
// with the same byte order.
struct CompressorFields {
    uint8_t mode = 0;  // 0 switches the compressor off
    uint8_t stereo = 0;
    uint8_t normalise = 0;
    uint8_t lookAhead = 0;
    uint8_t threshold = 64;
    uint8_t ratio = 64;
    uint8_t attack = 32;
    uint8_t release = 32;
    uint8_t makeup = 64;
};

struct ReverbFields {
    uint8_t decay = 42;
    uint8_t brightness = 100;
    uint8_t lowCut = 0;
    uint8_t inputGain = 0;  // 0 keeps the reverb silent
};

// bytes() writes the voice block and the channel block at their own offsets, then the polyphony
// byte, the mod count and the mod entries.
struct TestPatch {
    // Voice parameters.
    uint8_t panning = 64;
    uint8_t transpose = 64;
    // Only the first oscillator gets a non-zero gain by default. The other two keep every default,
    // including gain 0.
    OscillatorFields oscillators[3] = {{.mode = 3, .gain = 127}, {}, {}};
    FilterFields filters[2];
    uint8_t filterRouting = 0;
    uint8_t filterBalance = 64;
    DistortionFields distortion;
    EnvelopeFields envelopes[2];
    LfoFields lfos[2];
    uint8_t keySync = 0;

    // Channel parameters.
    uint8_t volume = 127;
    uint8_t auxAReceive = 0;
    uint8_t auxBReceive = 0;
    uint8_t auxASend = 0;
    uint8_t auxBSend = 0;
    uint8_t reverbSend = 0;
    uint8_t delaySend = 0;
    uint8_t effectOrder = 0;
    uint8_t bassBoost = 0;
    DistortionFields channelDistortion;
    ModDelayFields chorus;
    CompressorFields compressor;

    uint8_t maxPolyphony = 16;
    // Each entry becomes kModEntrySize bytes at the end of the buffer, holding the entry's source,
    // amount and destination in that order.
    std::vector<ModEntry> mods;

    std::vector<uint8_t> bytes() const {
        // The buffer ends exactly where the last mod entry ends: kPatchModEntries bytes of fixed
        // layout plus one entry per mod, all zero until written. With no mods it holds only the
        // fixed part.
        std::vector<uint8_t> b(kPatchModEntries + kModEntrySize * mods.size(), 0);
        uint8_t* voice = b.data() + kPatchVoiceParams;
        voice[kVoicePanning] = panning;
        voice[kVoiceTranspose] = transpose;
        for (int i = 0; i < 3; ++i) {
            const OscillatorFields& o = oscillators[i];
            // Oscillator i starts i × kOscParamCount bytes after kVoiceOscillators. put writes six
            // bytes, so a stride below six would let the next oscillator overwrite the tail of
            // this one.
            put(voice + kVoiceOscillators + i * kOscParamCount,
                {o.mode, o.flags, o.coarse, o.fine, o.shape, o.gain});
        }
        for (int i = 0; i < 2; ++i) {
            const FilterFields& f = filters[i];
            put(voice + kVoiceFilters + i * kFilterParamCount, {f.mode, f.cutoff, f.resonance});
        }
        voice[kVoiceFilterRouting] = filterRouting;
        voice[kVoiceFilterBalance] = filterBalance;
        putDistortion(voice + kVoiceDistortion, distortion);
        for (int i = 0; i < 2; ++i) {
            const EnvelopeFields& e = envelopes[i];
            put(voice + kVoiceEnvelopes + i * kEnvParamCount,
                {e.attack, e.decay, e.sustain, e.sustainSlope, e.release, e.gain});
        }
        for (int i = 0; i < 2; ++i) {
            const LfoFields& l = lfos[i];
            put(voice + kVoiceLfos + i * kLfoParamCount,
                {l.shape, l.keySync, l.oneShot, l.rate, l.startPhase, l.polarity, l.amount});
        }
        voice[kVoiceKeySync] = keySync;

        uint8_t* channel = b.data() + kPatchChannelParams;
        // The first nine channel bytes are written as one run from the block's start, so this
        // list, not named offsets, fixes their order.
        put(channel, {volume, auxAReceive, auxBReceive, auxASend, auxBSend, reverbSend, delaySend,
                      effectOrder, bassBoost});
        putDistortion(channel + kChannelDistortion, channelDistortion);
        putModDelay(channel + kChannelChorus, chorus);
        putCompressor(channel + kChannelCompressor, compressor);

        b[kPatchMaxPolyphony] = maxPolyphony;
        b[kPatchModCount] = static_cast<uint8_t>(mods.size());
        for (size_t i = 0; i < mods.size(); ++i) {
            put(b.data() + kPatchModEntries + kModEntrySize * i,
                {mods[i].source, mods[i].amount, mods[i].destination});
        }
        return b;
    }

    // Writes the values one after another starting at `to`, as many bytes as the list holds, so
    // only the caller's offset decides where they land.
    static void put(uint8_t* to, std::initializer_list<uint8_t> values) {
        for (uint8_t v : values) *to++ = v;
    }
    static void putDistortion(uint8_t* to, const DistortionFields& d) {
        put(to, {d.mode, d.drive, d.amount, d.colour});
    }
    static void putModDelay(uint8_t* to, const ModDelayFields& m) {
        put(to, {m.mix, m.feedback, m.delayLeft, m.delayRight, m.rate, m.depth, m.stereoPhase});
    }
    static void putCompressor(uint8_t* to, const CompressorFields& c) {
        put(to, {c.mode, c.stereo, c.normalise, c.lookAhead, c.threshold, c.ratio, c.attack,
                 c.release, c.makeup});
    }
};

struct TestGlobals {
    ReverbFields reverb;
    ModDelayFields delay;
    uint8_t lowCut = 0;
    uint8_t highCut = 127;  // 127 bypasses the high cut
    CompressorFields compressor;

    // Unlike TestPatch::bytes(), the size is fixed at kGlobalParamCount. The reverb has no helper,
    // so it is written inline.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> b(kGlobalParamCount, 0);
        TestPatch::put(b.data() + kGlobalReverb,
                       {reverb.decay, reverb.brightness, reverb.lowCut, reverb.inputGain});
        TestPatch::putModDelay(b.data() + kGlobalDelay, delay);
        b[kGlobalLowCut] = lowCut;
        b[kGlobalHighCut] = highCut;
        TestPatch::putCompressor(b.data() + kGlobalCompressor, compressor);
        return b;
    }
};

// A patch map with one program per patch, in order.
inline std::vector<uint8_t> buildPatchMap(const std::vector<TestPatch>& patches) {
    // The map opens with one four-byte offset per patch, each counted from the map's start, and
    // the patches follow in the same order. With no patches the map is empty.
    std::vector<uint8_t> map(4 * patches.size(), 0);
    for (size_t i = 0; i < patches.size(); ++i) {
        // The map's size before this patch is appended is where the patch will begin. For two
        // patches of 10 bytes each, the offsets would be 8 and 18.
        const uint32_t offset = static_cast<uint32_t>(map.size());
        // Byte k holds bits 8k to 8k+7 of the offset, lowest byte first.
        for (int k = 0; k < 4; ++k) map[4 * i + k] = static_cast<uint8_t>(offset >> (8 * k));
        const std::vector<uint8_t> bytes = patches[i].bytes();
        map.insert(map.end(), bytes.begin(), bytes.end());
    }
    return map;
}

// A held organ-like tone: two detuned saws through a resonant low-pass.
inline TestPatch organPatch() {
    TestPatch p;
    // Each braced assignment replaces the whole oscillator, so fields it does not name go back to
    // their defaults. The default first oscillator's mode 3 and gain 127 are not kept.
    p.oscillators[0] = {.mode = 1, .shape = 0, .gain = 80};
    // Fine 70, against the first oscillator's default of 64, is what detunes the pair.
    p.oscillators[1] = {.mode = 1, .fine = 70, .shape = 0, .gain = 80};
    p.filters[0] = {.mode = 1, .cutoff = 90, .resonance = 40};
    return p;
}

// A plucked tone that dies away by itself while the key is held.
inline TestPatch pluckPatch() {
    TestPatch p;
    p.oscillators[0] = {.mode = 2, .shape = 40, .gain = 100};
    // Sustain 0 lets the level fall away during decay while the key is still held. The unnamed
    // sustainSlope and gain keep their defaults of 64 and 127.
    p.envelopes[0] = {.attack = 0, .decay = 40, .sustain = 0, .release = 20};
    return p;
}

// Everything on: three oscillators, both filters in series, voice and channel
// distortion, chorus, compressor, bass boost and all four sends.
inline TestPatch densePatch() {
    TestPatch p;
    p.panning = 40;
    p.oscillators[0] = {.mode = 1, .shape = 20, .gain = 70};
    p.oscillators[1] = {.mode = 2, .coarse = 76, .shape = 50, .gain = 50};
    p.oscillators[2] = {.mode = 4, .shape = 30, .gain = 20};
    p.filters[0] = {.mode = 6, .cutoff = 80, .resonance = 50};
    p.filters[1] = {.mode = 3, .cutoff = 30, .resonance = 20};
    p.filterRouting = 1;
    p.distortion = {.mode = 1, .drive = 40, .amount = 100, .colour = 64};
    p.envelopes[1] = {.attack = 30, .decay = 50, .sustain = 60, .release = 40};
    p.lfos[0] = {.shape = 3, .rate = 70, .amount = 20};
    p.auxASend = 30;
    p.auxBSend = 20;
    p.auxAReceive = 10;
    p.reverbSend = 50;
    p.delaySend = 40;
    p.bassBoost = 40;
    p.channelDistortion = {.mode = 2, .drive = 36, .amount = 110, .colour = 64};
    p.chorus = {.mix = 90,
                .feedback = 80,
                .delayLeft = 20,
                .delayRight = 30,
                .rate = 60,
                .depth = 40,
                .stereoPhase = 96};
    // Normalise, attack, release and makeup are not named, so they keep their defaults.
    p.compressor = {.mode = 2, .stereo = 0, .lookAhead = 10, .threshold = 50, .ratio = 80};
    // Destinations are voice-parameter offsets in the layout bytes() writes. kVoiceFilters + 1 is
    // where the first filter's cutoff goes, right after its mode byte.
    p.mods = {{kModSourceEnvelope2, 100, kVoiceFilters + 1}, {kModSourceLfo1, 90, kVoicePanning}};
    return p;
}

// Reverb, echo, cuts and compressor all working.
inline TestGlobals denseGlobals() {
    TestGlobals g;
    g.reverb = {.decay = 42, .brightness = 100, .lowCut = 20, .inputGain = 100};
    g.delay = {.mix = 100,
               .feedback = 80,
               .delayLeft = 62,
               .delayRight = 66,
               .rate = 0,
               .depth = 0,
               .stereoPhase = 64};
    g.lowCut = 0;
    // These are the same cut values GlobalsSetTheCutCoefficients checks. A high cut below 127
    // leaves the high cut working.
    g.highCut = 121;
    g.compressor = {.mode = 1, .stereo = 0, .lookAhead = 5, .threshold = 70, .ratio = 60};
    return g;
}

}  // namespace synth::test
