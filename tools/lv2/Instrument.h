// Instrument: the synthesizer engine played from MIDI with a bank's patches.
// MIDI channel n drives synth channel n; note on and off, program change and
// the controllers the engine knows go through unchanged, so a song's own
// events played as MIDI give exactly the song's sound. Nothing here
// allocates, locks or does I/O: every call may run on the sound thread.
//
// The instance holds the engine (megabytes): keep it on the heap.
#pragma once

#include <cstdint>
#include <memory>

#include "synth/SynthEngine.h"
#include "tools/lv2/InstrumentBank.h"

namespace instrument {

class Instrument {
  public:
    // Starts the engine at the rate with the bank, which must outlive its use.
    void start(int32_t sampleRate, const InstrumentBank& bank);
    // Restarts the engine with another bank: every voice and effect tail ends.
    void setBank(const InstrumentBank& bank);
    // Starts afresh with the same bank: the state and control-step phase an
    // offline render starts from.
    void restart() { setBank(*bank_); }
    // Releases every held note on every channel ("all notes off"); release
    // tails and effects ring out.
    void releaseAll();
    // No voice sounds and the last frames rendered were below half a 16-bit step.
    bool silent() const;
    // An engine started at this instrument's rate with the bank, made off the
    // sound thread (it clears megabytes) to be adopted later.
    std::unique_ptr<synth::SynthEngine> prepareEngine(const InstrumentBank& bank) const;
    // Plays on with the prepared engine and its bank, as setBank would, at the
    // cost of a pointer swap; gives back the engine it played before.
    std::unique_ptr<synth::SynthEngine> adoptEngine(std::unique_ptr<synth::SynthEngine> engine,
                                                    const InstrumentBank& bank);
    // Plays on with another bank of the same programs: sounding notes and
    // effect tails go on with the new bytes from the next control step.
    void updateBank(const InstrumentBank& bank);
    // The bank's globals changed in place.
    void globalsChanged();
    // One MIDI message. System messages, and messages whose length or data
    // bytes do not fit their status, are ignored.
    void midi(const uint8_t* message, uint32_t size);
    // Messages of one frame: held until flush, then applied channel by
    // channel (ascending), each channel's in the order given. Hosts order
    // simultaneous events their own way (Ardour sends note-offs first, then
    // program changes, then note-ons, across channels), while the song
    // player sends a tick's events channel by channel; which voice a note
    // gets depends on that order.
    void queue(const uint8_t* message, uint32_t size);
    void flush();
    // frames samples per side into left and right, times gain.
    void render(float* left, float* right, int32_t frames, float gain);

    const InstrumentBank* bank() const { return bank_; }
    const synth::SynthEngine& engine() const { return *engine_; }

  private:
    // Sets an engine up for the bank at the instrument's rate: patch map, globals and
    // speech texts.
    void startEngine(synth::SynthEngine& engine, const InstrumentBank& bank) const;
    std::unique_ptr<synth::SynthEngine> engine_ = std::make_unique<synth::SynthEngine>();
    const InstrumentBank* bank_ = nullptr;
    int32_t sampleRate_ = 0;
    float lastPeak_ = 0.0f;  // of the last frames rendered, before the gain

    struct Queued {
        uint8_t bytes[3];
        uint8_t size;
    };
    static constexpr uint32_t kQueueLength = 512;
    Queued queue_[kQueueLength] = {};
    uint32_t queued_ = 0;
};

}  // namespace instrument
