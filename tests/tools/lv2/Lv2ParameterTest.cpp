// The instrument's patch and global parameters through lilv: a patch:Set is
// heard as the same byte compiled into the song, sounding notes play on, the
// notify output answers patch:Get and reports changes, the bank is saved as
// song text that compiles back to the same bytes, and the bank's source file
// is watched.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "song/ParameterTable.h"
#include "synth/SynthEngine.h"
#include "tests/tools/lv2/Lv2TestHost.h"
#include "tools/lv2/BankEdit.h"
#include "tools/lv2/BankSave.h"
#include "tools/lv2/InstrumentBank.h"
#include "tools/lv2/TarskUris.h"

namespace instrument {
namespace {

using namespace test;

const std::string kDenseSong =
    std::string(TARSK_SOURCE_DIR) + "/tests/music/fixtures/dense-every-effect.song";
constexpr uint64_t kPhraseFrames = kShowRate;  // one second

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string tempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("tarsk-lv2-param-" + name)).string();
}

const song::Parameter& parameterNamed(const std::string& name) {
    for (const song::Parameter& p : song::parameterTable()) {
        if (p.name == name) return p;
    }
    ADD_FAILURE() << "no parameter " << name;
    return song::parameterTable().front();
}

// A chord on channel 0 with the program, held for most of the phrase.
std::vector<TimedMessage> phrase(uint8_t program) {
    std::vector<TimedMessage> m;
    auto add = [&](uint64_t frame, std::initializer_list<uint8_t> bytes) {
        TimedMessage t;
        t.frame = frame;
        t.size = static_cast<uint32_t>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), t.bytes);
        m.push_back(t);
    };
    add(0, {0xC0, program});
    add(0, {0xB0, 7, 127});
    for (uint8_t note : {48, 55, 64}) add(100 + note, {0x90, note, 100});
    add(3000, {0x90, 72, 90});
    for (uint8_t note : {48, 55, 64, 72}) add(30000 + note, {0x80, note, 0});
    return m;
}

// A byte written at a frame, as the plugin writes a parameter.
struct ByteWrite {
    uint64_t frame;
    std::string parameter;
    int program;
    uint8_t value;
};

// The engine driven directly with the bank, the messages and the writes.
std::vector<float> renderDirect(InstrumentBank& bank, const std::vector<TimedMessage>& messages,
                                const std::vector<ByteWrite>& writes, uint64_t frames) {
    auto engine = referenceEngine(bank, kShowRate);
    std::vector<float> out(2 * frames);
    uint64_t done = 0;
    size_t m = 0;
    size_t w = 0;
    while (m < messages.size() || w < writes.size()) {
        const bool write =
            w < writes.size() && (m == messages.size() || writes[w].frame <= messages[m].frame);
        const uint64_t at = write ? writes[w].frame : messages[m].frame;
        engine->render(out.data() + 2 * done, static_cast<int32_t>(at - done), nullptr, 0);
        done = at;
        if (write) {
            const ByteWrite& b = writes[w++];
            const song::Parameter& p = parameterNamed(b.parameter);
            EXPECT_TRUE(writeParameter(bank, b.program, p, b.value)) << b.parameter;
            if (p.block == song::ParameterBlock::Globals) engine->setGlobals(bank.globals);
        } else {
            const TimedMessage& t = messages[m++];
            playMessage(*engine, t);
        }
    }
    engine->render(out.data() + 2 * done, static_cast<int32_t>(frames - done), nullptr, 0);
    return out;
}

// A set message at a frame.
struct TimedSet {
    uint64_t frame;
    std::vector<uint64_t> message;
};

// Plays messages in blocks of random length, each set at frame 0 of a block
// that starts at its frame.
std::vector<float> playWithSets(Plugin& plugin, const std::vector<TimedMessage>& messages,
                                const std::vector<TimedSet>& sets, uint64_t frames, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> length(1, 700);
    std::vector<float> out;
    size_t next = 0;
    size_t s = 0;
    for (uint64_t pos = 0; pos < frames;) {
        const LV2_Atom* extra = nullptr;
        if (s < sets.size() && sets[s].frame == pos) extra = asAtom(sets[s++].message);
        uint64_t end = std::min<uint64_t>(pos + length(random), frames);
        if (s < sets.size()) end = std::min(end, sets[s].frame);
        const auto n = static_cast<uint32_t>(end - pos);
        const size_t first = next;
        while (next < messages.size() && messages[next].frame < end) ++next;
        plugin.run(n, messages.data() + first, next - first, pos, out, extra);
        pos = end;
    }
    return out;
}

// Loads the bank file in a one-frame block; it plays from the next block.
void loadBank(Plugin& plugin, Host& host, const std::string& path) {
    std::vector<float> out;
    plugin.run(1, nullptr, 0, 0, out, asAtom(bankMessage(host, path)));
}

// The text with a line added at the end of the block whose header starts with `header`.
std::string withLine(const std::string& text, const std::string& header, const std::string& line) {
    const size_t start = text.find("\n" + header);
    size_t end = text.find("\n\n", start + 1);
    if (end == std::string::npos) end = text.size() - 1;
    return text.substr(0, end + 1) + line + "\n" + text.substr(end + 1);
}

// The bank bytes the plugin's state would save.
std::vector<uint8_t> stateBytes(Plugin& plugin, Host& host) {
    const auto* state = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(plugin.instance(), LV2_STATE__interface));
    struct Stored {
        LV2_URID key;
        std::vector<uint8_t> bytes;
    } stored{host.urid(kTarskBankUri), {}};
    state->save(
        lilv_instance_get_handle(plugin.instance()),
        [](LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t, uint32_t) {
            auto* s = static_cast<Stored*>(h);
            if (key == s->key) {
                const auto* b = static_cast<const uint8_t*>(value);
                s->bytes.assign(b, b + size);
            }
            return LV2_STATE_SUCCESS;
        },
        &stored, LV2_STATE_IS_POD, nullptr);
    return stored.bytes;
}

// ---------------------------------------------------------------- tests

// One parameter of every kind of block and three globals: set at frame 0, a
// phrase then sounds exactly as the song source with that value compiled in.
TEST(Lv2ParameterTest, SetAtTheStartSoundsAsTheEditedSourceCompiled) {
    struct Case {
        std::string parameter;
        int value;
        std::string header;  // the block whose text gets the value
        std::string line;
    };
    const Case cases[] = {
        {"osc2.coarse", 69, "patch saturate", "    osc2 coarse +5"},
        {"filter1.cutoff", 33, "patch saturate", "    filter1 cutoff 33"},
        {"env1.release", 100, "patch saturate", "    env1 release 100"},
        {"lfo1.rate", 90, "patch saturate", "    lfo1 rate 90"},
        {"distortion.drive", 20, "patch saturate", "    distortion drive 20"},
        {"channel.reverb", 110, "patch saturate", "    channel reverb 110"},
        {"chorus.mix", 10, "patch saturate", "    chorus mix 10"},
        {"compressor.threshold", 20, "patch saturate", "    compressor threshold 20"},
        {"polyphony", 2, "patch saturate", "    polyphony 2"},
        {"globals.reverb.decay", 120, "globals", "    reverb decay 120"},
        {"globals.echo.feedback", 20, "globals", "    echo feedback 20"},
        {"globals.compressor.threshold", 10, "globals", "    compressor threshold 10"},
    };
    const std::string source = readText(kDenseSong);
    const std::vector<TimedMessage> messages = phrase(0);
    for (const Case& c : cases) {
        const std::string edited = tempPath("edited.song");
        writeText(edited, withLine(source, c.header, c.line));
        std::string error;
        std::unique_ptr<InstrumentBank> compiled = bankFromFile(edited, error);
        ASSERT_TRUE(compiled) << error;
        ASSERT_EQ(readParameter(*compiled, 0, parameterNamed(c.parameter)), c.value) << c.line;
        const std::vector<float> expected = renderDirect(*compiled, messages, {}, kPhraseFrames);

        Host host;
        Plugin plugin(host, kShowRate);
        loadBank(plugin, host, kDenseSong);
        const std::vector<float> heard = playWithSets(
            plugin, messages, {{0, setMessage(host, c.parameter, c.value)}}, kPhraseFrames, 5);
        EXPECT_TRUE(sameBits(heard, expected)) << c.parameter;
        EXPECT_TRUE(host.errors().empty()) << host.errors().front();
        std::filesystem::remove(edited);
    }
}

// A modulation entry set at the start sounds as the source with that entry.
TEST(Lv2ParameterTest, ModulationEntrySetSoundsAsTheEditedSource) {
    const std::string source = readText(kDenseSong);
    std::string text = source;
    const std::string from = "    mod velocity env1.gain -20";
    text.replace(text.find(from), from.size(), "    mod velocity env1.gain +30");
    const std::string edited = tempPath("mod.song");
    writeText(edited, text);
    std::string error;
    std::unique_ptr<InstrumentBank> compiled = bankFromFile(edited, error);
    ASSERT_TRUE(compiled) << error;
    const std::vector<TimedMessage> messages = phrase(0);
    const std::vector<float> expected = renderDirect(*compiled, messages, {}, kPhraseFrames);
    Host host;
    Plugin plugin(host, kShowRate);
    loadBank(plugin, host, kDenseSong);
    // A Double, as some hosts send numbers.
    const std::vector<float> heard = playWithSets(
        plugin, messages, {{0, setMessage(host, "mod2.amount", LV2_ATOM__Double, 94.0)}},
        kPhraseFrames, 6);
    EXPECT_TRUE(sameBits(heard, expected));
    std::filesystem::remove(edited);
}

// A change in the middle of a held chord: nothing is cut or restarted, the
// output is the engine's with the same byte written at the same frame.
TEST(Lv2ParameterTest, SetDuringAHeldChordKeepsEveryVoice) {
    const std::vector<TimedMessage> messages = phrase(0);
    struct Case {
        std::string parameter;
        const char* type;
        double sent;
        uint8_t byte;
    };
    const Case cases[] = {{"filter1.cutoff", LV2_ATOM__Int, 20, 20},
                          {"env1.sustain", LV2_ATOM__Float, 30.4, 30},
                          {"globals.cut.high", LV2_ATOM__Long, 90, 90},
                          {"lfo2.rate", LV2_ATOM__Int, 500, 127}};  // clamped
    for (const Case& c : cases) {
        std::string error;
        std::unique_ptr<InstrumentBank> bank = bankFromFile(kDenseSong, error);
        ASSERT_TRUE(bank) << error;
        constexpr uint64_t kAt = 12345;
        const std::vector<float> expected =
            renderDirect(*bank, messages, {{kAt, c.parameter, 0, c.byte}}, kPhraseFrames);
        Host host;
        Plugin plugin(host, kShowRate);
        loadBank(plugin, host, kDenseSong);
        std::vector<uint64_t> message;
        if (std::string(c.type) == LV2_ATOM__Float) {
            message = setMessage(host, c.parameter, c.type, static_cast<float>(c.sent));
        } else if (std::string(c.type) == LV2_ATOM__Long) {
            message = setMessage(host, c.parameter, c.type, static_cast<int64_t>(c.sent));
        } else {
            message = setMessage(host, c.parameter, c.type, static_cast<int32_t>(c.sent));
        }
        const std::vector<float> heard =
            playWithSets(plugin, messages, {{kAt, message}}, kPhraseFrames, 7);
        EXPECT_TRUE(sameBits(heard, expected)) << c.parameter;
    }
}

// Values out of range are clamped and said once; unknown properties and non-numbers are ignored.
TEST(Lv2ParameterTest, OutOfRangeIsClampedAndLoggedOnceUnknownIsIgnored) {
    Host host;
    Plugin plugin(host, kShowRate);
    loadBank(plugin, host, kDenseSong);
    plugin.settle();
    plugin.takeNotified();
    std::vector<float> out;
    plugin.run(16, nullptr, 0, 0, out, asAtom(setMessage(host, "filter1.mode", 40)));
    plugin.run(16, nullptr, 0, 0, out, asAtom(setMessage(host, "filter1.mode", -3)));
    plugin.run(16, nullptr, 0, 0, out, asAtom(setMessage(host, "no.such", 3)));
    plugin.run(16, nullptr, 0, 0, out,
               asAtom(setMessage(host, "filter1.cutoff", LV2_ATOM__Bool, int32_t{1})));
    const auto notified = plugin.takeNotified();
    ASSERT_EQ(notified.size(), 2u);
    EXPECT_EQ(notified[0], std::make_pair(std::string("urn:tarsk:synth#filter1.mode"), 7));
    EXPECT_EQ(notified[1], std::make_pair(std::string("urn:tarsk:synth#filter1.mode"), 0));
    ASSERT_EQ(host.errors().size(), 1u);
    EXPECT_NE(host.errors()[0].find("filter1 mode 40 is outside 0..7"), std::string::npos)
        << host.errors()[0];
}

// Every parameter the TTL declares is answered with the bank's value, and a
// program switch reports the new program's patch.
TEST(Lv2ParameterTest, GetAnswersEveryDeclaredParameterAndProgramSwitchReports) {
    const LilvPlugin* lilvPlugin = tarskPlugin();
    ASSERT_NE(lilvPlugin, nullptr);
    LilvNode* readable = lilv_new_uri(world(), LV2_PATCH__readable);
    LilvNodes* declared = lilv_plugin_get_value(lilvPlugin, readable);
    std::vector<std::string> uris;
    LILV_FOREACH(nodes, i, declared) {
        uris.emplace_back(lilv_node_as_uri(lilv_nodes_get(declared, i)));
    }
    lilv_nodes_free(declared);
    lilv_node_free(readable);
    ASSERT_EQ(uris.size(), song::parameterTable().size() + 1);

    std::string error;
    std::unique_ptr<InstrumentBank> bank = bankFromFile(kDenseSong, error);
    ASSERT_TRUE(bank) << error;
    Host host;
    Plugin plugin(host, kShowRate);
    loadBank(plugin, host, kDenseSong);
    plugin.settle();
    plugin.takeNotified();
    const std::string base = std::string(kTarskUri) + "#";
    std::vector<float> out;
    for (const std::string& uri : uris) {
        const std::string name = uri.substr(base.size());
        plugin.run(16, nullptr, 0, 0, out, asAtom(getMessage(host, name)));
        const auto notified = plugin.takeNotified();
        const int expected = name == "program" ? 0 : readParameter(*bank, 0, parameterNamed(name));
        if (expected < 0) {
            EXPECT_TRUE(notified.empty()) << name;  // a slot the patch does not use
            continue;
        }
        ASSERT_EQ(notified.size(), 1u) << name;
        EXPECT_EQ(notified[0], std::make_pair(uri, expected));
    }
    // Get of everything.
    plugin.run(16, nullptr, 0, 0, out, asAtom(getMessage(host, "")));
    std::map<std::string, int> all;
    for (const auto& [uri, value] : plugin.takeNotified()) all[uri] = value;
    EXPECT_EQ(all[base + "filter1.cutoff"], 70);
    EXPECT_EQ(all[base + "globals.reverb.decay"], 60);

    // Program 1's patch.
    plugin.run(16, nullptr, 0, 0, out, asAtom(setMessage(host, "program", 1)));
    std::map<std::string, int> switched;
    for (const auto& [uri, value] : plugin.takeNotified()) switched[uri] = value;
    EXPECT_EQ(switched[base + "program"], 1);
    for (const song::Parameter& p : song::parameterTable()) {
        const int expected = readParameter(*bank, 1, p);
        if (expected < 0) continue;
        EXPECT_EQ(switched[base + p.name], expected) << p.name;
    }
    EXPECT_EQ(switched[base + "voice.pan"], 90);
}

// A bank load and a restored session report the values that changed, and only those.
TEST(Lv2ParameterTest, BankLoadAndStateRestoreReportWhatChanged) {
    std::string error;
    std::unique_ptr<InstrumentBank> dense = bankFromFile(kDenseSong, error);
    ASSERT_TRUE(dense) << error;
    std::unique_ptr<InstrumentBank> show = showBank();
    const std::string base = std::string(kTarskUri) + "#";
    auto differing = [&](const InstrumentBank& a, const InstrumentBank& b) {
        std::map<std::string, int> out;
        for (const song::Parameter& p : song::parameterTable()) {
            const int before = readParameter(a, 0, p);
            const int after = readParameter(b, 0, p);
            if (before != after && after >= 0) out[base + p.name] = after;
        }
        return out;
    };
    auto reported = [](Plugin& plugin) {
        std::map<std::string, int> out;
        for (const auto& [uri, value] : plugin.takeNotified()) out[uri] = value;
        return out;
    };

    Host host;
    Plugin plugin(host, kShowRate);
    plugin.settle();
    plugin.takeNotified();
    loadBank(plugin, host, kDenseSong);
    plugin.settle();
    const std::map<std::string, int> loaded = reported(plugin);
    EXPECT_FALSE(loaded.empty());
    EXPECT_EQ(loaded, differing(*show, *dense));

    // The show's bank restored from a session of a fresh instance.
    Plugin fresh(host, kShowRate);
    const LilvPlugin* lilvPlugin = tarskPlugin();
    LilvState* state =
        lilv_state_new_from_instance(lilvPlugin, fresh.instance(), host.uridMap(), nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, LV2_STATE_IS_POD, nullptr);
    ASSERT_NE(state, nullptr);
    lilv_state_restore(state, plugin.instance(), nullptr, nullptr, 0, nullptr);
    lilv_state_free(state);
    plugin.settle();
    EXPECT_EQ(reported(plugin), differing(*dense, *show));
}

// Changing how many modulation slots a patch uses moves bytes: built by the
// worker, the notes play on, and entries set in the same block land.
TEST(Lv2ParameterTest, SlotCountChangeKeepsNotesAndTakesTheNewEntries) {
    const std::string source = readText(kDenseSong);
    const std::string edited = tempPath("slots.song");
    writeText(edited, withLine(source, "patch saturate", "    mod lfo1 filter2.cutoff +20"));
    std::string error;
    std::unique_ptr<InstrumentBank> six = bankFromFile(edited, error);
    ASSERT_TRUE(six) << error;
    std::filesystem::remove(edited);

    Host host;
    Plugin plugin(host, kShowRate);
    loadBank(plugin, host, kDenseSong);
    plugin.settle();
    std::vector<float> out;
    gAllocations = 0;
    gLocks = 0;
    plugin.run(64, nullptr, 0, 0, out, asAtom(setMessage(host, "mod.count", 6)));
    plugin.run(64, nullptr, 0, 0, out, asAtom(setMessage(host, "mod6.source", 10)));
    plugin.run(64, nullptr, 0, 0, out,
               asAtom(setMessage(host, "mod6.destination", synth::kVoiceFilters + 4)));
    plugin.run(64, nullptr, 0, 0, out, asAtom(setMessage(host, "mod6.amount", 84)));
    plugin.settle();
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_EQ(gLocks.load(), 0);
    EXPECT_EQ(stateBytes(plugin, host), six->image);
    // Half a second on, the unchanged source file has not taken the edit back.
    for (int i = 0; i < 100; ++i) plugin.run(256, nullptr, 0, 0, out);
    EXPECT_EQ(stateBytes(plugin, host), six->image);
}

// Nothing in run allocates or locks while every kind of parameter is set, block after block.
TEST(Lv2ParameterTest, RunStaysFreeOfAllocationAndLocksWithSetsOnEveryBlock) {
    Host host;
    Plugin plugin(host, kShowRate);
    loadBank(plugin, host, kDenseSong);
    plugin.settle();
    const std::vector<std::string> names = {
        "osc1.shape",        "filter2.resonance", "env2.attack",         "lfo2.amount",
        "distortion.colour", "channel.volume",    "chorus.depth",        "compressor.ratio",
        "mod1.amount",       "polyphony",         "globals.reverb.gain", "globals.cut.low",
        "program",           "mod.count"};
    const std::vector<TimedMessage> messages = phrase(0);
    std::vector<std::vector<uint64_t>> sets;
    for (size_t i = 0; i < 64; ++i) {
        const std::string& name = names[i % names.size()];
        sets.push_back(setMessage(host, name, name == "program" ? 0 : static_cast<int32_t>(i % 5)));
    }
    sets.push_back(getMessage(host, ""));
    gAllocations = 0;
    gLocks = 0;
    std::vector<float> out;
    size_t next = 0;
    uint64_t pos = 0;
    for (const auto& set : sets) {
        const size_t first = next;
        while (next < messages.size() && messages[next].frame < pos + 256) ++next;
        plugin.run(256, messages.data() + first, next - first, pos, out, asAtom(set));
        pos += 256;
    }
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_EQ(gLocks.load(), 0);
}

#ifdef TARSK_SONGC
// The compiled bytes of a song text file, by the song compiler itself.
std::vector<uint8_t> compiledBySongc(const std::string& song) {
    const std::string image = song + ".image";
    const std::string command =
        std::string(TARSK_SONGC) + " '" + song + "' --free --image '" + image + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::string bytes = readText(image);
    std::filesystem::remove(image);
    return {bytes.begin(), bytes.end()};
}

std::vector<uint64_t> saveMessage(Host& host, const std::string& path) {
    std::vector<uint64_t> message = bankMessage(host, path);
    // The same patch:Set, with the save property in place of the bank's.
    auto* object = reinterpret_cast<LV2_Atom_Object*>(message.data());
    auto* property = reinterpret_cast<LV2_Atom_Property_Body*>(object + 1);
    *reinterpret_cast<LV2_URID*>(property + 1) = host.urid(kTarskSaveUri);
    return message;
}

// The built-in bank with every parameter set at random, saved as fresh song
// text: the song compiler gives back exactly the plugin's bytes.
TEST(Lv2ParameterTest, SavedTextOfRandomValuesCompilesToTheBankBytes) {
    Host host;
    Plugin plugin(host, kShowRate);
    plugin.settle();
    std::mt19937 random(11);
    std::vector<float> out;
    for (const song::Parameter& p : song::parameterTable()) {
        if (p.name == "mod.count") continue;
        std::uniform_int_distribution<int> value(p.minimum, p.maximum);
        plugin.run(8, nullptr, 0, 0, out, asAtom(setMessage(host, p.name, value(random))));
    }
    const std::string saved = tempPath("random.song");
    plugin.run(8, nullptr, 0, 0, out, asAtom(saveMessage(host, saved)));
    ASSERT_TRUE(std::filesystem::exists(saved))
        << (host.errors().empty() ? "" : host.errors().back());
    EXPECT_EQ(compiledBySongc(saved), stateBytes(plugin, host));
    std::filesystem::remove(saved);
}

// A bank from a commented source: the saved file is the source with only the edited tokens changed.
TEST(Lv2ParameterTest, SavingASourceChangesOnlyTheEditedTokens) {
    const std::string source = tempPath("commented.song");
    writeText(source, readText(kDenseSong));
    Host host;
    Plugin plugin(host, kShowRate);
    loadBank(plugin, host, source);
    plugin.settle();
    std::vector<float> out;
    plugin.run(8, nullptr, 0, 0, out, asAtom(setMessage(host, "filter1.cutoff", 44)));
    plugin.run(8, nullptr, 0, 0, out, asAtom(setMessage(host, "mod2.amount", 50)));
    plugin.run(8, nullptr, 0, 0, out, asAtom(setMessage(host, "globals.reverb.decay", 61)));
    plugin.run(8, nullptr, 0, 0, out, asAtom(setMessage(host, "program", 1)));
    plugin.run(8, nullptr, 0, 0, out, asAtom(setMessage(host, "osc1.mode", 3)));
    const std::string saved = tempPath("commented-saved.song");
    plugin.run(8, nullptr, 0, 0, out, asAtom(saveMessage(host, saved)));
    const std::string before = readText(source);
    const std::string after = readText(saved);
    std::istringstream a(before);
    std::istringstream b(after);
    std::vector<std::pair<std::string, std::string>> changed;
    for (std::string x, y; std::getline(a, x) && std::getline(b, y);) {
        if (x != y) changed.emplace_back(x, y);
    }
    ASSERT_EQ(changed.size(), 4u) << after;
    EXPECT_EQ(changed[0].second, "    reverb     decay 61 brightness 70 low-cut 30 gain 110");
    EXPECT_EQ(changed[1].second, "    filter1    mode lowpass cutoff 44 resonance 80");
    EXPECT_EQ(changed[2].second, "    mod velocity env1.gain -14");
    EXPECT_EQ(changed[3].second, "    osc1       mode sine shape 60 coarse +0 gain 70");
    EXPECT_EQ(std::count(before.begin(), before.end(), '\n'),
              std::count(after.begin(), after.end(), '\n'));
    EXPECT_EQ(compiledBySongc(saved), stateBytes(plugin, host));
    std::filesystem::remove(source);
    std::filesystem::remove(saved);
}
#endif

// A session keeps a bank from song source as its source with the edits written in.
TEST(Lv2ParameterTest, SessionSourceCarriesTheEdits) {
    std::string error;
    std::unique_ptr<InstrumentBank> bank = bankFromFile(kDenseSong, error);
    ASSERT_TRUE(bank) << error;
    EXPECT_EQ(sessionSource(*bank), bank->source);  // nothing edited yet
    ASSERT_TRUE(writeParameter(*bank, 3, parameterNamed("lfo1.amount"), 99));
    ASSERT_TRUE(writeParameter(*bank, 0, parameterNamed("globals.cut.high"), 100));
    const std::string text = sessionSource(*bank);
    ASSERT_FALSE(text.empty());
    std::unique_ptr<InstrumentBank> back =
        bankFromSongBytes(std::vector<uint8_t>(text.begin(), text.end()), "session", error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->image, bank->image);
    // An image has no source to keep.
    std::unique_ptr<InstrumentBank> image = bankFromImage(bank->image, error);
    EXPECT_TRUE(sessionSource(*image).empty());
}

// The bank's source file saved while a chord is held: the new value is heard
// within half a second of host time, the chord plays on; a broken file is
// logged with its line and changes nothing.
TEST(Lv2ParameterTest, SourceFileSavedWhileNotesAreHeldIsTakenWithoutACut) {
    const std::string path = tempPath("watched.song");
    const std::string text = readText(kDenseSong);
    writeText(path, text);
    std::string error;
    std::unique_ptr<InstrumentBank> bank = bankFromFile(path, error);
    ASSERT_TRUE(bank) << error;

    Host host;
    Plugin plugin(host, kShowRate);
    loadBank(plugin, host, path);
    plugin.takeNotified();
    const std::vector<TimedMessage> messages = phrase(0);
    constexpr uint32_t kBlock = 256;
    constexpr uint64_t kEditAt = 10 * kBlock;
    std::vector<float> out;
    size_t next = 0;
    uint64_t takenAt = 0;
    uint64_t brokenAt = 0;
    size_t errorsBefore = host.errors().size();
    for (uint64_t pos = 0; pos < kPhraseFrames - kBlock; pos += kBlock) {
        if (pos == kEditAt) {
            std::string edited = text;
            const std::string from = "filter1    mode lowpass cutoff 70";
            edited.replace(edited.find(from), from.size(), "filter1    mode lowpass cutoff 9");
            writeText(path, edited);
        }
        if (takenAt != 0 && brokenAt == 0 && pos >= takenAt + 4 * kBlock) {
            std::string broken = readText(path);
            broken.replace(broken.find("cutoff 9 "), 8, "cutoff banana");
            writeText(path, broken);
            brokenAt = pos;
        }
        const size_t first = next;
        while (next < messages.size() && messages[next].frame < pos + kBlock) ++next;
        plugin.run(kBlock, messages.data() + first, next - first, pos, out);
        for (const auto& [uri, value] : plugin.takeNotified()) {
            if (uri == "urn:tarsk:synth#filter1.cutoff" && value == 9 && takenAt == 0) {
                takenAt = pos;
            } else if (takenAt != 0) {
                ADD_FAILURE() << "unexpected change " << uri << " " << value;
            }
        }
    }
    ASSERT_NE(takenAt, 0u);
    EXPECT_LE(takenAt - kEditAt, kShowRate / 2);
    ASSERT_NE(brokenAt, 0u);
    // A note that the file was taken, then the broken file's line.
    ASSERT_EQ(host.errors().size(), errorsBefore + 2);
    EXPECT_NE(host.errors().back().find(path + ":"), std::string::npos) << host.errors().back();
    EXPECT_NE(host.errors().back().find("old bank keeps playing"), std::string::npos);
    // The swap came at the start of the block that reported it: the engine
    // driven directly with the byte written there gives the same output.
    const std::vector<float> expected =
        renderDirect(*bank, messages, {{takenAt, "filter1.cutoff", 0, 9}}, out.size() / 2);
    EXPECT_TRUE(sameBits(out, expected));
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace instrument
