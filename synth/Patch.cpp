#include "synth/Patch.h"

namespace synth {

namespace {

constexpr uint32_t kOffsetSize = 4;

uint32_t readLittleEndian32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

Patch PatchMap::patch(int32_t program) const {
    if (bytes == nullptr || program < 0) return Patch{};
    // 64-bit sums so that no offset near 2^32 can wrap past the checks.
    const uint64_t tableEnd = (uint64_t{static_cast<uint32_t>(program)} + 1) * kOffsetSize;
    if (tableEnd > size) return Patch{};
    const uint64_t offset = readLittleEndian32(bytes + tableEnd - kOffsetSize);
    const uint64_t headerEnd = offset + kPatchModEntries;
    if (headerEnd > size) return Patch{};
    const uint64_t patchEnd = headerEnd + uint64_t{kModEntrySize} * bytes[offset + kPatchModCount];
    if (patchEnd > size) return Patch{};
    return Patch{bytes + offset};
}

}  // namespace synth
