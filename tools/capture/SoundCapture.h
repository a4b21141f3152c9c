#pragma once
// The sound side of the capture tool: the song, or a spoken text, rendered
// offline to a WAV file exactly as the live stream would play it.

#include <cstdint>
#include <string>
#include <vector>

#include "song/MidiImport.h"

namespace capture {

// Reads a song image file (at most a few megabytes). "" or the error.
std::string loadSongFile(const std::string& path, std::vector<uint8_t>& image);

// A MIDI file as a song image that plays it with the patches, globals and
// speech texts of the bank file (a song image or source; "" for the embedded
// song), every event at its own tick, programs mapped by programs. What the
// synth cannot play, and programs the bank lacks, are listed on stderr. ""
// or the error.
std::string loadMidiSong(const std::string& midiPath, const std::string& bankPath,
                         std::vector<uint8_t>& image, const song::ProgramMap& programs = {});

// The song (the embedded one when image is empty) to a WAV: seconds long, or
// when 0 its whole length plus a tail: 4 s, or with untilSilent until the
// sound dies away (at most a minute, said when that cuts it). Progress goes
// to stderr. "" or the error.
std::string exportSongWav(const std::string& path, double seconds,
                          const std::vector<uint8_t>& image, bool untilSilent = false);

// The embedded song's sound from show time from to to (seconds), sample for
// sample what a WAV from 0 holds there: frames round(from * 44100) up to
// round(to * 44100). Progress goes to stderr. "" or the error.
std::string exportSongRangeWav(const std::string& path, double from, double to);

// text spoken by the speech voice on channel 16 to a WAV. "" or the error.
std::string exportSpeechWav(const std::string& path, const std::string& text);

}  // namespace capture
