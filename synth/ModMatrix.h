// The modulation matrix: a patch's ModEntry list moves voice and channel
// parameters away from their patch bytes, by the velocity, note, envelopes and
// LFOs of a source voice and by the channel's controllers. Parameters are
// rebuilt from the patch bytes every control frame, so nothing accumulates.
#pragma once

#include <cstdint>

#include "synth/Patch.h"

namespace synth {

struct SynthVoice;

// Bytes of a channel's state: the current program, then controllers 1..7.
constexpr int32_t kChannelStateProgram = 0;
constexpr int32_t kChannelStateSize = 8;

// The value of one modulation source, in parameter units.
float modSourceValue(const SynthVoice& voice, const uint8_t* channelState, int32_t source);

// Applies, in list order, the entries whose destination lies in
// [firstDest, firstDest + count) to params (params[0] is firstDest). Each entry
// clamps its parameter to 0..128 at once, so the order of entries matters.
void applyModulation(Patch patch, const SynthVoice& voice, const uint8_t* channelState,
                     int32_t firstDest, int32_t count, float* params);

}  // namespace synth
