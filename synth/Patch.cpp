#include "synth/Patch.h"

#include <algorithm>

namespace synth {

namespace {

constexpr uint32_t kOffsetSize = 4;

uint32_t readLittleEndian32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

uint32_t PatchMap::programCount() const {
    if (bytes == nullptr) return 0;
    // The table ends where the first patch begins: entry n belongs to it while
    // the table up to and including it lies below every offset before it.
    uint64_t lowest = size;
    uint32_t count = 0;
    while (count < kMaxPrograms && (uint64_t{count} + 1) * kOffsetSize <= lowest) {
        lowest = std::min<uint64_t>(lowest, readLittleEndian32(bytes + count * kOffsetSize));
        if ((uint64_t{count} + 1) * kOffsetSize > lowest) break;
        ++count;
    }
    return count;
}

Patch PatchMap::patch(int32_t program) const {
    if (bytes == nullptr || program < 0 || program >= kMaxPrograms) return Patch{};
    // 64-bit sums so that no offset near 2^32 can wrap past the checks. Every
    // offset up to the program's must lie past its entry: else the entry is
    // patch bytes, not an offset.
    const uint64_t tableEnd = (uint64_t{static_cast<uint32_t>(program)} + 1) * kOffsetSize;
    if (tableEnd > size) return Patch{};
    for (int32_t p = 0; p <= program; ++p) {
        if (readLittleEndian32(bytes + p * kOffsetSize) < tableEnd) return Patch{};
    }
    const uint64_t offset = readLittleEndian32(bytes + tableEnd - kOffsetSize);
    const uint64_t headerEnd = offset + kPatchModEntries;
    if (headerEnd > size) return Patch{};
    const uint64_t patchEnd = headerEnd + uint64_t{kModEntrySize} * bytes[offset + kPatchModCount];
    if (patchEnd > size) return Patch{};
    return Patch{bytes + offset};
}

}  // namespace synth
