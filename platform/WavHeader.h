#pragma once
// The 44-byte header of a PCM WAV file, as the file-writing sound device and
// the offline export write it.

#include <cstdint>

#include "platform/SoundDevice.h"

namespace platform {

constexpr uint32_t kWavHeaderBytes = 44;

// Fills header for dataBytes of PCM in format (little-endian, whatever the host).
void buildWavHeader(uint8_t (&header)[kWavHeaderBytes], const SoundFormat& format,
                    uint32_t dataBytes);

}  // namespace platform
