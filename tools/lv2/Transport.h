// Transport: what the host's transport asks of the instrument. The host
// reports where its transport is (frames from the song's start) and how fast
// it moves at the frames where that changes; the instrument counts the
// frames it renders in between, so it sees a start, a stop and a jump.
//
// - The transport starts rolling at song position 0, or jumps there while
//   the instrument is silent: restart, so playback from the start meets the
//   engine in the state and control-step phase an offline render starts
//   from, whatever ran before it (a start cuts what still rings; a loop back
//   to the start lets it ring out).
// - The transport stops, or jumps while rolling (locate, loop): release every
//   held note, so nothing hangs when the host sends no note-offs of its own.
// Nothing else: a start elsewhere, or a jump to the start while notes or
// tails still sound, leaves the sound alone.
#pragma once

#include <cstdint>
#include <optional>

namespace instrument {

enum class TransportAction { None, Restart, Release };

class Transport {
  public:
    // A report at the frame rendered up to now; either value may be missing
    // (the last one given holds).
    TransportAction report(std::optional<int64_t> frame, std::optional<double> speed, bool silent);
    // frames rendered since the last report or advance.
    void advance(uint32_t frames);

    bool rolling() const { return known_ && speed_ != 0.0; }

  private:
    bool known_ = false;
    double frame_ = 0.0;  // where the transport is now, as reported and counted on
    double speed_ = 0.0;
};

}  // namespace instrument
