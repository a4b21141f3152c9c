/*
 * Drives a synth engine from MIDI for a bank: each accepted channel message becomes a one-event
 * block, closed by the engine's end-of-block byte, and is handed to processEvents. Messages of one
 * frame can be queued and flushed channel by channel. render writes audio and records a recent
 * peak, which silent weighs together with voice ownership. The engine can be restarted, replaced
 * by a prepared one, or moved to a new bank. start must come first, since startEngine uses the
 * stored sample rate and every later call goes through bank_ and engine_.
 */
#include "tools/lv2/Instrument.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace instrument {

namespace {

constexpr uint8_t kStatusBit = 0x80;
constexpr uint8_t kSystemFirst = 0xF0;
constexpr uint8_t kProgramChange = 0xC0;
constexpr uint8_t kChannelPressure = 0xD0;
constexpr uint8_t kEndOfBlock = 0xFD;
constexpr uint8_t kKindMask = 0xF0;
// Longest channel message; the block buffer adds one byte for the end marker.
constexpr uint32_t kLongestMessage = 3;
constexpr uint8_t kController = 0xB0;
constexpr uint8_t kAllNotesOff = 123;
constexpr int32_t kMidiChannels = 16;
// Half a step of 16-bit output: below it a restart cannot be heard.
constexpr float kSilence = 1.0f / 65536.0f;
constexpr int32_t kPeakFrames = 32;

// Bytes of a channel message with this status, the status included.
uint32_t messageLength(uint8_t status) {
    const uint8_t kind = status & kKindMask;
    // Program change and channel pressure carry one data byte; note on and off, key pressure,
    // controller and pitch bend carry two.
    return kind == kProgramChange || kind == kChannelPressure ? 2 : 3;
}

}  // namespace

void Instrument::start(int32_t sampleRate, const InstrumentBank& bank) {
    // Stored before setBank, whose startEngine reads it.
    sampleRate_ = sampleRate;
    setBank(bank);
}

void Instrument::setBank(const InstrumentBank& bank) {
    bank_ = &bank;
    startEngine(*engine_, bank);
}

std::unique_ptr<synth::SynthEngine> Instrument::prepareEngine(const InstrumentBank& bank) const {
    auto engine = std::make_unique<synth::SynthEngine>();
    startEngine(*engine, bank);
    return engine;
}

void Instrument::startEngine(synth::SynthEngine& engine, const InstrumentBank& bank) const {
    engine.init(bank.layout.patchMap, bank.layout.patchMapSize, sampleRate_);
    engine.setGlobals(bank.globals);
    engine.setSpeechTexts(bank.layout.speechTexts);
}

std::unique_ptr<synth::SynthEngine> Instrument::adoptEngine(
    std::unique_ptr<synth::SynthEngine> engine, const InstrumentBank& bank) {
    bank_ = &bank;
    // After the swap, engine holds the old engine, which the caller receives and frees wherever it
    // drops it.
    engine_.swap(engine);
    return engine;
}

void Instrument::updateBank(const InstrumentBank& bank) {
    bank_ = &bank;
    engine_->changeBank(bank.layout.patchMap, bank.layout.patchMapSize, bank.layout.speechTexts);
    engine_->setGlobals(bank.globals);
}

void Instrument::globalsChanged() {
    engine_->setGlobals(bank_->globals);
}

void Instrument::midi(const uint8_t* message, uint32_t size) {
    if (size == 0) return;
    const uint8_t status = message[0];
    // The engine reads 0xFF as its own reset and 0xFD as the end of a block:
    // system messages from a host stay out.
    if ((status & kStatusBit) == 0 || status >= kSystemFirst) return;
    const uint32_t length = messageLength(status);
    // Exact length only: a truncated or padded message, or one in running status, is dropped
    // rather than guessed at.
    if (size != length) return;
    uint8_t block[kLongestMessage + 1];
    block[0] = status;
    for (uint32_t i = 1; i < length; ++i) {
        // A data byte with its top bit set would read as a new status inside the block.
        if ((message[i] & kStatusBit) != 0) return;
        block[i] = message[i];
    }
    block[length] = kEndOfBlock;
    engine_->processEvents(block);
}

void Instrument::queue(const uint8_t* message, uint32_t size) {
    if (size == 0 || size > sizeof(Queued::bytes)) return;  // no channel message
    // A full queue is applied early, so reordering only spans the messages since that flush.
    if (queued_ == kQueueLength) flush();
    Queued& q = queue_[queued_++];
    std::copy_n(message, size, q.bytes);
    q.size = static_cast<uint8_t>(size);
}

void Instrument::flush() {
    constexpr uint8_t kChannelMask = 0x0F;
    for (int32_t c = 0; c < kMidiChannels; ++c) {
        // One pass over the whole queue per channel keeps each channel's messages in arrival
        // order; a message's low nibble matches exactly one channel, so each reaches midi once.
        for (uint32_t i = 0; i < queued_; ++i) {
            if ((queue_[i].bytes[0] & kChannelMask) == c) midi(queue_[i].bytes, queue_[i].size);
        }
    }
    queued_ = 0;
}

void Instrument::releaseAll() {
    for (int32_t c = 0; c < kMidiChannels; ++c) {
        // Controller 123 with value 0, sent as its own block on each channel.
        const uint8_t block[] = {static_cast<uint8_t>(kController | c), kAllNotesOff, 0,
                                 kEndOfBlock};
        engine_->processEvents(block);
    }
}

bool Instrument::silent() const {
    for (int32_t owner : engine_->inspect().voiceChannel) {
        if (owner != synth::kNoChannel) return false;
    }
    // Voices can be free while effects still ring, so the output level is checked too.
    return lastPeak_ < kSilence;
}

void Instrument::render(float* left, float* right, int32_t frames, float gain) {
    engine_->render(left, frames, right, 0);
    // The end of the call is enough to tell a tail from silence.
    float peak = 0.0f;
    // Only the last kPeakFrames frames, or all of them when fewer: with 10 frames the loop starts
    // at 0.
    for (int32_t i = std::max(0, frames - kPeakFrames); i < frames; ++i) {
        peak = std::max(peak, std::max(std::abs(left[i]), std::abs(right[i])));
    }
    // A call with zero frames keeps the previous peak instead of reporting silence.
    if (frames > 0) lastPeak_ = peak;
    // The peak is taken before the gain, so a low gain does not make a ringing tail look silent.
    if (gain == 1.0f) return;
    for (int32_t i = 0; i < frames; ++i) {
        left[i] *= gain;
        right[i] *= gain;
    }
}

}  // namespace instrument
