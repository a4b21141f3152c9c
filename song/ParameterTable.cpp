/*
 * Builds, once each on first call, the fixed tables that map song-text parameter words to patch
 * and globals bytes. A Group names a unit's block by its first byte and lists one Key per byte,
 * with explicit offsets only where its bytes are scattered. The key helpers check each block's key
 * count against the synth's block size at compile time. modDestinations and parameterTable both
 * walk patchGroups in order, so that order fixes the destination list and the flattened parameter
 * order. parameterTable then appends polyphony, the modulation slots and the global groups, and
 * valueText turns a byte back into text.
 */
#include "song/ParameterTable.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "synth/Patch.h"
#include "synth/units/Compressor.h"
#include "synth/units/Distortion.h"
#include "synth/units/Envelope.h"
#include "synth/units/Lfo.h"
#include "synth/units/ModDelay.h"
#include "synth/units/Oscillator.h"
#include "synth/units/Reverb.h"
#include "synth/units/VoiceFilter.h"

namespace song {

namespace {

// Group bases are absolute patch bytes: one of these bases plus a unit's start within the voice or
// channel parameters.
constexpr int kVoiceParamBase = synth::kPatchVoiceParams;      // patch byte of voice parameter 0
constexpr int kChannelParamBase = synth::kPatchChannelParams;  // patch byte of channel parameter 0

// Where the second and third unit of a kind start: the blocks of one kind sit
// back to back in the voice parameters.
constexpr int kOsc2 = synth::kVoiceOscillators + synth::kOscParamCount;
// The static_assert in unitKeys fixes kOscParamCount at the six oscillator keys, so osc2 starts 6
// bytes after osc1 and osc3 starts 12 bytes after it.
constexpr int kOsc3 = synth::kVoiceOscillators + 2 * synth::kOscParamCount;
// Filters take three bytes each, envelopes six and LFOs seven, as their key lists force. So
// filter2, env2 and lfo2 start that many bytes after the first unit of their kind.
constexpr int kFilter2 = synth::kVoiceFilters + synth::kFilterParamCount;
constexpr int kEnv2 = synth::kVoiceEnvelopes + synth::kEnvParamCount;
constexpr int kLfo2 = synth::kVoiceLfos + synth::kLfoParamCount;

// Each Choice pairs a song-text word with the byte it writes. byteParameter takes a parameter's
// maximum from the largest value here, so a list's highest value bounds its parameter.
const std::vector<Choice> kOnOff = {{"off", 0}, {"on", 1}};
const std::vector<Choice> kOscModes = {{"off", 0},   {"triangle", 1}, {"pulse", 2}, {"sine", 3},
                                       {"noise", 4}, {"phasemod", 5}, {"aux-a", 6}, {"aux-b", 7}};
const std::vector<Choice> kFilterModes = {{"bypass", 0},   {"lowpass", 1},    {"bandpass", 2},
                                          {"highpass", 3}, {"notch", 4},      {"peak", 5},
                                          {"ladder", 6},   {"ladder-high", 7}};
const std::vector<Choice> kDistortionModes = {
    {"bypass", 0},          {"saturate", 1},        {"clip", 2},
    {"crush", 3},           {"decimate", 4},        {"filter-lowpass", 5},
    {"filter-bandpass", 6}, {"filter-highpass", 7}, {"filter-notch", 8},
    {"filter-peak", 9},     {"filter-ladder", 10},  {"filter-ladder-high", 11}};
const std::vector<Choice> kLfoShapes = {
    {"saw", 0}, {"triangle", 1}, {"square", 2}, {"sine", 3}, {"sample-hold", 4}};
const std::vector<Choice> kPolarities = {{"positive", 0}, {"negative", 1}, {"bipolar", 2}};
const std::vector<Choice> kRoutings = {{"single", 0}, {"serial", 1}, {"parallel", 2}};
const std::vector<Choice> kKeySync = {{"none", 0}, {"phase", 1}, {"full", 2}};
const std::vector<Choice> kCompressorModes = {{"off", 0}, {"peak", 1}, {"rms", 2}};
const std::vector<Choice> kStereo = {{"linked", 0}, {"split", 1}};
const std::vector<Choice> kOrders = {{"distortion-first", 0}, {"chorus-first", 1}};

// The keys of one unit's block, one per byte; the count must be the synth's
// block size, so a change of layout there stops the build here.
template <int32_t kCount, size_t kKeys>
std::vector<Key> unitKeys(const Key (&keys)[kKeys]) {
    static_assert(kKeys == kCount, "one key per byte of the unit's parameter block");
    // Copies the array into a new vector, so each caller gets its own key list.
    return {std::begin(keys), std::end(keys)};
}

// Keys are listed in byte order within the block, so "coarse" is byte 2 of each oscillator. The
// fresh vector from each call is copied into osc1, osc2 and osc3 alike.
std::vector<Key> oscillatorKeys() {
    return unitKeys<synth::kOscParamCount>({{"mode", 0, kOscModes},
                                            {"ring", 0, kOnOff},
                                            {"coarse", kParameterCentre, {}},
                                            {"fine", kParameterCentre, {}},
                                            {"shape", 0, {}},
                                            {"gain", 0, {}}});
}
std::vector<Key> filterKeys() {
    return unitKeys<synth::kFilterParamCount>(
        {{"mode", 0, kFilterModes}, {"cutoff", kParameterMaxByte, {}}, {"resonance", 0, {}}});
}
// The per-voice distortion and the channel distortion both use these four keys, so both blocks
// share one layout.
std::vector<Key> distortionKeys() {
    return unitKeys<synth::kDistParamCount>({{"mode", 0, kDistortionModes},
                                             {"drive", 32, {}},
                                             {"amount", kParameterMaxByte, {}},
                                             {"colour", kParameterCentre, {}}});
}
std::vector<Key> envelopeKeys() {
    return unitKeys<synth::kEnvParamCount>({{"attack", 0, {}},
                                            {"decay", kParameterCentre, {}},
                                            {"sustain", kParameterMaxByte, {}},
                                            {"slope", kParameterCentre, {}},
                                            {"release", kParameterCentre, {}},
                                            {"gain", kParameterMaxByte, {}}});
}
std::vector<Key> lfoKeys() {
    return unitKeys<synth::kLfoParamCount>({{"shape", 0, kLfoShapes},
                                            {"keysync", 0, kOnOff},
                                            {"oneshot", 0, kOnOff},
                                            {"rate", kParameterCentre, {}},
                                            {"phase", 0, {}},
                                            {"polarity", 0, kPolarities},
                                            {"amount", 0, {}}});
}
// Used for both the channel chorus and the global echo. The key order here must match the byte
// order that ShowFacts checks its echo bytes against.
std::vector<Key> delayKeys() {
    return unitKeys<synth::kModDelayParamCount>({{"mix", kParameterCentre, {}},
                                                 {"feedback", kParameterCentre, {}},
                                                 {"left", 0, {}},
                                                 {"right", 0, {}},
                                                 {"rate", 0, {}},
                                                 {"depth", 0, {}},
                                                 {"stereo-phase", kParameterCentre, {}}});
}
std::vector<Key> compressorKeys() {
    return unitKeys<synth::kCompressorParamCount>({{"mode", 0, kCompressorModes},
                                                   {"stereo", 0, kStereo},
                                                   {"normalise", 0, kOnOff},
                                                   {"lookahead", 0, {}},
                                                   {"threshold", kParameterCentre, {}},
                                                   {"ratio", 0, {}},
                                                   {"attack", 0, {}},
                                                   {"release", 0, {}},
                                                   {"makeup", kParameterCentre, {}}});
}

}  // namespace

// Built on the first call as a function-local static and kept for the program's lifetime, so
// returned references stay valid. Only "voice" and "channel" carry offsets, because their bytes
// sit between unit blocks; every other group is consecutive from its base.
const std::vector<Group>& patchGroups() {
    static const std::vector<Group> groups = {
        {"voice",
         kVoiceParamBase,
         {{"pan", kParameterCentre, {}},
          {"transpose", kParameterCentre, {}},
          {"routing", 0, kRoutings},
          {"balance", kParameterCentre, {}},
          {"keysync", 0, kKeySync}},
         {synth::kVoicePanning, synth::kVoiceTranspose, synth::kVoiceFilterRouting,
          synth::kVoiceFilterBalance, synth::kVoiceKeySync}},
        {"osc1", kVoiceParamBase + synth::kVoiceOscillators, oscillatorKeys(), {}},
        {"osc2", kVoiceParamBase + kOsc2, oscillatorKeys(), {}},
        {"osc3", kVoiceParamBase + kOsc3, oscillatorKeys(), {}},
        {"filter1", kVoiceParamBase + synth::kVoiceFilters, filterKeys(), {}},
        {"filter2", kVoiceParamBase + kFilter2, filterKeys(), {}},
        {"distortion", kVoiceParamBase + synth::kVoiceDistortion, distortionKeys(), {}},
        {"env1", kVoiceParamBase + synth::kVoiceEnvelopes, envelopeKeys(), {}},
        {"env2", kVoiceParamBase + kEnv2, envelopeKeys(), {}},
        {"lfo1", kVoiceParamBase + synth::kVoiceLfos, lfoKeys(), {}},
        {"lfo2", kVoiceParamBase + kLfo2, lfoKeys(), {}},
        {"channel",
         kChannelParamBase,
         {{"volume", 100, {}},
          {"aux-a-in", 0, {}},
          {"aux-b-in", 0, {}},
          {"aux-a-out", 0, {}},
          {"aux-b-out", 0, {}},
          {"reverb", 0, {}},
          {"echo", 0, {}},
          {"order", 0, kOrders},
          {"bass-boost", 0, {}}},
         {synth::kChannelVolume, synth::kChannelAuxAReceive, synth::kChannelAuxBReceive,
          synth::kChannelAuxASend, synth::kChannelAuxBSend, synth::kChannelReverbSend,
          synth::kChannelDelaySend, synth::kChannelEffectOrder, synth::kChannelBassBoost}},
        {"channel-distortion", kChannelParamBase + synth::kChannelDistortion, distortionKeys(), {}},
        {"chorus", kChannelParamBase + synth::kChannelChorus, delayKeys(), {}},
        {"compressor", kChannelParamBase + synth::kChannelCompressor, compressorKeys(), {}},
    };
    return groups;
}

// These bases are globals-block bytes with no block base added. "cut" uses base 0 with explicit
// offsets, so its two keys land directly on the low-cut and high-cut bytes.
const std::vector<Group>& globalGroups() {
    static const std::vector<Group> groups = {
        {"reverb",
         synth::kGlobalReverb,
         unitKeys<synth::kReverbParamCount>(
             {{"decay", 0, {}}, {"brightness", 0, {}}, {"low-cut", 0, {}}, {"gain", 0, {}}}),
         {}},
        {"echo", synth::kGlobalDelay, delayKeys(), {}},
        {"cut",
         0,
         {{"low", 0, {}}, {"high", kParameterMaxByte, {}}},
         {synth::kGlobalLowCut, synth::kGlobalHighCut}},
        {"compressor", synth::kGlobalCompressor, compressorKeys(), {}},
    };
    return groups;
}

// cc2 to cc6 are computed as consecutive codes after cc1, while cc7 has its own constant. "note"
// must stay last, because parameterTable takes the source maximum from sources.back().
const std::vector<Choice>& modSources() {
    static const std::vector<Choice> sources = {{"velocity", synth::kModSourceVelocity},
                                                {"cc1", synth::kModSourceController1},
                                                {"cc2", synth::kModSourceController1 + 1},
                                                {"cc3", synth::kModSourceController1 + 2},
                                                {"cc4", synth::kModSourceController1 + 3},
                                                {"cc5", synth::kModSourceController1 + 4},
                                                {"cc6", synth::kModSourceController1 + 5},
                                                {"cc7", synth::kModSourceController7},
                                                {"env1", synth::kModSourceEnvelope1},
                                                {"env2", synth::kModSourceEnvelope2},
                                                {"lfo1", synth::kModSourceLfo1},
                                                {"lfo2", synth::kModSourceLfo2},
                                                {"note", synth::kModSourceNote}};
    return sources;
}

// Each destination's value is its patch byte, group.base + group.offset(k). For example,
// "osc2.coarse" is kVoiceParamBase + kOsc2 + 2. The list follows patchGroups order.
const std::vector<Choice>& modDestinations() {
    // Names outlive the table: they are kept in a list of their own.
    static std::vector<std::string> names;
    static const std::vector<Choice> destinations = [] {
        // The names are gathered first so that their count is known before any c_str pointer is
        // taken.
        std::vector<std::pair<std::string, int>> made;
        for (const Group& group : patchGroups()) {
            for (size_t k = 0; k < group.keys.size(); ++k) {
                made.emplace_back(std::string(group.name) + "." + group.keys[k].name,
                                  group.base + group.offset(k));
            }
        }
        // Reserving the final size stops push_back from reallocating, because a reallocation would
        // move the strings and leave earlier c_str pointers dangling.
        names.reserve(made.size());
        std::vector<Choice> choices;
        for (const auto& [name, byte] : made) {
            names.push_back(name);
            choices.push_back({names.back().c_str(), byte});
        }
        return choices;
    }();
    return destinations;
}

namespace {

// Flattens key k of a group into one Parameter whose offset is the group's base plus the key's
// offset.
Parameter byteParameter(ParameterBlock block, const std::string& prefix, const Group& group,
                        size_t k) {
    const Key& key = group.keys[k];
    Parameter p;
    p.block = block;
    p.name = prefix + group.name + "." + key.name;
    // The label is space-separated, as the song text writes it, while the name is dot-separated
    // with the given prefix. For example, the name "globals.reverb.decay" has the label "globals
    // reverb decay".
    p.label = (block == ParameterBlock::Globals ? std::string("globals ") : std::string()) +
              group.name + " " + key.name;
    p.offset = group.base + group.offset(k);
    p.defaultValue = key.defaultValue;
    p.choices = key.choices;
    // A keyed parameter's maximum becomes its largest choice value; filter modes give 7 and
    // distortion modes give 11. A parameter without choices keeps 127, and the minimum stays 0 for
    // both.
    if (!p.choices.empty()) {
        p.maximum = 0;
        for (const Choice& c : p.choices) p.maximum = std::max(p.maximum, c.value);
    }
    return p;
}

}  // namespace

// Built once, in this order: patch groups, polyphony, mod.count, kParameterModSlots slots of entry
// fields, then the global groups.
const std::vector<Parameter>& parameterTable() {
    static const std::vector<Parameter> table = [] {
        std::vector<Parameter> made;
        for (const Group& group : patchGroups()) {
            for (size_t k = 0; k < group.keys.size(); ++k) {
                made.push_back(byteParameter(ParameterBlock::Patch, "", group, k));
            }
        }
        // Keeps the default Patch block and a maximum of 127; only the offset and the default of 1
        // are set.
        Parameter polyphony;
        polyphony.name = "polyphony";
        polyphony.label = "polyphony";
        polyphony.offset = synth::kPatchMaxPolyphony;
        polyphony.defaultValue = 1;
        made.push_back(polyphony);
        // Its default is 0 and its maximum is the number of exposed slots (16), even though a
        // patch may hold more entries.
        Parameter count;
        count.name = "mod.count";
        count.label = "mod count";
        count.offset = synth::kPatchModCount;
        count.maximum = kParameterModSlots;
        made.push_back(count);
        const std::vector<Choice>& sources = modSources();
        // Slot numbers are 0-based internally but 1-based in names, so slot 2 is "mod3".
        // mod3.amount (slot 2, field 1) sits at kPatchModEntries + 2 × kModEntrySize + 1.
        for (int slot = 0; slot < kParameterModSlots; ++slot) {
            const std::string mod = "mod" + std::to_string(slot + 1);
            // The image's order within an entry: source, amount, destination.
            const char* fields[] = {"source", "amount", "destination"};
            for (int field = 0; field < synth::kModEntrySize; ++field) {
                Parameter p;
                p.block = ParameterBlock::ModEntry;
                p.name = mod + "." + fields[field];
                p.label = mod + " " + fields[field];
                p.slot = slot;
                p.field = field;
                p.offset = synth::kPatchModEntries + synth::kModEntrySize * slot + field;
                if (field == 0) {
                    // The source maximum is the code of "note", the last source.
                    p.choices = sources;
                    p.maximum = sources.back().value;
                } else if (field == 1) {
                    // The amount keeps a maximum of 127 and has no choices, so it is written as a
                    // number.
                    p.defaultValue = kParameterCentre;
                } else {
                    // The destination maximum comes from kModDestEnd rather than from the choices.
                    // Any code without a name is written as its number by valueText.
                    p.choices = modDestinations();
                    p.maximum = synth::kModDestEnd - 1;
                }
                made.push_back(p);
            }
        }
        // The global groups come last. Their offsets are globals-block bytes, and their names and
        // labels both start with "globals".
        for (const Group& group : globalGroups()) {
            for (size_t k = 0; k < group.keys.size(); ++k) {
                made.push_back(byteParameter(ParameterBlock::Globals, "globals.", group, k));
            }
        }
        return made;
    }();
    return table;
}

// Performs a linear search in which the first match wins and an empty list always gives the
// number. For example, 2 with kRoutings gives "parallel", while 9 gives "9".
std::string valueText(int value, const std::vector<Choice>& choices) {
    for (const Choice& choice : choices) {
        if (choice.value == value) return choice.name;
    }
    return std::to_string(value);
}

}  // namespace song
