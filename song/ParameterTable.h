// The song language's parameter words, the one table of them: the named
// groups of patch and global bytes ("filter1 cutoff", "globals reverb
// decay"), their defaults and named choices, the modulation sources and
// destinations. The parser reads with it, the song-text writer writes with
// it, and the LV2 instrument's parameters (and its TTL) are made from it, so
// none of them can name a byte differently.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace song {

constexpr int kParameterCentre = 64;
constexpr int kParameterMaxByte = 127;
// Modulation slots the instrument exposes as parameters; a patch may hold more
// (they play and are saved, but are not parameters).
constexpr int kParameterModSlots = 16;

// A value name a parameter accepts.
struct Choice {
    const char* name;
    int value;
};

struct Key {
    const char* name;
    int defaultValue;
    std::vector<Choice> choices;
};

// A named group of parameter bytes.
struct Group {
    const char* name;
    int base;  // first byte in the patch (or globals) block
    std::vector<Key> keys;
    std::vector<int> offsets;  // byte offset of each key from base; empty = consecutive

    int offset(size_t key) const { return offsets.empty() ? static_cast<int>(key) : offsets[key]; }
};

// The groups of a patch's voice and channel bytes ("osc1", "channel", ...).
const std::vector<Group>& patchGroups();
// The groups of the globals block ("reverb", "echo", "cut", "compressor").
const std::vector<Group>& globalGroups();
// Modulation source names with their codes ("lfo1" = 10); every code from the
// last one ("note") up means the note.
const std::vector<Choice>& modSources();
// Modulation destinations: "group.key" of every patch byte, with its byte.
const std::vector<Choice>& modDestinations();

// One byte the instrument exposes, flattened from the groups.
enum class ParameterBlock {
    Patch,     // a byte of the patch's fixed part (offset = patch byte)
    ModEntry,  // a modulation entry's byte (slot and field; offset = patch byte were it present)
    Globals,   // a byte of the globals block (offset = globals byte)
};

struct Parameter {
    ParameterBlock block = ParameterBlock::Patch;
    std::string name;   // "filter1.cutoff", "globals.reverb.decay", "polyphony", "mod3.amount"
    std::string label;  // as the song text writes it: "filter1 cutoff"
    int offset = 0;
    int slot = 0;   // ModEntry: 0-based slot
    int field = 0;  // ModEntry: 0 source, 1 amount, 2 destination (the image's order)
    int defaultValue = 0;
    int minimum = 0;
    int maximum = kParameterMaxByte;
    std::vector<Choice> choices;
};

// Every parameter: the patch groups in order, polyphony, the slot count
// ("mod.count"), kParameterModSlots slots of source, amount and destination,
// then the globals.
const std::vector<Parameter>& parameterTable();

// The song text of one byte: a choice's name when the value has one, else the number.
std::string valueText(int value, const std::vector<Choice>& choices);

}  // namespace song
