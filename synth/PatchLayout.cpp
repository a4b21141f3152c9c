// The patch and global byte layouts (Patch.h) against the block sizes of the
// units that read them: a unit that grows or shrinks its block must move the
// offsets after it, or the build stops here.
#include "synth/Patch.h"
#include "synth/units/Compressor.h"
#include "synth/units/Distortion.h"
#include "synth/units/Envelope.h"
#include "synth/units/Lfo.h"
#include "synth/units/ModDelay.h"
#include "synth/units/Oscillator.h"
#include "synth/units/Reverb.h"
#include "synth/units/VoiceFilter.h"

namespace synth {

constexpr int32_t kVoiceOscillatorCount = 3;
constexpr int32_t kVoiceFilterCount = 2;
constexpr int32_t kVoiceEnvelopeCount = 2;
constexpr int32_t kVoiceLfoCount = 2;

// Voice block.
static_assert(kVoiceTranspose == kVoicePanning + 1 && kVoiceOscillators == kVoiceTranspose + 1);
static_assert(kVoiceFilters == kVoiceOscillators + kVoiceOscillatorCount * kOscParamCount);
static_assert(kVoiceFilterRouting == kVoiceFilters + kVoiceFilterCount * kFilterParamCount);
static_assert(kVoiceFilterBalance == kVoiceFilterRouting + 1);
static_assert(kVoiceDistortion == kVoiceFilterBalance + 1);
static_assert(kVoiceEnvelopes == kVoiceDistortion + kDistParamCount);
static_assert(kVoiceLfos == kVoiceEnvelopes + kVoiceEnvelopeCount * kEnvParamCount);
static_assert(kVoiceKeySync == kVoiceLfos + kVoiceLfoCount * kLfoParamCount);
static_assert(kVoiceParamCount == kVoiceKeySync + 1);

// Channel block: the effects after the single bytes.
static_assert(kChannelDistortion == kChannelBassBoost + 1);
static_assert(kChannelChorus == kChannelDistortion + kDistParamCount);
static_assert(kChannelCompressor == kChannelChorus + kModDelayParamCount);
static_assert(kChannelParamCount == kChannelCompressor + kCompressorParamCount);

// Patch: the channel block follows the voice block, then polyphony and the entries.
static_assert(kPatchMaxPolyphony == kPatchChannelParams + kChannelParamCount);
static_assert(kPatchModCount == kPatchMaxPolyphony + 1 && kPatchModEntries == kPatchModCount + 1);

// Globals: reverb, delay, the two cuts, compressor.
static_assert(kGlobalDelay == kGlobalReverb + kReverbParamCount);
static_assert(kGlobalLowCut == kGlobalDelay + kModDelayParamCount);
static_assert(kGlobalHighCut == kGlobalLowCut + 1 && kGlobalCompressor == kGlobalHighCut + 1);
static_assert(kGlobalParamCount == kGlobalCompressor + kCompressorParamCount);

}  // namespace synth
