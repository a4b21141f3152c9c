// A small LV2 host on lilv for the instrument's tests and benchmark: URID
// map, log and a worker run between blocks, the bundle from the build tree
// (LV2_PATH, as a user sets it), MIDI messages with their frames played in
// blocks, and a song's own event stream tapped from the song player.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "music/SongPlayer.h"
#include "music/WavExport.h"
#include "tools/lv2/TarskUris.h"

namespace instrument::test {

// Set while a plugin's run is on, for the tests' allocation and lock counters.
inline std::atomic<bool> gInRun{false};

constexpr uint32_t kShowRate = 44100;
constexpr uint32_t kMaxBlock = 4096;

// One MIDI message at a frame of the song.
struct TimedMessage {
    uint64_t frame = 0;
    uint8_t bytes[3] = {};
    uint32_t size = 0;
};

// A song's event stream as the player sends it, split into MIDI messages
// (its blocks use running status) with their exact frames.
struct SongEvents {
    std::vector<TimedMessage> messages;
    uint64_t frames = 0;  // the export's length: the song plus its tail
};

struct TapContext {
    const music::SongPlayer* player;
    std::vector<TimedMessage>* messages;
};

inline void tapBlock(void* context, const uint8_t* block, uint32_t size) {
    auto& tap = *static_cast<TapContext*>(context);
    uint8_t status = 0;
    for (uint32_t i = 0; i < size && block[i] != 0xFD;) {
        if ((block[i] & 0x80) != 0) status = block[i++];
        const uint8_t kind = status & 0xF0;
        const uint32_t data = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
        TimedMessage m;
        m.frame = tap.player->renderedFrames();
        m.bytes[0] = status;
        for (uint32_t k = 0; k < data; ++k) m.bytes[1 + k] = block[i + k];
        m.size = 1 + data;
        tap.messages->push_back(m);
        i += data;
    }
}

// The song's events at the rate, from its start to its last tick plus the
// export's tail, or to maxFrames when that comes first; none when the image
// does not parse.
inline SongEvents tapSong(std::span<const uint8_t> image, uint32_t rate,
                          uint64_t maxFrames = UINT64_MAX) {
    SongEvents e;
    auto player = std::make_unique<music::SongPlayer>();
    if (!player->open(image, rate)) return e;
    e.frames = std::min(maxFrames, music::songLengthFrames(player->layout(), rate) +
                                       static_cast<uint64_t>(music::kExportTailSeconds * rate));
    TapContext context{player.get(), &e.messages};
    player->setEventTap(tapBlock, &context);
    player->play(0);
    std::vector<float> buffer(2 * kMaxBlock);
    for (uint64_t done = 0; done < e.frames;) {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(kMaxBlock, e.frames - done));
        player->render(buffer.data(), n);
        done += n;
    }
    std::erase_if(e.messages, [&](const TimedMessage& m) { return m.frame >= e.frames; });
    return e;
}

// ---------------------------------------------------------------- the host

class Host {
  public:
    Host() {
        map_ = {this, &Host::map};
        unmap_ = {this, &Host::unmap};
        log_ = {this, &Host::printf, &Host::vprintf};
        schedule_ = {this, &Host::scheduleWork};
        features_[0] = {LV2_URID__map, &map_};
        features_[1] = {LV2_URID__unmap, &unmap_};
        features_[2] = {LV2_LOG__log, &log_};
        features_[3] = {LV2_WORKER__schedule, &schedule_};
        featureList_ = {&features_[0], &features_[1], &features_[2], &features_[3], nullptr};
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const LV2_Feature* const* features() const { return featureList_.data(); }
    LV2_URID_Map* uridMap() { return &map_; }
    LV2_URID_Unmap* uridUnmap() { return &unmap_; }
    LV2_URID urid(const char* uri) { return map(this, uri); }
    const std::vector<std::string>& errors() const { return errors_; }

    // Work the plugin scheduled during run, done as a worker thread would,
    // then the responses handed back as between two runs.
    void doWork(LilvInstance* instance) {
        const auto* worker = static_cast<const LV2_Worker_Interface*>(
            lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
        if (worker == nullptr) return;
        while (pending_ > 0) {
            std::vector<std::vector<uint8_t>> jobs(queue_.begin(), queue_.begin() + pending_);
            pending_ = 0;
            std::vector<std::vector<uint8_t>> responses;
            for (const auto& job : jobs) {
                worker->work(
                    lilv_instance_get_handle(instance),
                    [](LV2_Worker_Respond_Handle h, uint32_t size, const void* data) {
                        auto* out = static_cast<std::vector<std::vector<uint8_t>>*>(h);
                        const auto* bytes = static_cast<const uint8_t*>(data);
                        out->emplace_back(bytes, bytes + size);
                        return LV2_WORKER_SUCCESS;
                    },
                    &responses, static_cast<uint32_t>(job.size()), job.data());
            }
            for (const auto& r : responses) {
                worker->work_response(lilv_instance_get_handle(instance),
                                      static_cast<uint32_t>(r.size()), r.data());
            }
        }
    }

  private:
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri) {
        auto& uris = static_cast<Host*>(handle)->uris_;
        for (size_t i = 0; i < uris.size(); ++i) {
            if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
        }
        uris.emplace_back(uri);
        return static_cast<LV2_URID>(uris.size());
    }
    static const char* unmap(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
        auto& uris = static_cast<Host*>(handle)->uris_;
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }
    static int vprintf(LV2_Log_Handle handle, LV2_URID, const char* format, va_list args) {
        char line[512];
        const int n = std::vsnprintf(line, sizeof(line), format, args);
        static_cast<Host*>(handle)->errors_.emplace_back(line);
        return n;
    }
    static int printf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
        va_list args;
        va_start(args, format);
        const int n = vprintf(handle, type, format, args);
        va_end(args);
        return n;
    }
    // Called in run: copies into preallocated slots, no allocation.
    static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                          const void* data) {
        Host& host = *static_cast<Host*>(handle);
        if (host.pending_ == host.queue_.size() || size > kWorkSlot) return LV2_WORKER_ERR_NO_SPACE;
        std::vector<uint8_t>& slot = host.queue_[host.pending_++];
        slot.resize(size);
        std::memcpy(slot.data(), data, size);
        return LV2_WORKER_SUCCESS;
    }

    static constexpr size_t kWorkSlot = 8192;
    std::vector<std::string> uris_;
    std::vector<std::string> errors_;
    std::array<std::vector<uint8_t>, 8> queue_ = [] {
        std::array<std::vector<uint8_t>, 8> q;
        for (auto& slot : q) slot.reserve(kWorkSlot);
        return q;
    }();
    size_t pending_ = 0;
    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
    LV2_Log_Log log_{};
    LV2_Worker_Schedule schedule_{};
    std::array<LV2_Feature, 4> features_{};
    std::array<const LV2_Feature*, 5> featureList_{};
};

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

// One running plugin instance with its buffers and an atom input of MIDI.
class Plugin {
  public:
    Plugin(Host& host, double rate) : host_(host), sequence_(kSequenceBytes / 8) {
        instance_ = lilv_plugin_instantiate(tarskPlugin(), rate, host.features());
        left_.resize(kMaxBlock);
        right_.resize(kMaxBlock);
        lilv_instance_connect_port(instance_, 0, sequence_.data());
        lilv_instance_connect_port(instance_, 1, left_.data());
        lilv_instance_connect_port(instance_, 2, right_.data());
        lilv_instance_connect_port(instance_, 3, &gain_);
        lilv_instance_activate(instance_);
        midiEvent_ = host.urid(LV2_MIDI__MidiEvent);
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
        clearSequence();
        if (extra != nullptr) append(0, extra->type, extra + 1, extra->size);
        for (size_t i = 0; i < count; ++i) {
            append(static_cast<int64_t>(messages[i].frame - blockStart), midiEvent_,
                   messages[i].bytes, messages[i].size);
        }
        gInRun = true;
        lilv_instance_run(instance_, frames);
        gInRun = false;
        for (uint32_t i = 0; i < frames; ++i) {
            out.push_back(left_[i]);
            out.push_back(right_[i]);
        }
        host_.doWork(instance_);
    }

  private:
    static constexpr size_t kSequenceBytes = 1 << 17;

    void clearSequence() {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
        seq->atom.type = host_.urid(LV2_ATOM__Sequence);
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->body.unit = 0;
        seq->body.pad = 0;
    }
    void append(int64_t frame, LV2_URID type, const void* body, uint32_t size) {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
        auto* end = reinterpret_cast<uint8_t*>(&seq->body) + lv2_atom_pad_size(seq->atom.size);
        if (static_cast<size_t>(end - reinterpret_cast<uint8_t*>(seq)) + sizeof(LV2_Atom_Event) +
                size + 8 >
            kSequenceBytes) {
            std::abort();  // a block with more events than the test's buffer holds
        }
        auto* event = reinterpret_cast<LV2_Atom_Event*>(end);
        event->time.frames = frame;
        event->body.type = type;
        event->body.size = size;
        std::memcpy(event + 1, body, size);
        seq->atom.size += static_cast<uint32_t>(sizeof(LV2_Atom_Event)) + lv2_atom_pad_size(size);
    }

    Host& host_;
    LilvInstance* instance_ = nullptr;
    std::vector<uint64_t> sequence_;
    std::vector<float> left_;
    std::vector<float> right_;
    float gain_ = 1.0f;
    LV2_URID midiEvent_ = 0;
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

// A patch:Set of the bank parameter to a path, as a host's file chooser sends it.
inline std::vector<uint64_t> bankMessage(Host& host, const std::string& path) {
    std::vector<uint64_t> storage(64 + path.size() / 8);
    auto* object = reinterpret_cast<LV2_Atom_Object*>(storage.data());
    object->atom.type = host.urid(LV2_ATOM__Object);
    object->body.id = 0;
    object->body.otype = host.urid(LV2_PATCH__Set);
    auto* p = reinterpret_cast<uint8_t*>(object + 1);
    auto addProperty = [&](LV2_URID key, LV2_URID type, const void* value, uint32_t size) {
        auto* prop = reinterpret_cast<LV2_Atom_Property_Body*>(p);
        prop->key = key;
        prop->context = 0;
        prop->value.type = type;
        prop->value.size = size;
        std::memcpy(prop + 1, value, size);
        p += sizeof(LV2_Atom_Property_Body) + lv2_atom_pad_size(size);
    };
    const LV2_URID bank = host.urid(kTarskBankUri);
    addProperty(host.urid(LV2_PATCH__property), host.urid(LV2_ATOM__URID), &bank, sizeof(bank));
    addProperty(host.urid(LV2_PATCH__value), host.urid(LV2_ATOM__Path), path.c_str(),
                static_cast<uint32_t>(path.size() + 1));
    object->atom.size =
        static_cast<uint32_t>(p - reinterpret_cast<uint8_t*>(object) - sizeof(LV2_Atom));
    return storage;
}

}  // namespace instrument::test
