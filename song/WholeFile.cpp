/*
 * Reads a file into a string in 64 KiB chunks, checking an optional prefix first and the size
 * limit before each append.
 */
#include "song/WholeFile.h"

#include <fstream>

namespace song {

namespace {

constexpr std::streamsize kChunkBytes = 64 << 10;

}  // namespace

FileRead readWholeFile(const std::string& path, std::string& bytes, uint64_t maxBytes,
                       std::string_view mustStartWith) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return FileRead::cannotRead;
    bytes.clear();
    if (!mustStartWith.empty()) {
        // The first bytes alone, so a wrong file is refused before the rest is read.
        bytes.resize(mustStartWith.size());
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A file shorter than the prefix leaves fewer bytes, which then differ from it.
        bytes.resize(static_cast<size_t>(in.gcount()));
        if (in.bad()) return FileRead::cannotRead;
        if (bytes.size() > maxBytes) return FileRead::tooLarge;
        if (bytes != mustStartWith) return FileRead::ok;
    }
    char chunk[kChunkBytes];
    // The read of the last, partial chunk fails at end of file, so gcount still lets its bytes in.
    while (in.read(chunk, kChunkBytes) || in.gcount() > 0) {
        const auto count = static_cast<uint64_t>(in.gcount());
        // Compared by subtraction so kNoFileLimit cannot overflow; bytes.size() is at most
        // maxBytes here.
        if (count > maxBytes - bytes.size()) return FileRead::tooLarge;
        bytes.append(chunk, static_cast<size_t>(count));
    }
    return in.bad() ? FileRead::cannotRead : FileRead::ok;
}

}  // namespace song
