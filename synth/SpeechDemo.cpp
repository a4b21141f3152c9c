/*
 * Builds a one-program patch map and a set of global parameters as zero-filled byte buffers,
 * writing only the bytes that must differ from zero, then hands them and the text to a fresh
 * engine. renderSpeechDemo strikes the note once, then renders one engine frame per loop pass. On
 * each pass it checks the speech voice's two wait flags and answers each wait with a note-on or a
 * note-off after a number of frames taken from the pacing. The loop ends when the speech voice
 * reports the end of its text, or after kMaxSeconds worth of frames.
 */
#include "synth/SpeechDemo.h"

#include <memory>

#include "synth/Patch.h"
#include "synth/SynthEngine.h"
#include "synth/units/Envelope.h"
#include "synth/units/Oscillator.h"

namespace synth {

namespace {

// Status bytes carry the channel index in their low four bits, so both events go to the speech
// channel.
constexpr uint8_t kNoteOnStatus = 0x90 | kSpeechChannel;
constexpr uint8_t kNoteOffStatus = 0x80 | kSpeechChannel;
// Ends each event block passed to processEvents below.
constexpr uint8_t kEndOfBlock = 0xFD;
constexpr uint8_t kVelocity = 100;
// A "_" is released by a note-off on this key, which the demo never holds.
constexpr uint8_t kReleaseKey = 0;

// Caps the render at ten minutes of frames, even when the text never reaches its end.
constexpr float kMaxSeconds = 600.0f;

// The voicing patch: a saw, whose harmonics fall smoothly like those of a
// glottal pulse after radiation, panned fully left, where the speech voice
// takes its excitation.
constexpr uint8_t kPanLeft = 0;
constexpr uint8_t kCentre = 64;
constexpr uint8_t kSawShape = 0;  // the skew triangle's peak at phase 0: a saw
constexpr uint8_t kFull = 127;
constexpr uint8_t kEnvelopeDecay = 64;
constexpr uint8_t kEnvelopeRelease = 32;
constexpr uint8_t kDistortionDrive = 32;  // distortion mode 0 passes the signal
constexpr uint8_t kChorusDelayLeft = 10;  // chorus mix 64 makes it inert
constexpr uint8_t kChorusDelayRight = 12;
constexpr uint8_t kReverbDecay = 42;  // reverb input gain 0 keeps it silent
constexpr uint8_t kReverbBrightness = 100;
constexpr uint8_t kHighCutOff = 127;  // high cut coefficient 1.0 bypasses it

// Offsets within the units' parameter blocks.
constexpr int32_t kOscMode = 0;
constexpr int32_t kOscCoarse = 2;
constexpr int32_t kOscFine = 3;
constexpr int32_t kOscShape = 4;
constexpr int32_t kOscGain = 5;
constexpr int32_t kDistDrive = 1;
constexpr int32_t kDistAmount = 2;
constexpr int32_t kDistColour = 3;
constexpr int32_t kEnvDecay = 1;
constexpr int32_t kEnvSustain = 2;
constexpr int32_t kEnvSlope = 3;
constexpr int32_t kEnvRelease = 4;
constexpr int32_t kEnvGain = 5;
constexpr int32_t kLfoRate = 3;
constexpr int32_t kDelayMix = 0;
constexpr int32_t kDelayFeedback = 1;
constexpr int32_t kDelayLeft = 2;
constexpr int32_t kDelayRight = 3;
constexpr int32_t kDelayRate = 4;
constexpr int32_t kDelayStereoPhase = 6;
constexpr int32_t kCompThreshold = 4;
constexpr int32_t kCompRatio = 5;
constexpr int32_t kCompMakeup = 8;
constexpr int32_t kReverbDecayParam = 0;
constexpr int32_t kReverbBrightnessParam = 1;

// Writes only drive, amount and colour; every other byte of the block keeps the zero it was filled
// with.
void setInertDistortion(uint8_t* block) {
    block[kDistDrive] = kDistortionDrive;
    block[kDistAmount] = kFull;
    block[kDistColour] = kCentre;
}

void setInertDelay(uint8_t* block) {
    block[kDelayMix] = kCentre;
    block[kDelayFeedback] = kCentre;
    block[kDelayLeft] = kChorusDelayLeft;
    block[kDelayRight] = kChorusDelayRight;
    block[kDelayRate] = kCentre;
    block[kDelayStereoPhase] = kCentre;
}

void setInertCompressor(uint8_t* block) {
    block[kCompThreshold] = kCentre;
    block[kCompRatio] = kCentre;
    block[kCompMakeup] = kCentre;
}

// A patch map with one program: the offset table, then the patch.
std::vector<uint8_t> voicingPatchMap() {
    // The patch starts at byte 4, and map[0] records that offset. Bytes 1 to 3 and the patch's mod
    // count stay zero, so the map ends exactly at kPatchModEntries and holds no entries.
    constexpr int32_t kOffset = 4;
    std::vector<uint8_t> map(kOffset + kPatchModEntries, 0);
    map[0] = kOffset;
    uint8_t* voice = map.data() + kOffset + kPatchVoiceParams;
    voice[kVoicePanning] = kPanLeft;
    voice[kVoiceTranspose] = kCentre;
    for (int32_t i = 0; i < 3; ++i) {
        uint8_t* osc = voice + kVoiceOscillators + i * kOscParamCount;
        osc[kOscCoarse] = kCentre;
        osc[kOscFine] = kCentre;
        osc[kOscShape] = kCentre;
    }
    // Only the first oscillator gets a gain; the other two keep gain 0 from the zero fill.
    uint8_t* saw = voice + kVoiceOscillators;
    saw[kOscMode] = static_cast<uint8_t>(OscMode::SkewTriangle);
    saw[kOscShape] = kSawShape;
    saw[kOscGain] = kFull;
    voice[kVoiceFilterBalance] = kCentre;
    setInertDistortion(voice + kVoiceDistortion);
    for (int32_t i = 0; i < 2; ++i) {
        uint8_t* env = voice + kVoiceEnvelopes + i * kEnvParamCount;
        env[kEnvDecay] = kEnvelopeDecay;
        env[kEnvSustain] = kFull;
        env[kEnvSlope] = kCentre;
        env[kEnvRelease] = kEnvelopeRelease;
        env[kEnvGain] = kFull;
        voice[kVoiceLfos + i * kLfoParamCount + kLfoRate] = kCentre;
    }

    uint8_t* channel = map.data() + kOffset + kPatchChannelParams;
    channel[kChannelVolume] = kFull;
    setInertDistortion(channel + kChannelDistortion);
    setInertDelay(channel + kChannelChorus);
    setInertCompressor(channel + kChannelCompressor);
    // Polyphony 1 limits the patch to a single voice.
    map[kOffset + kPatchMaxPolyphony] = 1;
    return map;
}

// Everything off, the high cut bypassed.
std::vector<uint8_t> dryGlobals() {
    std::vector<uint8_t> globals(kGlobalParamCount, 0);
    globals[kGlobalReverb + kReverbDecayParam] = kReverbDecay;
    globals[kGlobalReverb + kReverbBrightnessParam] = kReverbBrightness;
    setInertDelay(globals.data() + kGlobalDelay);
    globals[kGlobalHighCut] = kHighCutOff;
    setInertCompressor(globals.data() + kGlobalCompressor);
    return globals;
}

int32_t framesFor(float seconds, int32_t frameLength) {
    // Truncates toward zero. For example, 0.12 s with a 128-sample frame gives 0.12 * 44100 / 128
    // = 41.3, so 41 frames; a delay of 0 s gives 0 frames.
    return static_cast<int32_t>(seconds * kSpeechDemoRate / static_cast<float>(frameLength));
}

}  // namespace

std::vector<float> renderSpeechDemo(const char* text, const SpeechDemoPacing& pacing) {
    const std::vector<uint8_t> patchMap = voicingPatchMap();
    const std::vector<uint8_t> globals = dryGlobals();
    // Megabytes large: never on the stack.
    auto engine = std::make_unique<SynthEngine>();
    engine->init(patchMap.data(), static_cast<uint32_t>(patchMap.size()), kSpeechDemoRate);
    engine->setGlobals(globals.data());
    // Only text 0 is set; the remaining entries are value-initialised to null.
    const char* texts[kSpeechTextCount] = {text};
    engine->setSpeechTexts(texts);

    const uint8_t note = static_cast<uint8_t>(pacing.note);
    const uint8_t strike[] = {kNoteOnStatus, note, kVelocity, kEndOfBlock};
    const uint8_t release[] = {kNoteOffStatus, kReleaseKey, 0, kEndOfBlock};
    engine->processEvents(strike);

    // Every frame count below is measured in units of this engine frame length.
    const int32_t frameLength = engine->inspect().frameLength;
    const int32_t noteOnDelay = framesFor(pacing.noteOnDelaySeconds, frameLength);
    const int32_t hold = framesFor(pacing.holdSeconds, frameLength);
    const int32_t maxFrames = framesFor(kMaxSeconds, frameLength);
    // Held as a reference, so the wait flags and the end test read in the loop follow the voice's
    // state as each frame is processed.
    const SpeechVoice& speech = engine->inspect().speech;

    std::vector<float> out;
    int32_t waited = 0;
    for (int32_t frame = 0; frame < maxFrames; ++frame) {
        if (speech.waitForNoteOn || speech.waitForNoteOff) {
            // A wait is answered once it has lasted its threshold. With noteOnDelay 0, a "!" is
            // struck on the first frame that sees it, while a "_" waits hold frames. Resetting
            // waited makes the next wait count from zero.
            if (waited >= (speech.waitForNoteOn ? noteOnDelay : hold)) {
                engine->processEvents(speech.waitForNoteOn ? strike : release);
                waited = 0;
            } else {
                ++waited;
            }
        }
        // Tested before rendering, so no frame is rendered past the end, and a text that is
        // already at its end returns an empty vector.
        if (speech.atEndOfText()) break;
        const size_t at = out.size();
        // Each sample frame takes two floats, because the output is interleaved stereo.
        out.resize(at + 2 * static_cast<size_t>(frameLength));
        engine->render(out.data() + at, frameLength, nullptr, 0);
    }
    return out;
}

}  // namespace synth
