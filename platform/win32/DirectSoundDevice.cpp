// The default output through DirectSound: a looping secondary buffer that
// the stream locks and writes behind the play cursor. Without a device (no
// sound card, no sound server) the null device keeps the show's timing.

#include <windows.h>

#include <mmsystem.h>

#include <dsound.h>

#include "platform/SoundDevice.h"

namespace platform {
namespace {

constexpr DWORD kStreamBufferFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
// The one ring the stream asks for.
constexpr uint32_t kShowRingBytes = 65536;

WAVEFORMATEX waveFormatOf(const SoundFormat& format) {
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = static_cast<WORD>(format.channels);
    wave.nSamplesPerSec = static_cast<DWORD>(format.sampleRate);
    wave.nBlockAlign = static_cast<WORD>(format.bytesPerFrame());
    wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;
    wave.wBitsPerSample = static_cast<WORD>(format.bitsPerSample);
    wave.cbSize = 0;
    return wave;
}

SoundStatus statusOf(HRESULT result) {
    if (result == DSERR_BUFFERLOST) return SoundStatus::Lost;
    return SUCCEEDED(result) ? SoundStatus::Ok : SoundStatus::Failed;
}

struct WindowSearch {
    DWORD process = 0;
    HWND found = nullptr;
};

BOOL CALLBACK takeOwnWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process || !IsWindowVisible(window)) return TRUE;
    search->found = window;
    return FALSE;
}

// A visible top-level window of this process (the show's), or null.
HWND ownWindow() {
    WindowSearch search;
    search.process = GetCurrentProcessId();
    EnumWindows(&takeOwnWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class DirectSoundDevice final : public SoundDevice {
  public:
    ~DirectSoundDevice() override {
        if (stream_) stream_->Release();
        if (primary_) primary_->Release();
        if (device_) device_->Release();
    }

    // Device, cooperative level, primary buffer in the output format and the
    // looping stream buffer, all at once, so a device that cannot play gives
    // way to the null device before the stream starts.
    bool openDevice(const SoundFormat& format, uint32_t bytes) {
        if (FAILED(DirectSoundCreate(nullptr, &device_, nullptr)) || !device_) return false;
        // The priority level needs a window: the show's own, not whatever is
        // in front (after a save, that is the editor's).
        HWND window = ownWindow();
        if (!window) window = GetForegroundWindow();
        if (!window) window = GetDesktopWindow();
        if (FAILED(device_->SetCooperativeLevel(window, DSSCL_PRIORITY))) return false;

        WAVEFORMATEX wave = waveFormatOf(format);
        DSBUFFERDESC primaryDesc{};
        primaryDesc.dwSize = sizeof(DSBUFFERDESC);
        primaryDesc.dwFlags = DSBCAPS_PRIMARYBUFFER;
        if (FAILED(device_->CreateSoundBuffer(&primaryDesc, &primary_, nullptr))) return false;
        DSBUFFERDESC streamDesc{};
        streamDesc.dwSize = sizeof(DSBUFFERDESC);
        streamDesc.dwFlags = kStreamBufferFlags;
        streamDesc.dwBufferBytes = bytes;
        streamDesc.lpwfxFormat = &wave;
        if (FAILED(device_->CreateSoundBuffer(&streamDesc, &stream_, nullptr))) return false;
        // The device may keep its own format; DirectSound converts.
        primary_->SetFormat(&wave);
        format_ = format;
        bytes_ = bytes;
        return true;
    }

    bool createRing(const SoundFormat& format, uint32_t bytes) override {
        return format.sampleRate == format_.sampleRate && format.channels == format_.channels &&
               format.bitsPerSample == format_.bitsPerSample && bytes == bytes_;
    }

    bool play() override { return SUCCEEDED(stream_->Play(0, 0, DSBPLAY_LOOPING)); }

    SoundStatus playCursor(uint32_t& cursor) override {
        DWORD position = 0;
        const SoundStatus status = statusOf(stream_->GetCurrentPosition(&position, nullptr));
        if (status == SoundStatus::Ok) cursor = position;
        return status;
    }

    SoundStatus lock(uint32_t offset, uint32_t bytes, LockedRegions& regions) override {
        regions = {};
        void* first = nullptr;
        void* second = nullptr;
        DWORD firstBytes = 0;
        DWORD secondBytes = 0;
        const DWORD flags = bytes == bytes_ && offset == 0 ? DSBLOCK_ENTIREBUFFER : 0;
        const SoundStatus status = statusOf(
            stream_->Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes, flags));
        if (status != SoundStatus::Ok) return status;
        regions.first = static_cast<uint8_t*>(first);
        regions.firstBytes = firstBytes;
        regions.second = static_cast<uint8_t*>(second);
        regions.secondBytes = secondBytes;
        return status;
    }

    void unlock(const LockedRegions& regions) override {
        if (!regions.first && !regions.second) return;
        stream_->Unlock(regions.first, regions.firstBytes, regions.second, regions.secondBytes);
    }

    bool restore() override { return SUCCEEDED(stream_->Restore()); }

  private:
    IDirectSound* device_ = nullptr;
    IDirectSoundBuffer* primary_ = nullptr;
    IDirectSoundBuffer* stream_ = nullptr;
    SoundFormat format_;
    uint32_t bytes_ = 0;
};

std::unique_ptr<SoundDevice> openDirectSoundDevice(const SoundFormat& format, uint32_t ringBytes) {
    auto device = std::make_unique<DirectSoundDevice>();
    if (!device->openDevice(format, ringBytes)) return nullptr;
    return device;
}

}  // namespace

std::unique_ptr<SoundDevice> openDefaultSoundDevice() {
    if (auto device = openDirectSoundDevice(SoundFormat{}, kShowRingBytes)) return device;
    return openSilentFallbackDevice();
}

}  // namespace platform
