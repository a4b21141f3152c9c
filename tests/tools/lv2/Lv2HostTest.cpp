// The instrument as LV2 hosts see it: the bundle loaded from the build tree
// through lilv, its ports and features checked, and the show's own song
// played into it as MIDI in random block lengths.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "music/EmbeddedSong.h"
#include "music/PcmConversion.h"
#include "music/SongPlayer.h"
#include "music/WavExport.h"
#include "platform/WavHeader.h"
#include "synth/SynthEngine.h"
#include "tests/support/CountedNew.h"
#include "tests/support/Sha256.h"
#include "tests/tools/lv2/Lv2TestHost.h"
#include "tools/lv2/InstrumentBank.h"
#include "tools/lv2/TarskUris.h"

// ---------------------------------------------------------------- run() watch

// Counts allocations and mutex locks while a plugin's run is being watched
// (instrument::test::gAllocations and gLocks).
void testsupport::onAllocation() {
    // Only allocations made while gInRun is set are counted.
    if (instrument::test::gInRun.load(std::memory_order_relaxed)) {
        instrument::test::gAllocations.fetch_add(1);
    }
}

// Replaces pthread_mutex_lock for the whole test binary: the real function is found once through
// dlsym with RTLD_NEXT, locks taken while gInRun is set are counted, and every call is forwarded
// so locking still works.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
    using Lock = int (*)(pthread_mutex_t*);
    static const Lock next = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (instrument::test::gInRun.load(std::memory_order_relaxed)) {
        instrument::test::gLocks.fetch_add(1);
    }
    return next(mutex);
}

// An engine starts with one clear of its whole size; counted in run, it is
// an engine started in place on the sound thread (instrument::test::gEngineClears).
extern "C" void* memset(void* dest, int value, size_t size) {
    using Set = void* (*)(void*, int, size_t);
    // The same scheme as the lock wrapper; only clears at least as large as a SynthEngine are
    // counted, so small memsets during run go unseen.
    static const Set next = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "memset"));
    if (size >= sizeof(synth::SynthEngine) &&
        instrument::test::gInRun.load(std::memory_order_relaxed)) {
        instrument::test::gEngineClears.fetch_add(1);
    }
    return next(dest, value, size);
}

namespace instrument {
namespace {

using namespace test;

constexpr const char* kEmbeddedSongWavSha256 =
    "c542a4f90da66d914c1b0840c61a7ad0ee0a7347a700be2d65289e5c944b3542";
const std::string kDenseSong =
    std::string(TARSK_SOURCE_DIR) + "/tests/music/fixtures/dense-every-effect.song";

// Tapped once and kept in a function-local static for all the tests that need the whole song.
const SongEvents& songEvents() {
    static const SongEvents events = tapSong(music::embeddedSong(), kShowRate);
    return events;
}

// The embedded song's events before the frame, tapped from a player that plays only that far.
std::vector<TimedMessage> eventsBefore(uint64_t frames) {
    return tapSong(music::embeddedSong(), kShowRate, frames).messages;
}

// ---------------------------------------------------------------- tests

// The counters behind the run checks below see what they must catch.
TEST(Lv2HostTest, RunWatchCountsAllocationsAndLocks) {
    gAllocations = 0;
    gLocks = 0;
    gInRun = true;
    // Checks that an allocation made while gInRun is set reaches the counter.
    auto* value = new std::vector<int>(100);
    std::mutex mutex;
    // Checks that std::mutex locking reaches the pthread_mutex_lock wrapper above.
    mutex.lock();
    mutex.unlock();
    gInRun = false;
    delete value;
    EXPECT_GE(gAllocations.load(), 1);
    EXPECT_GE(gLocks.load(), 1);

    // The engine is made outside the watch, so only the clear done by init is counted, and exactly
    // one is expected.
    gEngineClears = 0;
    auto engine = std::make_unique<synth::SynthEngine>();
    gInRun = true;
    engine->init(nullptr, 0, 44100);
    gInRun = false;
    EXPECT_EQ(gEngineClears.load(), 1);
}

TEST(Lv2HostTest, BundleIsFoundAndDescribesAnInstrument) {
    const LilvPlugin* plugin = tarskPlugin();
    ASSERT_NE(plugin, nullptr) << "no " << kTarskUri << " under " << TARSK_LV2_BUNDLE_DIR;
    EXPECT_TRUE(lilv_plugin_verify(plugin));
    const LilvPluginClass* cls = lilv_plugin_get_class(plugin);
    EXPECT_STREQ(lilv_node_as_uri(lilv_plugin_class_get_uri(cls)),
                 "http://lv2plug.in/ns/lv2core#InstrumentPlugin");
    EXPECT_FALSE(lilv_plugin_has_latency(plugin));

    // Exactly URID map and worker schedule are required, so log and options stay optional for a
    // host.
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    std::vector<std::string> requiredUris;
    LILV_FOREACH(nodes, i, required) {
        requiredUris.emplace_back(lilv_node_as_uri(lilv_nodes_get(required, i)));
    }
    lilv_nodes_free(required);
    EXPECT_EQ(requiredUris.size(), 2u);
    for (const char* uri : {LV2_URID__map, LV2_WORKER__schedule}) {
        EXPECT_NE(std::find(requiredUris.begin(), requiredUris.end(), uri), requiredUris.end())
            << uri;
    }
    for (const char* uri : {LV2_STATE__interface, LV2_WORKER__interface}) {
        LilvNode* extension = lilv_new_uri(world(), uri);
        EXPECT_TRUE(lilv_plugin_has_extension_data(plugin, extension)) << uri;
        lilv_node_free(extension);
    }

    struct PortCase {
        const char* symbol;
        const char* kind;
        bool input;
    };
    // Listed in port index order, which the loop below checks index by index.
    const PortCase ports[] = {{"control", LV2_ATOM__AtomPort, true},
                              {"out_left", LV2_CORE__AudioPort, false},
                              {"out_right", LV2_CORE__AudioPort, false},
                              {"gain", LV2_CORE__ControlPort, true},
                              {"notify", LV2_ATOM__AtomPort, false}};
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), ports[i].symbol);
        LilvNode* kind = lilv_new_uri(world(), ports[i].kind);
        LilvNode* input = lilv_new_uri(world(), LV2_CORE__InputPort);
        EXPECT_TRUE(lilv_port_is_a(plugin, port, kind)) << ports[i].symbol;
        EXPECT_EQ(lilv_port_is_a(plugin, port, input), ports[i].input) << ports[i].symbol;
        lilv_node_free(kind);
        lilv_node_free(input);
    }
    LilvNode *min = nullptr, *max = nullptr, *def = nullptr;
    // Index 3 is the gain port; its default must be 1.0.
    lilv_port_get_range(plugin, lilv_plugin_get_port_by_index(plugin, 3), &def, &min, &max);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(lilv_node_as_float(def), 1.0f);
    lilv_node_free(def);
    lilv_node_free(min);
    lilv_node_free(max);
}

TEST(Lv2HostTest, SongPlayedAsMidiGivesTheShowsWavBytes) {
    ASSERT_NE(tarskPlugin(), nullptr);
    const SongEvents& song = songEvents();
    Host host;
    Plugin plugin(host, kShowRate);
    // Reset after the instance is made, so only what follows is counted.
    gAllocations = 0;
    gLocks = 0;

    // Streamed through the show's PCM conversion into a WAV's bytes and hashed.
    ::test::Sha256 sha;
    // The data size is frames × 4: two channels of 16-bit samples.
    uint8_t header[platform::kWavHeaderBytes];
    platform::buildWavHeader(header, platform::SoundFormat{static_cast<int>(kShowRate), 2, 16},
                             static_cast<uint32_t>(song.frames * 4));
    sha.add(header, sizeof(header));
    // A fixed seed makes the random block lengths, and so the run, the same every time.
    std::mt19937 random(23);
    size_t next = 0;
    // Output is converted and hashed one chunk of 1 << 20 frames at a time; next carries the index
    // of the first undelivered message across chunks.
    constexpr uint64_t kChunk = 1 << 20;
    std::vector<int16_t> pcm;
    std::vector<uint8_t> bytes;
    for (uint64_t from = 0; from < song.frames; from += kChunk) {
        std::vector<float> out;
        playRange(plugin, song.messages, next, from, std::min(from + kChunk, song.frames), random,
                  out);
        pcm.resize(out.size());
        bytes.resize(2 * out.size());
        music::convertToPcm16(out.data(), pcm.data(), out.size());
        music::pcm16Bytes(pcm.data(), pcm.size(), bytes.data());
        sha.add(bytes.data(), bytes.size());
    }
    // Every message of the song must have been delivered.
    EXPECT_EQ(next, song.messages.size());
    EXPECT_EQ(sha.hex(), kEmbeddedSongWavSha256);
    // The sound thread's rule holds for run: nothing allocated, nothing locked.
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_EQ(gLocks.load(), 0);
}

// At the other rates hosts run, the same events at the same frames give what
// the engine gives driven directly with them.
TEST(Lv2HostTest, AtOtherRatesTheSongsEventsGiveWhatTheEngineGivesDirectly) {
    ASSERT_NE(tarskPlugin(), nullptr);
    struct Case {
        int32_t rate;
        uint64_t frames;
    };
    // 40 s at 48 kHz and 10 s at each of the higher rates.
    const Case cases[] = {{48000, 40 * 48000}, {88200, 10 * 88200}, {96000, 10 * 96000}};
    for (const Case& c : cases) {
        const std::vector<TimedMessage> messages = eventsBefore(c.frames);
        Host host;
        Plugin plugin(host, c.rate);
        const std::vector<float> got = playAll(plugin, messages, c.frames, c.rate);
        const std::vector<float> expected = renderDirect(*showBank(), c.rate, messages, c.frames);
        EXPECT_TRUE(sameBits(got, expected)) << c.rate << " Hz";
        float peak = 0.0f;
        for (float v : got) peak = std::max(peak, std::abs(v));
        // The peak check keeps two equally silent renders from passing.
        EXPECT_GT(peak, 0.01f) << c.rate << " Hz";
    }
}

// Whatever maximum block length a host declares, and blocks beyond it or
// beyond any chunk the plugin renders in one go, give the same bytes.
TEST(Lv2HostTest, BlockLengthsAndTheHostsMaximumLeaveTheSoundUnchanged) {
    ASSERT_NE(tarskPlugin(), nullptr);
    constexpr uint64_t kFrames = 12 * kShowRate;
    const std::vector<TimedMessage> messages = eventsBefore(kFrames);
    const std::vector<float> expected = renderDirect(*showBank(), kShowRate, messages, kFrames);
    struct Case {
        int32_t hostMax;  // 0: the host passes no options
        uint32_t shortest;
        uint32_t longest;
    };
    // The cases include no options, a maximum of 1, a negative maximum, one of 1 << 30, and blocks
    // longer than the declared maximum.
    const Case cases[] = {
        {0, 8192, 8192},  {0, 20000, 20000}, {64, 1, 64},
        {64, 8192, 8192}, {4096, 1, 4096},   {20000, 20000, 20000},
        {1, 1, 3},        {-5, 1, 4096},     {1 << 30, 4096, 20000},
    };
    for (const Case& c : cases) {
        Host host;
        // Must come before the instance is made, since the option only reaches plugins
        // instantiated afterwards.
        if (c.hostMax != 0) host.passMaxBlockLength(c.hostMax);
        Plugin plugin(host, kShowRate);
        // The seed comes from the case, so each case's block lengths are fixed.
        std::mt19937 random(c.longest);
        std::uniform_int_distribution<uint32_t> length(c.shortest, c.longest);
        std::vector<float> out;
        out.reserve(2 * kFrames);
        size_t next = 0;
        gAllocations = 0;
        gLocks = 0;
        playBlocks(
            plugin, messages, next, 0, kFrames, [&] { return length(random); }, out);
        EXPECT_EQ(gAllocations.load(), 0) << c.hostMax;
        EXPECT_EQ(gLocks.load(), 0) << c.hostMax;
        EXPECT_TRUE(sameBits(out, expected))
            << "host maximum " << c.hostMax << ", blocks " << c.shortest << ".." << c.longest;
    }
}

TEST(Lv2HostTest, TwoInstancesAtTwoRatesInterleavedGiveWhatEachGivesAlone) {
    ASSERT_NE(tarskPlugin(), nullptr);
    constexpr uint64_t kFrames = 20 * kShowRate;
    const std::vector<TimedMessage> messages = eventsBefore(kFrames);
    // Both instances later share one Host, and so one URID table, log and worker queue.
    const double rates[] = {44100.0, 48000.0};
    std::vector<float> alone[2];
    for (int k = 0; k < 2; ++k) {
        Host host;
        Plugin plugin(host, rates[k]);
        // Each instance's sound alone is rendered first, with its own fresh Host, as the reference
        // for the interleaved run.
        alone[k] = playAll(plugin, messages, kFrames, 7 + k);
    }
    Host host;
    Plugin a(host, rates[0]);
    Plugin b(host, rates[1]);
    std::mt19937 randomA(7);
    std::mt19937 randomB(8);
    std::vector<float> together[2];
    size_t nextA = 0;
    size_t nextB = 0;
    // Alternating slices, each played in its own random block lengths.
    constexpr uint64_t kSlice = 10000;
    // Each instance keeps its own generator and message index, so the slices of one do not disturb
    // the block lengths or events of the other.
    for (uint64_t from = 0; from < kFrames; from += kSlice) {
        const uint64_t to = std::min(from + kSlice, kFrames);
        playRange(a, messages, nextA, from, to, randomA, together[0]);
        playRange(b, messages, nextB, from, to, randomB, together[1]);
    }
    EXPECT_TRUE(sameBits(together[0], alone[0]));
    EXPECT_TRUE(sameBits(together[1], alone[1]));
}

TEST(Lv2HostTest, BankChangeByPatchMessageSwitchesToTheFileAndBadFilesKeepTheOldBank) {
    ASSERT_NE(tarskPlugin(), nullptr);
    constexpr uint64_t kFrames = 15 * kShowRate;
    const std::vector<TimedMessage> messages = eventsBefore(kFrames);
    std::string error;
    // The dense bank is also loaded directly, to render the expected sound.
    const std::unique_ptr<InstrumentBank> dense = bankFromFile(kDenseSong, error);
    ASSERT_TRUE(dense) << error;

    // Tell the plugin to load the dense fixture before any note; the worker
    // loads it after block 0 and the swap comes at block 1.
    Host host;
    Plugin plugin(host, kShowRate);
    std::vector<float> out;
    const std::vector<uint64_t> message = bankMessage(host, kDenseSong);
    gAllocations = 0;
    gLocks = 0;
    // A one-frame block carrying only the patch message.
    plugin.run(1, nullptr, 0, 0, out, reinterpret_cast<const LV2_Atom*>(message.data()));
    EXPECT_TRUE(host.errors().empty());
    // The frame from the loading block is dropped, so out holds only the song's frames from 0.
    out.clear();
    std::mt19937 random(3);
    size_t next = 0;
    playRange(plugin, messages, next, 0, kFrames, random, out);
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_EQ(gLocks.load(), 0);
    const std::vector<float> expected = renderDirect(*dense, kShowRate, messages, kFrames);
    EXPECT_TRUE(sameBits(out, expected));

    // A missing file and a file that is no song: each logged, the dense bank plays on.
    const std::string garbage =
        (std::filesystem::temp_directory_path() / "tarsk-lv2-not-a-song.bin").string();
    {
        std::FILE* f = std::fopen(garbage.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("no song here", f);
        std::fclose(f);
    }
    // Each sent halfway through, while the dense bank sounds.
    constexpr uint64_t kHalf = kFrames / 2;
    // Three bad targets: a path that does not exist, the text file, and a path under the source
    // directory ending in .song.
    for (const std::string& bad : {std::string("/nonexistent/bank.tsong"), garbage,
                                   std::string(TARSK_SOURCE_DIR) + "/README.md.song"}) {
        // The Host is shared across the loop, so its log grows; only the lines added by this pass
        // are checked.
        const size_t errorsBefore = host.errors().size();
        // A fresh instance, loaded with the dense bank as above before the bad message is sent.
        Plugin again(host, kShowRate);
        std::vector<float> badOut;
        again.run(1, nullptr, 0, 0, badOut,
                  reinterpret_cast<const LV2_Atom*>(bankMessage(host, kDenseSong).data()));
        badOut.clear();
        std::mt19937 r(3);
        size_t n = 0;
        playRange(again, messages, n, 0, kHalf, r, badOut);
        size_t end = n;
        while (end < messages.size() && messages[end].frame == kHalf) ++end;
        again.run(1, messages.data() + n, end - n, kHalf, badOut,
                  reinterpret_cast<const LV2_Atom*>(bankMessage(host, bad).data()));
        n = end;
        // Exactly one new log line per bad file.
        ASSERT_EQ(host.errors().size(), errorsBefore + 1) << bad;
        EXPECT_NE(host.errors().back().find("old bank keeps playing"), std::string::npos)
            << host.errors().back();
        // Resumes at kHalf + 1 because frame kHalf was played by the one-frame block.
        playRange(again, messages, n, kHalf + 1, kFrames, r, badOut);
        // The whole output must equal the dense render: the failed load changed nothing that is
        // heard.
        EXPECT_TRUE(sameBits(badOut, expected)) << bad;
    }
    std::filesystem::remove(garbage);
}

// A bank file is a song source or a compiled image by what it holds, as the
// tools read it, whatever its name says.
TEST(Lv2HostTest, BankFileIsSourceOrImageByItsBytesNotItsName) {
    ASSERT_NE(tarskPlugin(), nullptr);
    constexpr uint64_t kFrames = 4 * kShowRate;
    const std::vector<TimedMessage> messages = eventsBefore(kFrames);
    std::string error;
    const std::unique_ptr<InstrumentBank> dense = bankFromFile(kDenseSong, error);
    ASSERT_TRUE(dense) << error;
    const std::vector<float> expected = renderDirect(*dense, kShowRate, messages, kFrames);
    std::string source;
    {
        std::FILE* f = std::fopen(kDenseSong.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char chunk[4096];
        // Reads the source file whole, 4096 bytes at a time.
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) source.append(chunk, n);
        std::fclose(f);
    }
    // The compiled image of the same bank, taken from the loaded bank's bytes.
    const std::string image(dense->image.begin(), dense->image.end());

    struct Row {
        const char* name;
        // Holds a reference; source and image outlive the rows.
        const std::string& bytes;
    };
    // Each name suggests the other kind of file, or none, so the bank can be told apart only by
    // its bytes.
    const Row rows[] = {
        {"dense.txt", source},    // a source under another name
        {"dense-bank", source},   // and under none
        {"dense.tsong", source},  // under an image's name
        {"dense.song", image},    // an image under a source's name
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "tarsk-lv2-bank-names";
    std::filesystem::create_directories(folder);
    for (const Row& row : rows) {
        const std::string path = (folder / row.name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(row.bytes.data(), 1, row.bytes.size(), f);
        std::fclose(f);

        Host host;
        Plugin plugin(host, kShowRate);
        std::vector<float> out;
        // Each file must load with no log line and sound exactly like the dense bank.
        plugin.run(1, nullptr, 0, 0, out,
                   reinterpret_cast<const LV2_Atom*>(bankMessage(host, path).data()));
        EXPECT_TRUE(host.errors().empty()) << row.name << ": " << host.errors().front();
        out.clear();
        std::mt19937 random(3);
        size_t next = 0;
        playRange(plugin, messages, next, 0, kFrames, random, out);
        EXPECT_TRUE(sameBits(out, expected)) << row.name;
    }
    std::filesystem::remove_all(folder);
}

TEST(Lv2HostTest, StateRoundTripCarriesTheBankBytes) {
    ASSERT_NE(tarskPlugin(), nullptr);
    constexpr uint64_t kFrames = 8 * kShowRate;
    const std::vector<TimedMessage> messages = eventsBefore(kFrames);
    Host host;
    // The saved text must carry the bank property.
    const std::string saved = savedStateWithBank(host, kDenseSong);
    EXPECT_NE(saved.find("tarsk:synth#bank"), std::string::npos);

    // A fresh instance restored from the text plays the dense bank.
    LilvState* restored = lilv_state_new_from_string(world(), host.uridMap(), saved.c_str());
    ASSERT_NE(restored, nullptr);
    Plugin target(host, kShowRate);
    // Restores straight into the instance, with no port values set.
    lilv_state_restore(restored, target.instance(), nullptr, nullptr, 0, nullptr);
    lilv_state_free(restored);
    const std::vector<float> got = playAll(target, messages, kFrames, 5);
    std::string error;
    const std::vector<float> expected =
        renderDirect(*bankFromFile(kDenseSong, error), kShowRate, messages, kFrames);
    EXPECT_TRUE(sameBits(got, expected));
    // It must also differ from the show's bank, so a restore that did nothing would fail.
    EXPECT_FALSE(sameBits(got, renderDirect(*showBank(), kShowRate, messages, kFrames)));
}

}  // namespace
}  // namespace instrument
