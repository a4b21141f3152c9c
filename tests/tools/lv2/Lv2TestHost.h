// A small LV2 host on lilv for the instrument's tests and benchmark: URID
// map, log, options and a worker run between blocks, the bundle from the
// build tree (LV2_PATH, as a user sets it), MIDI messages with their frames
// played in blocks.
#pragma once

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "song/MidiFile.h"
#include "synth/SynthEngine.h"
#include "tests/tools/lv2/Lv2Features.h"
#include "tests/tools/lv2/SongEvents.h"
#include "tools/lv2/InstrumentBank.h"
#include "tools/lv2/TarskUris.h"

namespace instrument::test {

// Set while a plugin's run is on, for the tests' allocation and lock counters.
inline std::atomic<bool> gInRun{false};
// Allocations and mutex locks counted while gInRun is set (by the test program's hooks).
inline std::atomic<int> gAllocations{0};
inline std::atomic<int> gLocks{0};
// Engine-sized clears (an engine started in place) counted while gInRun is set.
inline std::atomic<int> gEngineClears{0};

constexpr uint32_t kMaxBlock = 4096;

struct WorldDeleter {
    void operator()(LilvWorld* w) const { lilv_world_free(w); }
};

// The lilv world with the build tree's bundle on LV2_PATH, as a user sets it.
inline LilvWorld* world() {
    static std::unique_ptr<LilvWorld, WorldDeleter> w = [] {
        setenv("LV2_PATH", (std::string(TARSK_LV2_BUNDLE_DIR) + ":/usr/lib/lv2").c_str(), 1);
        std::unique_ptr<LilvWorld, WorldDeleter> made(lilv_world_new());
        lilv_world_load_all(made.get());
        return made;
    }();
    return w.get();
}

inline const LilvPlugin* tarskPlugin() {
    LilvNode* uri = lilv_new_uri(world(), kTarskUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world()), uri);
    lilv_node_free(uri);
    return plugin;
}

// One atom event of any type (MIDI, a position, a patch message) at a frame.
struct TimedAtom {
    uint64_t frame = 0;
    LV2_URID type = 0;
    std::vector<uint8_t> body;
};

// One running plugin instance with its buffers and an atom input of MIDI.
class Plugin {
  public:
    Plugin(Host& host, double rate) : host_(host), sequence_(host) {
        instance_ = lilv_plugin_instantiate(tarskPlugin(), rate, host.features());
        left_.resize(kMaxBlock);
        right_.resize(kMaxBlock);
        lilv_instance_connect_port(instance_, 0, sequence_.data());
        lilv_instance_connect_port(instance_, 1, left_.data());
        lilv_instance_connect_port(instance_, 2, right_.data());
        lilv_instance_connect_port(instance_, 3, &gain_);
        notify_.resize(kNotifyBytes / sizeof(uint64_t));
        lilv_instance_connect_port(instance_, 4, notify_.data());
        lilv_instance_activate(instance_);
        midiEvent_ = host.urid(LV2_MIDI__MidiEvent);
        worker_ = static_cast<const LV2_Worker_Interface*>(
            lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));
    }
    ~Plugin() {
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    LilvInstance* instance() { return instance_; }

    // Runs one block with the messages (frames relative to the block) and
    // any extra atom (a patch message) at frame 0; the output is interleaved
    // onto out. The host's work is done after the block.
    void run(uint32_t frames, const TimedMessage* messages, size_t count, uint64_t blockStart,
             std::vector<float>& out, const LV2_Atom* extra = nullptr) {
        startBlock(frames);
        if (extra != nullptr) sequence_.append(0, extra->type, extra + 1, extra->size);
        for (size_t i = 0; i < count; ++i) {
            sequence_.append(static_cast<int64_t>(messages[i].frame - blockStart), midiEvent_,
                             messages[i].bytes, messages[i].size);
        }
        finishBlock(frames, out);
    }

    // Runs one block with atom events of any type (frames relative to the
    // song, in order), as run does.
    void runAtoms(uint32_t frames, const TimedAtom* atoms, size_t count, uint64_t blockStart,
                  std::vector<float>& out) {
        startBlock(frames);
        for (size_t i = 0; i < count; ++i) {
            sequence_.append(static_cast<int64_t>(atoms[i].frame - blockStart), atoms[i].type,
                             atoms[i].body.data(), static_cast<uint32_t>(atoms[i].body.size()));
        }
        finishBlock(frames, out);
    }

    // The patch:Set messages of the notify output since the last call: property URI -> value.
    std::vector<std::pair<std::string, int>> takeNotified() {
        std::vector<std::pair<std::string, int>> out;
        out.swap(notified_);
        return out;
    }

    // How long the last block's run took (for benchmarks: the host's work after it is not counted).
    std::chrono::duration<double> lastRun() const { return lastRun_; }

    // Whether notify messages are read after each block (a benchmark skips them).
    void keepNotified(bool keep) { keepNotified_ = keep; }

    // Runs silent blocks until the worker's answers are in and nothing is marked any more.
    void settle() {
        std::vector<float> out;
        for (int i = 0; i < 4; ++i) run(64, nullptr, 0, 0, out);
    }

  private:
    // An empty input sequence, and output buffers for a block of frames (a
    // longer block than any before: larger buffers, connected before the run).
    void startBlock(uint32_t frames) {
        if (frames > left_.size()) {
            left_.resize(frames);
            right_.resize(frames);
            lilv_instance_connect_port(instance_, 1, left_.data());
            lilv_instance_connect_port(instance_, 2, right_.data());
        }
        sequence_.clear();
    }

    // The block run, its notify output read, its sound interleaved onto out,
    // and the host's work done.
    void finishBlock(uint32_t frames, std::vector<float>& out) {
        auto* notify = reinterpret_cast<LV2_Atom_Sequence*>(notify_.data());
        notify->atom.type = 0;
        notify->atom.size = kNotifyBytes - sizeof(LV2_Atom);  // the capacity, as hosts say it
        gInRun = true;
        const auto runStart = std::chrono::steady_clock::now();
        lilv_instance_run(instance_, frames);
        lastRun_ = std::chrono::steady_clock::now() - runStart;
        gInRun = false;
        if (keepNotified_) readNotify();
        for (uint32_t i = 0; i < frames; ++i) {
            out.push_back(left_[i]);
            out.push_back(right_[i]);
        }
        host_.doWork(worker_, lilv_instance_get_handle(instance_));
    }

    void readNotify() {
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(notify_.data());
        if (seq->atom.type == 0) return;
        const LV2_URID set = host_.urid(LV2_PATCH__Set);
        const LV2_URID property = host_.urid(LV2_PATCH__property);
        const LV2_URID value = host_.urid(LV2_PATCH__value);
        const LV2_URID intType = host_.urid(LV2_ATOM__Int);
        LV2_ATOM_SEQUENCE_FOREACH(seq, event) {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (object->body.otype != set) continue;
            const LV2_Atom* p = nullptr;
            const LV2_Atom* v = nullptr;
            lv2_atom_object_get(object, property, &p, value, &v, 0);
            if (p == nullptr || v == nullptr || v->type != intType) continue;
            const char* uri = host_.uridUnmap()->unmap(
                host_.uridUnmap()->handle, reinterpret_cast<const LV2_Atom_URID*>(p)->body);
            notified_.emplace_back(uri, reinterpret_cast<const LV2_Atom_Int*>(v)->body);
        }
    }

    static constexpr size_t kNotifyBytes = 32768;
    Host& host_;
    std::vector<uint64_t> notify_;
    std::vector<std::pair<std::string, int>> notified_;
    bool keepNotified_ = true;
    std::chrono::duration<double> lastRun_{};
    LilvInstance* instance_ = nullptr;
    EventSequence sequence_;
    std::vector<float> left_;
    std::vector<float> right_;
    float gain_ = 1.0f;
    LV2_URID midiEvent_ = 0;
    const LV2_Worker_Interface* worker_ = nullptr;
};

// Plays messages into the plugin from frame `from` to `to` in blocks of
// nextLength() frames, appending the interleaved output to out.
template <class Lengths>
void playBlocks(Plugin& plugin, const std::vector<TimedMessage>& messages, size_t& next,
                uint64_t from, uint64_t to, Lengths&& nextLength, std::vector<float>& out) {
    for (uint64_t pos = from; pos < to;) {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(nextLength(), to - pos));
        const size_t first = next;
        while (next < messages.size() && messages[next].frame < pos + n) ++next;
        plugin.run(n, messages.data() + first, next - first, pos, out);
        pos += n;
    }
}

// The same in random block lengths of 1..4096 frames.
inline void playRange(Plugin& plugin, const std::vector<TimedMessage>& messages, size_t& next,
                      uint64_t from, uint64_t to, std::mt19937& random, std::vector<float>& out) {
    std::uniform_int_distribution<uint32_t> length(1, kMaxBlock);
    playBlocks(
        plugin, messages, next, from, to, [&] { return length(random); }, out);
}

inline std::vector<float> playAll(Plugin& plugin, const std::vector<TimedMessage>& messages,
                                  uint64_t frames, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<float> out;
    size_t next = 0;
    playRange(plugin, messages, next, 0, frames, random, out);
    return out;
}

// A patch:Set of a property to a value of the given atom type and size.
inline std::vector<uint64_t> patchSetMessage(Host& host, LV2_URID property, LV2_URID valueType,
                                             const void* value, uint32_t size) {
    std::vector<uint64_t> storage(16 + size / 8);
    auto* object = reinterpret_cast<LV2_Atom_Object*>(storage.data());
    object->atom.type = host.urid(LV2_ATOM__Object);
    object->body.id = 0;
    object->body.otype = host.urid(LV2_PATCH__Set);
    auto* p = reinterpret_cast<uint8_t*>(object + 1);
    auto addProperty = [&](LV2_URID key, LV2_URID type, const void* body, uint32_t bodySize) {
        auto* prop = reinterpret_cast<LV2_Atom_Property_Body*>(p);
        prop->key = key;
        prop->context = 0;
        prop->value.type = type;
        prop->value.size = bodySize;
        std::memcpy(prop + 1, body, bodySize);
        p += sizeof(LV2_Atom_Property_Body) + lv2_atom_pad_size(bodySize);
    };
    addProperty(host.urid(LV2_PATCH__property), host.urid(LV2_ATOM__URID), &property,
                sizeof(property));
    addProperty(host.urid(LV2_PATCH__value), valueType, value, size);
    object->atom.size =
        static_cast<uint32_t>(p - reinterpret_cast<uint8_t*>(object) - sizeof(LV2_Atom));
    return storage;
}

// A patch:Set of the bank parameter to a path, as a host's file chooser sends it.
inline std::vector<uint64_t> bankMessage(Host& host, const std::string& path) {
    return patchSetMessage(host, host.urid(kTarskBankUri), host.urid(LV2_ATOM__Path), path.c_str(),
                           static_cast<uint32_t>(path.size() + 1));
}

// A patch:Set of a tarsk parameter ("filter1.cutoff") to a number of the atom type.
template <class Number>
std::vector<uint64_t> setMessage(Host& host, const std::string& name, const char* type,
                                 Number value) {
    const LV2_URID property = host.urid((std::string(kTarskUri) + "#" + name).c_str());
    return patchSetMessage(host, property, host.urid(type), &value, sizeof(value));
}

inline std::vector<uint64_t> setMessage(Host& host, const std::string& name, int32_t value) {
    return setMessage(host, name, LV2_ATOM__Int, value);
}

// A patch:Get of one parameter, or of all with an empty name.
inline std::vector<uint64_t> getMessage(Host& host, const std::string& name) {
    std::vector<uint64_t> storage(8);
    auto* object = reinterpret_cast<LV2_Atom_Object*>(storage.data());
    object->atom.type = host.urid(LV2_ATOM__Object);
    object->body.id = 0;
    object->body.otype = host.urid(LV2_PATCH__Get);
    object->atom.size = sizeof(LV2_Atom_Object_Body);
    if (!name.empty()) {
        auto* prop = reinterpret_cast<LV2_Atom_Property_Body*>(object + 1);
        prop->key = host.urid(LV2_PATCH__property);
        prop->context = 0;
        prop->value.type = host.urid(LV2_ATOM__URID);
        prop->value.size = sizeof(LV2_URID);
        *reinterpret_cast<LV2_URID*>(prop + 1) =
            host.urid((std::string(kTarskUri) + "#" + name).c_str());
        object->atom.size += sizeof(LV2_Atom_Property_Body) + 8;
    }
    return storage;
}

// A session's state text for an instance that loaded the bank file.
inline std::string savedStateWithBank(Host& host, const std::string& path) {
    Plugin source(host, kShowRate);
    std::vector<float> out;
    source.run(1, nullptr, 0, 0, out,
               reinterpret_cast<const LV2_Atom*>(bankMessage(host, path).data()));
    source.run(1, nullptr, 0, 0, out);  // the swap
    LilvState* state = lilv_state_new_from_instance(
        tarskPlugin(), source.instance(), host.uridMap(), nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    EXPECT_NE(state, nullptr);
    if (state == nullptr) return {};
    char* text = lilv_state_to_string(world(), host.uridMap(), host.uridUnmap(), state,
                                      "urn:tarsk:test-state", nullptr);
    std::string saved = text;
    lilv_free(text);
    lilv_state_free(state);
    return saved;
}

// A MIDI file's channel event as a message at a frame.
inline TimedMessage messageAt(uint64_t frame, const song::MidiEvent& e) {
    TimedMessage m;
    m.frame = frame;
    m.bytes[0] = e.status;
    m.bytes[1] = e.data1;
    m.bytes[2] = e.data2;
    m.size = 1 + static_cast<uint32_t>(song::midiDataBytes(e.status));
    return m;
}

// A time:Position object atom: the transport at songFrame, moving at speed.
inline std::vector<uint64_t> positionMessage(Host& host, int64_t songFrame, float speed) {
    std::vector<uint8_t> body(sizeof(LV2_Atom_Object_Body));
    auto add = [&](const char* key, LV2_URID type, const void* value, uint32_t size) {
        LV2_Atom_Property_Body property{host.urid(key), 0, {size, type}};
        const auto* bytes = reinterpret_cast<const uint8_t*>(&property);
        body.insert(body.end(), bytes, bytes + sizeof(property));
        body.insert(body.end(), static_cast<const uint8_t*>(value),
                    static_cast<const uint8_t*>(value) + size);
        body.resize(body.size() + lv2_atom_pad_size(size) - size);
    };
    LV2_Atom_Object_Body head{0, host.urid(LV2_TIME__Position)};
    std::memcpy(body.data(), &head, sizeof(head));
    add(LV2_TIME__frame, host.urid(LV2_ATOM__Long), &songFrame, sizeof(songFrame));
    add(LV2_TIME__speed, host.urid(LV2_ATOM__Float), &speed, sizeof(speed));
    std::vector<uint64_t> storage(1 + (body.size() + 7) / 8);
    auto* atom = reinterpret_cast<LV2_Atom*>(storage.data());
    atom->size = static_cast<uint32_t>(body.size());
    atom->type = host.urid(LV2_ATOM__Object);
    std::memcpy(atom + 1, body.data(), body.size());
    return storage;
}

inline const LV2_Atom* asAtom(const std::vector<uint64_t>& message) {
    return reinterpret_cast<const LV2_Atom*>(message.data());
}

// The messages straight into an engine with the bank, rendered between them:
// what the plugin must give.
inline std::vector<float> renderDirect(const InstrumentBank& bank, int32_t rate,
                                       const std::vector<TimedMessage>& messages, uint64_t frames) {
    auto engine = referenceEngine(bank, rate);
    std::vector<float> out(2 * frames);
    uint64_t done = 0;
    for (const TimedMessage& m : messages) {
        engine->render(out.data() + 2 * done, static_cast<int32_t>(m.frame - done), nullptr, 0);
        done = m.frame;
        playMessage(*engine, m);
    }
    engine->render(out.data() + 2 * done, static_cast<int32_t>(frames - done), nullptr, 0);
    return out;
}

inline bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace instrument::test
