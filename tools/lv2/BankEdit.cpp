/*
 * Reads and writes single parameter bytes of a bank in place, and builds a copy of the bank with
 * one patch's modulation entries resized. Access to a parameter finds the program's patch through
 * the patch map, whose little-endian offset table read32 decodes, and touches each byte through
 * std::atomic_ref so a thread copying the image meanwhile sees whole bytes. A global is kept
 * twice, in the bank's globals array and in the image. A resize works on a snapshot of the image,
 * moves later patches' offsets and the map's size by the same amount, and reparses the result with
 * bankFromImage.
 */
#include "tools/lv2/BankEdit.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "synth/Patch.h"

namespace instrument {

namespace {

// Width of each patch map entry, and of the map-size field stored just before the map.
constexpr uint32_t kOffsetSize = 4;
// Amount byte given to added modulation entries, so they leave the sound as it was.
constexpr uint8_t kNoEffectAmount = song::kParameterCentre;

// Little-endian: the bytes 0C 00 00 00 read as 12.
uint32_t read32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void write32(uint8_t* p, uint32_t value) {
    for (uint32_t i = 0; i < kOffsetSize; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Offset of the program's patch in the image, or -1.
int64_t patchOffset(const InstrumentBank& bank, int program) {
    // Out-of-range programs are refused first, so map.patch only sees indices inside the offset
    // table.
    if (program < 0 || program >= programCount(bank)) return -1;
    const synth::PatchMap map{bank.layout.patchMap, bank.layout.patchMapSize};
    const synth::Patch patch = map.patch(program);
    if (!patch.valid()) return -1;
    // The patch's address becomes an index into image, which stays meaningful in a copy of the
    // bytes.
    return patch.bytes - bank.image.data();
}

uint8_t load(const uint8_t& byte) {
    return std::atomic_ref<const uint8_t>(byte).load(std::memory_order_relaxed);
}

}  // namespace

int programCount(const InstrumentBank& bank) {
    const uint32_t size = bank.layout.patchMapSize;
    // A map too short to hold one offset has no programs.
    if (bank.layout.patchMap == nullptr || size < kOffsetSize) return 0;
    const uint32_t first = read32(bank.layout.patchMap);
    // The first offset is where patch data begins, so it is also the table's length in bytes: a
    // first offset of 12 gives 3 programs. Capping it at the map size keeps an oversized first
    // offset from counting entries past the map.
    return static_cast<int>(std::min(first, size) / kOffsetSize);
}

int readParameter(const InstrumentBank& bank, int program, const song::Parameter& parameter) {
    if (parameter.block == song::ParameterBlock::Globals) {
        // Globals come from the globals array and need no program.
        return parameter.offset < synth::kGlobalParamCount ? bank.globals[parameter.offset] : -1;
    }
    const int64_t patch = patchOffset(bank, program);
    if (patch < 0) return -1;
    const uint8_t* bytes = bank.image.data() + patch;
    // A modulation slot is valid only below the patch's entry-count byte; past it the bytes belong
    // to whatever follows the entries.
    if (parameter.block == song::ParameterBlock::ModEntry &&
        parameter.slot >= load(bytes[synth::kPatchModCount])) {
        return -1;
    }
    return load(bytes[parameter.offset]);
}

bool writeParameter(InstrumentBank& bank, int program, const song::Parameter& parameter,
                    uint8_t value) {
    if (parameter.block == song::ParameterBlock::Globals) {
        if (parameter.offset >= synth::kGlobalParamCount) return false;
        bank.globals[parameter.offset] = value;
        // The image keeps it too (state and saving read the image), where its block holds it.
        if (static_cast<uint32_t>(parameter.offset) < bank.layout.globalsSize) {
            const int64_t at = bank.layout.globals - bank.image.data() + parameter.offset;
            std::atomic_ref<uint8_t>(bank.image[at]).store(value, std::memory_order_relaxed);
        }
        return true;
    }
    // The count is only changed together with moving the entries after it, which resizedBank does.
    if (parameter.offset == synth::kPatchModCount) return false;
    const int64_t patch = patchOffset(bank, program);
    if (patch < 0) return false;
    uint8_t* bytes = bank.image.data() + patch;
    if (parameter.block == song::ParameterBlock::ModEntry &&
        parameter.slot >= load(bytes[synth::kPatchModCount])) {
        return false;
    }
    std::atomic_ref<uint8_t>(bytes[parameter.offset]).store(value, std::memory_order_relaxed);
    return true;
}

std::unique_ptr<InstrumentBank> resizedBank(const InstrumentBank& bank, int program, int count,
                                            std::string& error) {
    const int64_t patch = patchOffset(bank, program);
    if (patch < 0) {
        error = "program " + std::to_string(program) + " has no patch";
        return nullptr;
    }
    std::vector<uint8_t> image(bank.image.size());
    // Read byte by byte with relaxed loads, so concurrent writes to the live bank cannot tear a
    // byte.
    for (size_t i = 0; i < image.size(); ++i) image[i] = load(bank.image[i]);
    const int oldCount = image[patch + synth::kPatchModCount];
    const int64_t mapStart = bank.layout.patchMap - bank.image.data();
    // End of the current entries: growth inserts here and shrinking removes bytes ending here, so
    // the first entries keep their bytes.
    const int64_t entriesEnd =
        patch + synth::kPatchModEntries + int64_t{synth::kModEntrySize} * oldCount;
    // Signed: going from 3 entries to 1 gives minus two entry sizes and erases the last two
    // entries.
    const int64_t delta = int64_t{synth::kModEntrySize} * (count - oldCount);
    if (delta > 0) {
        std::vector<uint8_t> added(static_cast<size_t>(delta), 0);
        // Byte 1 of each added entry is its amount; the rest stay zero.
        for (int64_t i = 1; i < delta; i += synth::kModEntrySize) added[i] = kNoEffectAmount;
        image.insert(image.begin() + entriesEnd, added.begin(), added.end());
    } else {
        image.erase(image.begin() + entriesEnd + delta, image.begin() + entriesEnd);
    }
    image[patch + synth::kPatchModCount] = static_cast<uint8_t>(count);
    // Patches stored after this one move; the map's size follows.
    const uint32_t patchInMap = static_cast<uint32_t>(patch - mapStart);
    for (int p = 0; p < programCount(bank); ++p) {
        uint8_t* entry = image.data() + mapStart + kOffsetSize * p;
        const uint32_t offset = read32(entry);
        if (offset > patchInMap) write32(entry, static_cast<uint32_t>(offset + delta));
    }
    // The four bytes just before the map hold its size, which changes by the same delta.
    write32(image.data() + mapStart - kOffsetSize,
            static_cast<uint32_t>(bank.layout.patchMapSize + delta));
    // Reparsing rebuilds the layout's pointers into the new image; a failure there gives null.
    std::unique_ptr<InstrumentBank> resized = bankFromImage(image, error);
    if (resized) {
        // Carried over so saving can still rewrite the original song text with the new values.
        resized->sourcePath = bank.sourcePath;
        resized->sourceStamp = bank.sourceStamp;
        resized->source = bank.source;
    }
    return resized;
}

}  // namespace instrument
