// The frame's last stage: reverb, echo, DC blocker, low and high cut and
// compressor on the main mix of an engine's state, after its channels have
// sent. The frame schedule runs it; tests run it alone on a copy of a state.
#pragma once

#include <cstdint>

#include "synth/EngineState.h"

namespace synth {

// The whole chain over n frames of the busses.
void renderGlobalChain(EngineState& state, int32_t n);
// Its stages after the reverb's all-passes and the echo, side by side: the
// reverb's output high-pass and the echo added to the main mix, DC blocker,
// low and high cut, compressor; on the lane paths with the two sides in two
// lanes. Returns whether a high-pass state was subnormal.
bool renderMixTail(EngineState& state, int32_t n);

}  // namespace synth
