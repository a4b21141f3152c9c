/*
 * Moves parameters by a patch's modulation entries. modSourceValue reads one source from the voice
 * or channel state, and applyModulation scales it by each entry's amount and adds it to a
 * parameter in the caller's window.
 */
#include "synth/ModMatrix.h"

#include "synth/SynthVoice.h"
#include "synth/units/SynthMath.h"

namespace synth {

namespace {

// The note source is centred on this key and counts two units per semitone.
constexpr int32_t kModNoteCentre = 48;
// Note 60 gives 2 * (60 - 48) = 24; note 36 gives -24.
constexpr float kModNoteScale = 2.0f;

}  // namespace

float modSourceValue(const SynthVoice& voice, const uint8_t* channelState, int32_t source) {
    switch (source) {
        case kModSourceVelocity:
            return voice.velocity;
        case kModSourceEnvelope1:
            return voice.envelopes[0].output;
        case kModSourceEnvelope2:
            return voice.envelopes[1].output;
        case kModSourceLfo1:
            return voice.lfos[0].output;
        case kModSourceLfo2:
            return voice.lfos[1].output;
        default:
            break;
    }
    // Velocity was returned above, so this reads controllers 1..7; codes from kModSourceNote up
    // fall through to the note.
    if (source <= kModSourceController7) return static_cast<float>(channelState[source]);
    return kModNoteScale * static_cast<float>(voice.note - kModNoteCentre);
}

void applyModulation(Patch patch, const SynthVoice& voice, const uint8_t* channelState,
                     int32_t firstDest, int32_t count, float* params) {
    const int32_t entries = patch.modCount();
    for (int32_t i = 0; i < entries; ++i) {
        const ModEntry entry = patch.modEntry(i);
        // Destinations outside this window belong to the other parameter block and are skipped
        // here.
        const int32_t index = entry.destination - firstDest;
        if (index < 0 || index >= count) continue;
        // With a centre of 64, amount 96 gives 0.5 and amount 0 gives -1.
        const float amount = (static_cast<float>(entry.amount) - kParamCentre) / kParamCentre;
        const float value = modSourceValue(voice, channelState, entry.source) * amount;
        params[index] = clampParam(params[index] + value);
    }
}

}  // namespace synth
