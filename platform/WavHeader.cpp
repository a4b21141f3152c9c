/*
 * Lays out the 44-byte PCM WAV header field by field through one advancing pointer, writing every
 * number low byte first so the result does not depend on the host's byte order.
 */
#include "platform/WavHeader.h"

#include <cstring>

namespace platform {
namespace {

constexpr uint32_t kFmtChunkBytes = 16;
constexpr uint32_t kFormatPcm = 1;

void put(uint8_t*& p, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) *p++ = static_cast<uint8_t>(value >> (8 * i));
}

void putTag(uint8_t*& p, const char* tag) {
    std::memcpy(p, tag, 4);
    p += 4;
}

}  // namespace

void buildWavHeader(uint8_t (&header)[kWavHeaderBytes], const SoundFormat& format,
                    uint32_t dataBytes) {
    const auto blockAlign = static_cast<uint32_t>(format.bytesPerFrame());
    const auto rate = static_cast<uint32_t>(format.sampleRate);
    uint8_t* p = header;
    putTag(p, "RIFF");
    // The RIFF size counts what follows its own 8 bytes: 36 more header bytes plus the data.
    put(p, kWavHeaderBytes - 8 + dataBytes, 4);
    putTag(p, "WAVE");
    putTag(p, "fmt ");
    put(p, kFmtChunkBytes, 4);
    put(p, kFormatPcm, 2);
    put(p, static_cast<uint32_t>(format.channels), 2);
    put(p, rate, 4);
    // Byte rate is frames per second times bytes per frame, e.g. 44100 × 4 = 176400.
    put(p, rate * blockAlign, 4);
    put(p, blockAlign, 2);
    put(p, static_cast<uint32_t>(format.bitsPerSample), 2);
    putTag(p, "data");
    put(p, dataBytes, 4);
}

}  // namespace platform
