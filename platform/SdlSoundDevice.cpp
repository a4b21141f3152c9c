// The desktop's default sound output through SDL2: SDL's audio thread reads
// the ring at the play cursor and moves the cursor on.

#include <SDL.h>

#include "platform/RingSoundDevice.h"

namespace platform {
namespace {

// About 93 ms: the sound server holds this much, and a smaller buffer
// underruns whenever the machine is busy starting processes. The stream's own
// ring (371 ms) stays ahead of it either way.
constexpr Uint16 kDeviceBufferFrames = 4096;

class SdlSoundDevice final : public RingSoundDevice {
  public:
    ~SdlSoundDevice() override {
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // Opens the default output in the show's format; SDL converts if the
    // hardware wants another.
    bool openDevice(const SoundFormat& format, const char* driver) {
        if (driver != nullptr) SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
        const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (driver != nullptr) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (!started) return false;
        SDL_AudioSpec want{};
        want.freq = format.sampleRate;
        want.format = AUDIO_S16LSB;
        want.channels = static_cast<Uint8>(format.channels);
        want.samples = kDeviceBufferFrames;
        want.callback = &SdlSoundDevice::feed;
        want.userdata = this;
        SDL_AudioSpec got{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
        opened_ = format;
        return device_ != 0;
    }

    bool createRing(const SoundFormat& format, uint32_t bytes) override {
        if (format.sampleRate != opened_.sampleRate || format.channels != opened_.channels ||
            format.bitsPerSample != opened_.bitsPerSample) {
            return false;
        }
        // The device is paused until play, so SDL's thread does not read yet.
        return RingSoundDevice::createRing(format, bytes);
    }

    bool play() override {
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    SoundStatus playCursor(uint32_t& cursor) override {
        cursor = cursor_.load(std::memory_order_acquire);
        return SoundStatus::Ok;
    }

    // The stream thread has written the regions: publish where they end, so
    // that SDL's thread, which reads them a ring later, sees the bytes.
    void unlock(const LockedRegions& regions) override {
        uint32_t end = 0;
        if (regions.second != nullptr) {
            end = regions.secondBytes;
        } else if (regions.first != nullptr) {
            end = static_cast<uint32_t>(regions.first - ring_.data()) + regions.firstBytes;
        } else {
            return;
        }
        written_.store(end % ringBytes(), std::memory_order_release);
    }

  private:
    // SDL's audio thread: hands the device the next bytes of the ring.
    static void SDLCALL feed(void* self, Uint8* stream, int length) {
        auto* device = static_cast<SdlSoundDevice*>(self);
        // Pairs with unlock's release: every byte the stream thread wrote
        // before its last unlock is visible to the read below.
        device->written_.load(std::memory_order_acquire);
        uint32_t cursor = device->cursor_.load(std::memory_order_relaxed);
        device->readRing(cursor, stream, static_cast<uint32_t>(length));
        device->cursor_.store((cursor + static_cast<uint32_t>(length)) % device->ringBytes(),
                              std::memory_order_release);
    }

    SDL_AudioDeviceID device_ = 0;
    SoundFormat opened_;
    std::atomic<uint32_t> cursor_{0};   // written by SDL's thread
    std::atomic<uint32_t> written_{0};  // end of the last stretch the stream thread wrote
};

}  // namespace

std::unique_ptr<SoundDevice> openSdlSoundDevice(const char* driver) {
    auto device = std::make_unique<SdlSoundDevice>();
    if (!device->openDevice(SoundFormat{}, driver)) return nullptr;
    return device;
}

}  // namespace platform
