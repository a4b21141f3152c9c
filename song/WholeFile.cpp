#include "song/WholeFile.h"

#include <fstream>

namespace song {

namespace {

constexpr std::streamsize kChunkBytes = 64 << 10;

}  // namespace

FileRead readWholeFile(const std::string& path, std::string& bytes, uint64_t maxBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return FileRead::cannotRead;
    bytes.clear();
    char chunk[kChunkBytes];
    while (in.read(chunk, kChunkBytes) || in.gcount() > 0) {
        const auto count = static_cast<uint64_t>(in.gcount());
        if (count > maxBytes - bytes.size()) return FileRead::tooLarge;
        bytes.append(chunk, static_cast<size_t>(count));
    }
    return in.bad() ? FileRead::cannotRead : FileRead::ok;
}

}  // namespace song
