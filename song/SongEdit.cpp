/*
 * Reads a song image's bank (globals, patches, speech) and turns it back into song text, either
 * written fresh or as edits to the source the song came from. readSongBank pulls the bank out of a
 * parsed image, and bankText writes it as blocks. songTextFromImage joins the bank with the
 * events, then compiles the result to prove it gives back the same bytes. editSongSource compiles
 * the old source and reads the target bank, and scan finds where each value token stands in the
 * source lines. It gathers replacements, removals and additions in one LineEdits, applies them in
 * a single pass, and checks the edited text by compiling it against the image.
 */
#include "song/SongEdit.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <vector>

#include "song/ParameterTable.h"
#include "song/SongCompile.h"
#include "song/SongEvents.h"
#include "song/SongImage.h"
#include "song/SongParser.h"
#include "song/SongText.h"
#include "synth/Patch.h"

namespace song {

namespace {

// The indent for fresh lines, and the default for a block that has no indented line to copy from.
constexpr const char* kIndent = "    ";
// The size of the u32 that opens both the patch map and the speech block.
constexpr uint32_t kOffsetSize = 4;

// Little-endian: the bytes 16, 1, 0, 0 give 16 + 256 = 272.
uint32_t read32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A value as the old token wrote it: counted from the centre when it was
// (+N / -N), by name when the value has one, else the number.
std::string valueLike(const std::string& old, int value, const std::vector<Choice>& choices) {
    // A leading sign on the old token keeps the centred form, so a value three below
    // kParameterCentre is written "-3", never as a plain number.
    if (!old.empty() && (old[0] == '+' || old[0] == '-')) {
        const int offset = value - kParameterCentre;
        std::string text(1, offset < 0 ? '-' : '+');
        return text + std::to_string(offset < 0 ? -offset : offset);
    }
    return valueText(value, choices);
}

// +N / -N from the centre, as the language writes pitch offsets and modulation amounts.
std::string centred(int value) {
    // The "+" only selects the centred branch of valueLike; a value equal to the centre comes out
    // as "+0".
    return valueLike("+", value, {});
}

// Keys whose value is an offset from the centre.
bool isOffset(const char* key) {
    // Compared as std::string because the key names are C strings.
    const std::string k = key;
    return k == "coarse" || k == "fine" || k == "transpose";
}

// One line per group with every key of it, each value read at the group's base plus the key's
// offset.
void groupLines(std::ostringstream& out, const std::vector<Group>& groups, const uint8_t* bytes) {
    for (const Group& group : groups) {
        out << kIndent << group.name;
        for (size_t k = 0; k < group.keys.size(); ++k) {
            const int value = bytes[group.base + group.offset(k)];
            out << " " << group.keys[k].name << " "
                << (isOffset(group.keys[k].name) ? centred(value)
                                                 : valueText(value, group.keys[k].choices));
        }
        out << "\n";
    }
}

// Source and destination go through valueText with the mod name lists, and the amount is centred.
std::string modLine(const ModEntrySource& mod) {
    return std::string(kIndent) + "mod " + valueText(mod.source, modSources()) + " " +
           valueText(mod.destination, modDestinations()) + " " + centred(mod.amount);
}

// Where one value of the text stands.
struct Place {
    size_t line;
    // Index into songTokens of that line.
    size_t token;
};

// What the scan of a source text found of its bank blocks.
struct PatchPlaces {
    // Patch parameter bytes, plus polyphony under kPatchMaxPolyphony.
    std::map<int, Place> bytes;    // patch byte -> its value token
    std::vector<size_t> modLines;  // the mod lines in order
    // The header line until an indented line follows, so even an empty block has a line to add
    // after.
    size_t lastLine = 0;           // the block's last indented line
    // Taken from the block's last indented line, so added lines match the file's spacing.
    std::string indent = kIndent;
};

// Where scan found each editable value of the globals block and of each patch block, keyed so that
// changeByte can look bytes up directly.
struct SourcePlaces {
    std::map<int, Place> globals;  // globals byte -> its value token
    bool hasGlobals = false;
    size_t globalsLast = 0;
    std::string globalsIndent = kIndent;
    std::map<int, PatchPlaces> patches;  // by program
};

// The first token must name a group; the tokens after it are read as key/value pairs, so for "G a
// 5 b 7" the byte of a maps to token 2 and that of b to token 4. A trailing unpaired token is
// skipped by the i + 1 bound, and a key written twice keeps its last place.
void recordPairs(const std::vector<SongToken>& t, size_t line, const std::vector<Group>& groups,
                 std::map<int, Place>& places) {
    const auto group = std::find_if(groups.begin(), groups.end(),
                                    [&](const Group& g) { return t[0].text == g.name; });
    if (group == groups.end()) return;
    for (size_t i = 1; i + 1 < t.size(); i += 2) {
        for (size_t k = 0; k < group->keys.size(); ++k) {
            if (t[i].text == group->keys[k].name) {
                places[group->base + group->offset(k)] = {line, i + 1};
            }
        }
    }
}

// A line whose first token starts at column 0 opens a block, and indented lines belong to the
// block open at that moment. Blank lines have no tokens and leave the block open.
SourcePlaces scan(const std::vector<std::string>& lines) {
    SourcePlaces places;
    enum class Block { Other, Globals, Patch } block = Block::Other;
    int program = -1;
    for (size_t l = 0; l < lines.size(); ++l) {
        const std::vector<SongToken> t = songTokens(lines[l]);
        if (t.empty()) continue;
        // The whitespace before the first token; empty means a block header.
        const std::string indent = lines[l].substr(0, t[0].start);
        if (indent.empty()) {
            block = Block::Other;
            if (t[0].text == "globals") {
                block = Block::Globals;
                places.hasGlobals = true;
                places.globalsLast = l;
            } else if (t[0].text == "patch" && t.size() == 4) {
                block = Block::Patch;
                program = std::atoi(t[3].text.c_str());
                // Creates the entry so the block counts as found even if it has no values.
                places.patches[program].lastLine = l;
            }
            continue;
        }
        if (block == Block::Globals) {
            places.globalsLast = l;
            places.globalsIndent = indent;
            // "extra" lines list bytes by position, not as key/value pairs, so they have no
            // places.
            if (t[0].text != "extra") recordPairs(t, l, globalGroups(), places.globals);
        } else if (block == Block::Patch) {
            PatchPlaces& patch = places.patches[program];
            patch.lastLine = l;
            patch.indent = indent;
            if (t[0].text == "polyphony" && t.size() == 2) {
                // Token 1 is the value of a "polyphony N" line.
                patch.bytes[synth::kPatchMaxPolyphony] = {l, 1};
            } else if (t[0].text == "mod" && t.size() == 4) {
                // Kept in file order so that mod line m pairs with mod entry m.
                patch.modLines.push_back(l);
            } else {
                recordPairs(t, l, patchGroups(), patch.bytes);
            }
        }
    }
    return places;
}

// Edits to the lines: tokens replaced, lines removed, lines added after a line.
class LineEdits {
  public:
    // Holds a reference: the lines must outlive this object and must be the same lines that scan
    // indexed.
    explicit LineEdits(std::vector<std::string>& lines) : lines_(lines) {}

    void replace(size_t line, size_t token, const std::string& text) {
        // A second replacement of the same token keeps the last text.
        replaced_[line][token] = text;
    }
    void remove(size_t line) { removed_.push_back(line); }
    // Lines added after the same line come out in the order they were added.
    void addAfter(size_t line, const std::string& text) { added_[line].push_back(text); }

    // Rebuilds the text in one pass, with every index referring to the original lines. A removed
    // line is dropped, but lines added after it are still written.
    std::string apply(bool finalNewline) const {
        std::string out;
        for (size_t l = 0; l < lines_.size(); ++l) {
            if (std::find(removed_.begin(), removed_.end(), l) == removed_.end()) {
                std::string line = lines_[l];
                const auto r = replaced_.find(l);
                if (r != replaced_.end()) {
                    // Token places come from the unedited line, which the right-to-left order
                    // keeps valid.
                    const std::vector<SongToken> t = songTokens(line);
                    // Right to left, so earlier places stay where they were.
                    for (auto it = r->second.rbegin(); it != r->second.rend(); ++it) {
                        line.replace(t[it->first].start, t[it->first].end - t[it->first].start,
                                     it->second);
                    }
                }
                out += line;
                // The last original line ends in a newline only if the source did.
                if (l + 1 < lines_.size() || finalNewline) out += "\n";
            }
            const auto a = added_.find(l);
            if (a != added_.end()) {
                // When the last line had no newline, one is put in before the added lines so they
                // do not join it.
                if (l + 1 == lines_.size() && !finalNewline) out += "\n";
                for (const std::string& text : a->second) out += text + "\n";
            }
        }
        return out;
    }

  private:
    std::vector<std::string>& lines_;
    std::map<size_t, std::map<size_t, std::string>> replaced_;
    std::vector<size_t> removed_;
    std::map<size_t, std::vector<std::string>> added_;
};

// The key of a byte in a group list, or null.
const Key* keyOf(const std::vector<Group>& groups, int byte, const Group** owner) {
    for (const Group& group : groups) {
        for (size_t k = 0; k < group.keys.size(); ++k) {
            if (group.base + group.offset(k) == byte) {
                *owner = &group;
                return &group.keys[k];
            }
        }
    }
    return nullptr;
}

// One byte's change: its token rewritten, or a line of its own added.
void changeByte(LineEdits& edits, const std::vector<std::string>& lines,
                const std::map<int, Place>& places, const std::vector<Group>& groups, int byte,
                int value, size_t lastLine, const std::string& indent) {
    const Group* group = nullptr;
    const Key* key = keyOf(groups, byte, &group);
    const auto place = places.find(byte);
    if (place != places.end()) {
        // The old token decides the style: centred if it had a sign, by name where the key's
        // choices name the value.
        const std::string old = songTokens(lines[place->second.line])[place->second.token].text;
        edits.replace(place->second.line, place->second.token,
                      valueLike(old, value, key != nullptr ? key->choices : std::vector<Choice>{}));
    } else if (byte == synth::kPatchMaxPolyphony) {
        edits.addAfter(lastLine, indent + "polyphony " + std::to_string(value));
    } else if (key != nullptr) {
        edits.addAfter(lastLine, indent + group->name + " " + key->name + " " +
                                     valueText(value, key->choices));
    }
}

// Equal only when the texts match in count, order and content.
bool sameSpeech(const SongSource& a, const SongSource& b) {
    return a.speech == b.speech;
}

}  // namespace

// Fills song from a parsed image: globals padded with zeros to kGlobalParamCount, one patch per
// program and the speech texts. The program count comes from the patch map's first u32, capped at
// the map size and divided by four. For example, a first u32 of 32 in a 200-byte map gives 8
// programs.
bool readSongBank(std::span<const uint8_t> image, SongSource& song, std::string& error) {
    SongLayout layout;
    SongParseError parseError;
    if (!parseSongImage(image, layout, parseError)) {
        error = std::string("not a song image: ") + parseError.message;
        return false;
    }
    song.globals.assign(layout.globals, layout.globals + layout.globalsSize);
    if (song.globals.size() < synth::kGlobalParamCount) {
        // Padding lets later code index every named global byte even when the image holds fewer.
        song.globals.resize(synth::kGlobalParamCount, 0);
    }
    song.patches.clear();
    const synth::PatchMap map{layout.patchMap, layout.patchMapSize};
    const uint32_t programs =
        layout.patchMapSize < kOffsetSize
            ? 0
            : std::min(read32(layout.patchMap), layout.patchMapSize) / kOffsetSize;
    for (uint32_t program = 0; program < programs; ++program) {
        const synth::Patch patch = map.patch(static_cast<int32_t>(program));
        // A single program whose bytes run outside the map fails the whole read.
        if (!patch.valid()) {
            error = "the patch of program " + std::to_string(program) + " runs past the patch map";
            return false;
        }
        PatchSource source;
        source.name = "program" + std::to_string(program);
        source.program = static_cast<int>(program);
        // The parameter bytes are copied to the source; polyphony and mods are read through the
        // Patch accessors.
        std::copy_n(patch.bytes, kPatchParams, source.params.begin());
        source.polyphony = static_cast<uint8_t>(patch.maxPolyphony());
        for (int32_t i = 0; i < patch.modCount(); ++i) {
            const synth::ModEntry entry = patch.modEntry(i);
            source.mods.push_back({entry.source, entry.amount, entry.destination});
        }
        song.patches.push_back(source);
    }
    song.speech.clear();
    // Without a speech block, or with one too short for its count, the speech list stays empty.
    if (layout.speechBlock != nullptr && layout.speechSize >= kOffsetSize) {
        // The count is capped at the player's slots, as parseSongImage also does.
        const uint32_t count = std::min<uint32_t>(read32(layout.speechBlock), kSpeechTextSlots);
        for (uint32_t i = 0; i < count; ++i) song.speech.emplace_back(layout.speechTexts[i]);
    }
    return true;
}

// Every value is written, extra globals as one "extra" line. Speech texts go between quotes with
// no escaping, which is why songTextFromImage refuses a text that holds a quote.
std::string bankText(const SongSource& song) {
    std::ostringstream out;
    out << "globals\n";
    groupLines(out, globalGroups(), song.globals.data());
    if (song.globals.size() > synth::kGlobalParamCount) {
        out << kIndent << "extra";
        for (size_t i = synth::kGlobalParamCount; i < song.globals.size(); ++i) {
            out << " " << int{song.globals[i]};
        }
        out << "\n";
    }
    for (const PatchSource& patch : song.patches) {
        out << "\npatch " << patch.name << " program " << patch.program << "\n";
        out << kIndent << "polyphony " << int{patch.polyphony} << "\n";
        groupLines(out, patchGroups(), patch.params.data());
        for (const ModEntrySource& mod : patch.mods) out << modLine(mod) << "\n";
    }
    if (!song.speech.empty()) {
        out << "\nspeech\n";
        for (const std::string& text : song.speech) out << kIndent << "\"" << text << "\"\n";
    }
    return out.str();
}

// The events and the bank are read into separate sources and handed to songText together. The
// result must compile to exactly the image, length included, or the call fails with songText's
// warning if there is one.
bool songTextFromImage(std::span<const uint8_t> image, std::string& text, std::string& error) {
    SongSource events;
    SongSource bank;
    if (!readSongEvents(image, events, error) || !readSongBank(image, bank, error)) return false;
    for (const std::string& speech : bank.speech) {
        if (speech.find('"') != std::string::npos) {
            error = "a speech text holds a '\"', which song text cannot quote";
            return false;
        }
    }
    SongTextInput input;
    input.events = &events;
    input.patches = &bank;
    input.patchesText = bankText(bank);
    input.comment = "Written by Tarsk from a song image.";
    std::string warning;
    text = songText(input, warning);
    SongSource parsed;
    std::vector<uint8_t> compiled;
    std::string compileError;
    // The empty file name keeps the file prefix out of compileError, which is not reported anyway.
    if (!compileSong(text, "", parsed, compiled, compileError) ||
        !std::equal(compiled.begin(), compiled.end(), image.begin(), image.end())) {
        error = warning.empty() ? "the image has bytes song text cannot give back" : warning;
        return false;
    }
    return true;
}

// Compiles the old text to learn what it says now, reads the bank the image holds, and rewrites
// only the values that differ.
bool editSongSource(const std::string& text, const std::string& fileName,
                    std::span<const uint8_t> image, std::string& edited, std::string& error) {
    SongSource source;
    std::vector<uint8_t> sourceImage;
    if (!compileSong(text, fileName, source, sourceImage, error)) return false;
    SongSource target;
    if (!readSongBank(image, target, error)) return false;
    // Patches are paired by index, so only the counts must match here; a program missing from the
    // text is caught by the final compile.
    if (target.patches.size() != source.patches.size() || !sameSpeech(source, target) ||
        target.globals.size() != source.globals.size()) {
        error = "the bank's programs or speech are not those of " + fileName;
        return false;
    }
    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    // Kept so that apply ends the text the same way the source did.
    const bool finalNewline = !text.empty() && text.back() == '\n';
    const SourcePlaces places = scan(lines);
    LineEdits edits(lines);

    // Only the named global bytes are compared, and an edit is refused only when one actually
    // differs and there is no block to hold it.
    for (int byte = 0; byte < synth::kGlobalParamCount; ++byte) {
        if (source.globals[byte] == target.globals[byte]) continue;
        if (!places.hasGlobals) {
            error = fileName + " has no globals block to edit";
            return false;
        }
        changeByte(edits, lines, places.globals, globalGroups(), byte, target.globals[byte],
                   places.globalsLast, places.globalsIndent);
    }
    for (size_t p = 0; p < source.patches.size(); ++p) {
        const PatchSource& before = source.patches[p];
        const PatchSource& after = target.patches[p];
        const auto found = places.patches.find(before.program);
        // A patch with no block found in the text gets no edits; any difference then shows in the
        // final compile.
        if (found == places.patches.end()) continue;
        const PatchPlaces& patch = found->second;
        for (int byte = 0; byte < kPatchParams; ++byte) {
            if (before.params[byte] == after.params[byte]) continue;
            changeByte(edits, lines, patch.bytes, patchGroups(), byte, after.params[byte],
                       patch.lastLine, patch.indent);
        }
        if (before.polyphony != after.polyphony) {
            changeByte(edits, lines, patch.bytes, patchGroups(), synth::kPatchMaxPolyphony,
                       after.polyphony, patch.lastLine, patch.indent);
        }
        const size_t common = std::min(before.mods.size(), after.mods.size());
        // Mods present both before and after are edited in place, token by token; entries past the
        // scanned mod lines are left to the final check.
        for (size_t m = 0; m < common && m < patch.modLines.size(); ++m) {
            const ModEntrySource& a = before.mods[m];
            const ModEntrySource& b = after.mods[m];
            const size_t line = patch.modLines[m];
            const std::vector<SongToken> t = songTokens(lines[line]);
            if (a.source != b.source) edits.replace(line, 1, valueText(b.source, modSources()));
            if (a.destination != b.destination) {
                edits.replace(line, 2, valueText(b.destination, modDestinations()));
            }
            // The amount keeps the old token's style.
            if (a.amount != b.amount) edits.replace(line, 3, valueLike(t[3].text, b.amount, {}));
        }
        // Mod lines beyond the new count are removed from the end.
        for (size_t m = after.mods.size(); m < patch.modLines.size(); ++m) {
            edits.remove(patch.modLines[m]);
        }
        // New mods go after the last mod line, or after the block's last line when there were
        // none.
        const size_t addAfter = patch.modLines.empty() ? patch.lastLine : patch.modLines.back();
        for (size_t m = before.mods.size(); m < after.mods.size(); ++m) {
            edits.addAfter(
                addAfter,
                patch.indent + modLine(after.mods[m]).substr(std::string(kIndent).size()));
        }
    }
    edited = edits.apply(finalNewline);
    SongSource parsed;
    std::vector<uint8_t> compiled;
    std::string compileError;
    // The check that counts: the edited text must compile to the image byte for byte, so a change
    // the edits could not express is refused, never written.
    if (!compileSong(edited, fileName, parsed, compiled, compileError) ||
        !std::equal(compiled.begin(), compiled.end(), image.begin(), image.end())) {
        error = "the edited " + fileName + " would not compile to the bank's bytes" +
                (compileError.empty() ? "" : ": " + compileError);
        return false;
    }
    return true;
}

}  // namespace song
