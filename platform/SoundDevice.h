#pragma once
// The sound device the stream writes into: a looping ring of 16-bit PCM with
// a play cursor, locked and written in the stretch the cursor has left.
//
// Offers: create the ring in a given format, play it looping, read the play
// cursor, lock a byte range as one or two regions (two when it wraps),
// unlock, report and restore a lost ring, release (the destructor).
// Does not offer: more than one ring per device, a write cursor, volume.
//
// Backends: SDL2 audio (the desktop's default output), a null device whose
// cursor runs with the steady clock (no sound card: same timing, silence), a
// file device that does the same and writes what it plays to a WAV file, and
// a test device whose cursor the test moves by hand.

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// The show's one sample rate: the sound device, the synthesizer and the WAV
// files all run at it.
constexpr uint32_t kSampleRate = 44100;

struct SoundFormat {
    int sampleRate = static_cast<int>(kSampleRate);
    int channels = 2;
    int bitsPerSample = 16;
    int bytesPerFrame() const { return channels * bitsPerSample / 8; }
};

enum class SoundStatus { Ok, Lost, Failed };

struct LockedRegions {
    uint8_t* first = nullptr;
    uint32_t firstBytes = 0;
    uint8_t* second = nullptr;
    uint32_t secondBytes = 0;
};

class SoundDevice {
  public:
    virtual ~SoundDevice() = default;

    // A silent ring of the given size; false when the device refuses.
    virtual bool createRing(const SoundFormat& format, uint32_t bytes) = 0;
    // Starts playing the ring in a loop.
    virtual bool play() = 0;
    // Byte offset in the ring that the device plays next.
    virtual SoundStatus playCursor(uint32_t& cursor) = 0;
    // bytes at offset, split at the end of the ring.
    virtual SoundStatus lock(uint32_t offset, uint32_t bytes, LockedRegions& regions) = 0;
    virtual void unlock(const LockedRegions& regions) = 0;
    // Brings a lost ring back.
    virtual bool restore() = 0;
};

// The desktop's default output through SDL2; null when no device opens.
// driver names the SDL audio driver to use instead (tests use "dummy": its
// audio thread runs and plays nothing, without a sound card).
std::unique_ptr<SoundDevice> openSdlSoundDevice(const char* driver = nullptr);

// A device that plays nothing, with a play cursor that advances with the
// steady clock at the ring's sample rate.
std::unique_ptr<SoundDevice> openNullSoundDevice();

// Like the null device, and writes every byte the cursor passes to a WAV
// file at path (finished when the device is released).
std::unique_ptr<SoundDevice> openFileSoundDevice(const std::string& path);

// The system's device where one opens (SDL2 or DirectSound), else the null
// device, after telling the user so on stderr (once per process).
std::unique_ptr<SoundDevice> openDefaultSoundDevice();

// The null device for openDefaultSoundDevice when no device opens: says once
// per process, on stderr, that the show goes on in silence.
std::unique_ptr<SoundDevice> openSilentFallbackDevice();

// Raises the calling thread's priority for audio; false where the system
// refuses (an ordinary user usually may not), and the thread goes on as it was.
bool raiseThreadPriority();

}  // namespace platform
