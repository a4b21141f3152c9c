#pragma once
// The sound stream: a looping 16-bit stereo ring of 65536 bytes on the sound
// device, and a raised-priority thread that wakes every 21 ms, asks the render
// callback for as many frames as the play cursor has consumed since the last
// fill, converts them to 16-bit and writes them where the cursor has just
// been. What is rendered is heard one ring later (about 371.5 ms).
//
// The show opens one stream per process. open and close run on one thread;
// the callback runs only on the stream thread, with the stream lock held.
//
// A device that loses the ring (another program took it, the output changed)
// stops playing and forgets what the ring held. The stream restores it,
// writes the whole ring afresh (silence), plays it again and renders and
// drops what the lost time would have played, so that the music stays with
// the clock.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Clock.h"
#include "platform/SoundDevice.h"

namespace music {

// Writes exactly frames interleaved stereo frames (left, right) to buffer.
// frames is a positive multiple of 8 and below 16384.
using SoundRenderCallback = void (*)(void* context, float* buffer, uint32_t frames);

class SoundOutput {
  public:
    static constexpr uint32_t kRingBytes = 65536;
    static constexpr uint32_t kBytesPerFrame = 4;
    static constexpr uint32_t kBlockAlignBytes = 32;  // 8 frames
    static constexpr int kWakeMilliseconds = 21;
    static constexpr uint32_t kMaxFrames = kRingBytes / kBytesPerFrame;
    static constexpr float kOutputGain = 32768.0f;
    // A lost ring is restored and the fill retried this often per wake-up; a
    // device that stays lost is tried again at the next wake-up, so close
    // always gets the thread back.
    static constexpr int kMaxRestoresPerFill = 4;
    // A refill leaves this much of the ring ahead of the play cursor as it
    // is: a device may be copying it out already (SDL takes 4096 frames at once).
    static constexpr uint32_t kRefillGuardBytes = 16384;

    // The steady clock in nanoseconds, which measures how long a ring was lost.
    using Clock = int64_t (*)();

    SoundOutput() = default;
    ~SoundOutput() { close(); }
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Starts playing through device (the default device when null is given
    // and none can be had, open fails). Returns false and keeps nothing when
    // the device refuses the ring or playback. startThread false leaves the
    // fills to the caller (fillOnce), for tests.
    bool open(SoundRenderCallback callback, void* context,
              std::unique_ptr<platform::SoundDevice> device, bool startThread = true);

    // Stops the thread (waiting for it: nothing it uses is released before it
    // has ended) and releases the device. Harmless when not open.
    void close();

    // One fill: read the cursor, render and write what it has freed; or,
    // after refillFromNow, the refill.
    void fillOnce();

    // Asks the stream thread to wake now and rewrite the whole ring ahead of
    // the play cursor (past the guard) with what the callback renders next,
    // so a change of what the callback plays (a seek, a pause) is heard
    // within the guard instead of a whole ring later. Never waits; any thread.
    void refillFromNow();
    uint32_t refills() const { return refills_.load(); }
    // True while the callback renders a refill (read it in the callback only).
    bool refilling() const { return refilling_; }
    // The clock the stream measures lost time with (the steady clock unless
    // a test gives its own); set before open.
    void setClock(Clock clock) { clock_ = clock; }

    bool isOpen() const { return device_ != nullptr; }
    // Times the device lost its ring (each loss is played as silence).
    uint32_t givenUpStretches() const { return givenUp_.load(); }
    uint32_t writePosition() {
        std::lock_guard<std::mutex> lock(streamLock_);
        return writePosition_;
    }

  private:
    void run();
    void refill();
    void writeRegions(const platform::LockedRegions& regions);
    bool recoverLostRing();
    void renderAndDrop(int64_t nanoseconds);

    std::unique_ptr<platform::SoundDevice> device_;
    SoundRenderCallback callback_ = nullptr;
    void* context_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    std::mutex streamLock_;
    uint32_t writePosition_ = 0;
    std::atomic<uint32_t> givenUp_{0};
    std::atomic<bool> refillWanted_{false};
    std::atomic<uint32_t> refills_{0};
    bool refilling_ = false;  // stream thread only
    Clock clock_ = platform::steadyNanoseconds;
    bool lost_ = false;
    int64_t renderedUpTo_ = 0;  // clock time up to which the stream has rendered
    std::array<float, kMaxFrames * 2> frames_{};
    std::array<int16_t, kMaxFrames * 2> pcm_{};
};

}  // namespace music
