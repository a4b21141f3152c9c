// Encodes a parsed song into the image the player reads: header, tempo
// records, 16 channel blocks of planar event lists, globals, patch map and
// speech texts, all little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song/SongSource.h"

namespace song {

// Sorts every event list by time (a note-off before a note-on at the same
// tick) and encodes the song. Fails, with a one-line reason, when something
// cannot be stored: a gap over 24 bits, events on a channel without notes, a
// block over its size limit.
bool writeSongImage(SongSource& song, std::vector<uint8_t>& image, std::string& error);

// Byte sizes of the sections, for checks and reports.
uint32_t patchSize(const PatchSource& patch);
uint32_t speechBlockSize(const SongSource& song);

}  // namespace song
