/*
 * Points every unit that uses a delay, look-ahead or RMS line at its arrays inside this same
 * record, per channel first, then the global chain.
 */
#include "synth/EngineState.h"

namespace synth {

void EngineState::attachLines() {
    for (int32_t c = 0; c < kChannelCount; ++c) {
        channels[c].chorus.attachLines(chorusLines[c][0], chorusLines[c][1], kChorusLineMask);
        channels[c].compressor.attachLines(channelCompressorLines[c]);
    }
    reverb.attachLines(reverbLines, sampleRate);
    globalDelay.attachLines(globalDelayLines[0], globalDelayLines[1], kEchoLineMask);
    globalCompressor.attachLines(globalCompressorLines);
}

}  // namespace synth
