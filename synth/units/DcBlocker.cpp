#include "synth/units/DcBlocker.h"

#include "synth/units/SynthMath.h"

namespace synth {

void DcBlocker::reset() {
    xPrevLeft = 0.0f;
    yPrevLeft = 0.0f;
    xPrevRight = 0.0f;
    yPrevRight = 0.0f;
}

void DcBlocker::renderMono(const float* in, float* out, int32_t n) {
    const float r = pole;
    float xPrev = xPrevLeft;
    float yPrev = yPrevLeft;
    for (int32_t i = 0; i < n; ++i) out[i] = blockDc(in[i], r, xPrev, yPrev);
    xPrevLeft = xPrev;
    yPrevLeft = yPrev;
}

void DcBlocker::renderStereo(const float* in, float* out, int32_t n) {
    const float r = pole;
    float xPrevL = xPrevLeft;
    float yPrevL = yPrevLeft;
    float xPrevR = xPrevRight;
    float yPrevR = yPrevRight;
    for (int32_t i = 0; i < n; ++i) {
        // Read both sides before writing: in and out may be the same frame.
        const float left = in[2 * i];
        const float right = in[2 * i + 1];
        out[2 * i] = blockDc(left, r, xPrevL, yPrevL);
        out[2 * i + 1] = blockDc(right, r, xPrevR, yPrevR);
    }
    xPrevLeft = xPrevL;
    yPrevLeft = yPrevL;
    xPrevRight = xPrevR;
    yPrevRight = yPrevR;
}

}  // namespace synth
