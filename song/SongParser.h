// Reads the song's text source. The language, line by line ('#' starts a
// comment; an indented line belongs to the block above it):
//
//   song                                 ticks per beat, length and tempo
//       ticks-per-beat 128
//       last-tick 77412
//       at 1.1 tempo 371519 signature 4/4 spare 8
//       clock exact                      every event at its exact frame (takes)
//   globals                              the synth's global effects
//       reverb decay 40 brightness 60 ...
//       extra 0                          bytes after the 22 parameter bytes
//   patch NAME program N                 one instrument
//       polyphony 4
//       osc1 mode pulse coarse +7 shape 64 gain 90
//       mod lfo1 filter1.cutoff +40      source, destination, amount
//   channel N NAME                       events of one channel
//       at 1.1 program NAME
//       at 1.1+1 bend 0 64
//       at 1.1+1 cc 7 100
//       at 17.1 note 36 for 8 bars       note-on now, note-off 8 bars later
//       at 90.1 note 60 held             never released
//       from 21.1 until 41.1 every 1 bar note 60 for 3 beats
//   speech
//       "text"
//
// Times are bar.beat (counted from 1) with an optional +ticks, counted on the
// song's tempo map (song/TempoMap.h): bars follow the signature records, and
// a beat its bar does not have is an error. ticks-per-beat and the tempo
// records come before the first channel event. Durations are numbers of bars
// (of the signature at the line's time), beats and ticks. Every time lies
// within kMaxLastTick, a repeat makes at most 65536 notes and ends by
// the last tick, and tempo and signature stay within what the player counts
// with. Parameter values are bytes 0..127, a
// name the parameter knows (mode pulse), or +N / -N counted from 64, the
// centre of centred values. Parameters left out take the defaults of
// SongParser.cpp's tables.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "song/SongSource.h"
#include "song/TempoMap.h"

namespace song {

// The bars, beats and tempos of the song's tempo records, as its times are read.
TempoMap songTempoMap(const SongSource& song);

// A token of a line of song text and where it stands: [start, end) in the line.
struct SongToken {
    std::string text;
    size_t start;
    size_t end;
};

// The line's tokens: '#' starts a comment, a quoted text is one token (its
// quotes kept). A quote left open ends the tokens and sets unterminated.
std::vector<SongToken> songTokens(const std::string& line, bool* unterminated = nullptr);

// Parses the text; on failure returns false with "file:line: what" in error.
bool parseSongSource(const std::string& text, const std::string& fileName, SongSource& song,
                     std::string& error);

}  // namespace song
