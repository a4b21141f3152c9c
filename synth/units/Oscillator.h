// Oscillator: one of a voice's three signal sources. Renders a control frame
// into the voice's mono work buffer, adding to, ring-multiplying or replacing
// what the earlier slots left there. Waveforms: a band-limited triangle with
// movable peak (saws at either end), a band-limited pulse, a sine, filtered
// noise, a sine phase-modulated by the earlier slots, and the engine's two aux
// stereo buses as an input.
//
// Parameter block (each 0..128; "centred" counts from 64):
//   0 mode     rounded, low three bits select OscMode
//   1 flags    rounded; bit 0 = ring (multiply the buffer)
//   2 coarse   centred, semitones
//   3 fine     centred, 1/128 semitone
//   4 shape    pulse width / peak position; noise damping = 1 - sqrt(shape / 128)
//   5 gain     value / 128
#pragma once

#include <cstdint>

namespace synth {

enum class OscMode : int32_t {
    Off = 0,
    SkewTriangle = 1,
    Pulse = 2,
    Sine = 3,
    Noise = 4,
    PhaseMod = 5,
    AuxA = 6,
    AuxB = 7,
};

constexpr int32_t kOscParamCount = 6;
constexpr uint32_t kOscRingFlag = 1u;

struct Oscillator {
    // Parameters as given (setParams; keyPitch is written by the voice).
    OscMode mode = OscMode::Off;
    int32_t flags = 0;
    float keyPitch = 0.0f;     // note number plus the voice's transpose, semitones
    float pitchOffset = 0.0f;  // coarse and fine, semitones
    float gain = 0.0f;
    uint32_t pulseWidth = 0;  // phase where the pulse falls / the triangle peaks
    float noiseDamping = 1.0f;

    // Derived coefficients (updatePitch).
    uint32_t increment = 0;  // phase step per sample; 2^32 is one cycle
    float noiseCoef = 0.0f;

    // Running state.
    uint32_t phase = 0;
    uint32_t noiseSeed = 0;
    float noiseLow = 0.0f;
    float noiseBand = 0.0f;

    // Restarts phase, noise filter and noise generator; slot 0..2 picks the seed.
    void reset(int32_t slot);
    // Takes kOscParamCount values; call after keyPitch is set for this frame.
    void setParams(const float* params);
    // Recomputes increment and noise coefficient from keyPitch and pitchOffset.
    void updatePitch();
    // Processes n samples of the voice buffer in place. auxA and auxB are the
    // engine's interleaved stereo aux buses (n frames each); they are read only
    // in modes AuxA and AuxB, where a null bus reads as silence.
    void render(float* buffer, int32_t n, const float* auxA = nullptr, const float* auxB = nullptr);
};

}  // namespace synth
