// WholeFile: a file read whole into memory, for the files the programs take
// from their users (song sources and images, MIDI files, banks). A limit keeps
// a wrong file (a video, say) from being read whole where that matters.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace song {

enum class FileRead { ok, cannotRead, tooLarge };

constexpr uint64_t kNoFileLimit = std::numeric_limits<uint64_t>::max();
// What every tool reads of a file its user names (songs, banks, MIDI files):
// far above any song or take, far below a video.
constexpr uint64_t kMaxInputFileBytes = uint64_t{16} << 20;

// The bytes of the file at path, read to its end (pipes too). Stops with
// tooLarge as soon as more than maxBytes have come. With mustStartWith, it
// stops early (ok, with the bytes read so far) when the file's first bytes
// differ from it, so the caller's reader refuses the file without reading
// the rest of it.
FileRead readWholeFile(const std::string& path, std::string& bytes,
                       uint64_t maxBytes = kNoFileLimit, std::string_view mustStartWith = {});

}  // namespace song
