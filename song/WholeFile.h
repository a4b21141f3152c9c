// WholeFile: a file read whole into memory, for the files the programs take
// from their users (song sources and images, MIDI files, banks). A limit keeps
// a wrong file (a video, say) from being read whole where that matters.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace song {

enum class FileRead { ok, cannotRead, tooLarge };

constexpr uint64_t kNoFileLimit = std::numeric_limits<uint64_t>::max();

// The bytes of the file at path, read to its end (pipes too). Stops with
// tooLarge as soon as more than maxBytes have come.
FileRead readWholeFile(const std::string& path, std::string& bytes,
                       uint64_t maxBytes = kNoFileLimit);

}  // namespace song
