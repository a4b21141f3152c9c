// The features a host gives the instrument, without any host library: URID
// map and unmap, log (kept as lines), options (the maximum block length) and
// a worker whose jobs are done between blocks. Shared by the lilv host of the
// tests and by the host that loads the plugin library itself.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace instrument::test {

class Host {
  public:
    Host() {
        // Each struct's handle is the Host itself, so the static callbacks below cast it back to
        // reach this object's tables and queue.
        map_ = {this, &Host::map};
        unmap_ = {this, &Host::unmap};
        log_ = {this, &Host::printf, &Host::vprintf};
        schedule_ = {this, &Host::scheduleWork};
        // Slots 0 to 3 are always filled; slot 4 stays free for the options feature that
        // passMaxBlockLength adds.
        features_[0] = {LV2_URID__map, &map_};
        features_[1] = {LV2_URID__unmap, &unmap_};
        features_[2] = {LV2_LOG__log, &log_};
        features_[3] = {LV2_WORKER__schedule, &schedule_};
        // The list is null-terminated: slot 4 is null until options are passed, and slot 5 always
        // stays null, so the list still ends correctly once slot 4 is filled.
        featureList_ = {&features_[0], &features_[1], &features_[2],
                        &features_[3], nullptr,       nullptr};
    }
    // The feature structs and their handles point into this object, so a copy would hand plugins
    // pointers back to the original.
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Passes bufsz:maxBlockLength as an option to the plugins instantiated from now on.
    void passMaxBlockLength(int32_t frames) {
        // Kept in the Host because the option's value points at maxBlock_, which must stay valid
        // while any plugin may read it.
        maxBlock_ = frames;
        options_[0] = {
            LV2_OPTIONS_INSTANCE, 0,         urid(LV2_BUF_SIZE__maxBlockLength), sizeof(maxBlock_),
            urid(LV2_ATOM__Int),  &maxBlock_};
        // The all-zero entry ends the options array.
        options_[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        features_[4] = {LV2_OPTIONS__options, options_.data()};
        // Only features() lists read after this call contain the options, so it must come before
        // the instantiation that should see them. Calling it again rewrites the same slots.
        featureList_[4] = &features_[4];
    }

    const LV2_Feature* const* features() const { return featureList_.data(); }
    LV2_URID_Map* uridMap() { return &map_; }
    LV2_URID_Unmap* uridUnmap() { return &unmap_; }
    // Goes through the same table as the plugin's map feature, so a URID the test computes equals
    // the one the plugin sees for that URI.
    LV2_URID urid(const char* uri) { return map(this, uri); }
    const std::vector<std::string>& errors() const { return errors_; }

    // Work the plugin scheduled during run, done as a worker thread would,
    // then the responses handed back as between two runs.
    void doWork(const LV2_Worker_Interface* worker, LV2_Handle instance) {
        // Without a worker interface the queued jobs stay pending.
        if (worker == nullptr) return;
        while (pending_ > 0) {
            // The jobs are copied out and pending_ is reset before any work runs, so a job
            // scheduled during work or work_response takes a freed slot and is handled by a
            // further pass of the loop.
            std::vector<std::vector<uint8_t>> jobs(queue_.begin(), queue_.begin() + pending_);
            pending_ = 0;
            std::vector<std::vector<uint8_t>> responses;
            for (const auto& job : jobs) {
                worker->work(
                    instance,
                    [](LV2_Worker_Respond_Handle h, uint32_t size, const void* data) {
                        auto* out = static_cast<std::vector<std::vector<uint8_t>>*>(h);
                        const auto* bytes = static_cast<const uint8_t*>(data);
                        out->emplace_back(bytes, bytes + size);
                        return LV2_WORKER_SUCCESS;
                    },
                    &responses, static_cast<uint32_t>(job.size()), job.data());
            }
            // Responses are delivered only after every job of this pass has worked, in the order
            // they were given.
            for (const auto& r : responses) {
                worker->work_response(instance, static_cast<uint32_t>(r.size()), r.data());
            }
        }
    }

  private:
    // A linear search of the table; a URI's URID is its index plus one, so 0 is never handed out.
    // Example: the first URI mapped gets 1, a second distinct one gets 2, and mapping the first
    // again returns 1.
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri) {
        auto& uris = static_cast<Host*>(handle)->uris_;
        for (size_t i = 0; i < uris.size(); ++i) {
            // Compares the stored string's contents with the C string, not pointers.
            if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
        }
        uris.emplace_back(uri);
        return static_cast<LV2_URID>(uris.size());
    }
    static const char* unmap(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
        auto& uris = static_cast<Host*>(handle)->uris_;
        // URID 0 and any URID never handed out give nullptr.
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }
    // Every message becomes one entry in errors_, whatever its type URID. A line is cut to 511
    // characters, while the returned count is the full length vsnprintf reports.
    static int vprintf(LV2_Log_Handle handle, LV2_URID, const char* format, va_list args) {
        char line[512];
        const int n = std::vsnprintf(line, sizeof(line), format, args);
        static_cast<Host*>(handle)->errors_.emplace_back(line);
        return n;
    }
    // The variadic form only packs its arguments and forwards them to vprintf.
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
        // Refused when all eight slots are pending or the job is bigger than a slot; nothing is
        // queued then.
        if (host.pending_ == host.queue_.size() || size > kWorkSlot) return LV2_WORKER_ERR_NO_SPACE;
        std::vector<uint8_t>& slot = host.queue_[host.pending_++];
        // size is at most kWorkSlot, which every slot reserved at construction, so this resize
        // stays within capacity.
        slot.resize(size);
        std::memcpy(slot.data(), data, size);
        return LV2_WORKER_SUCCESS;
    }

    static constexpr size_t kWorkSlot = 8192;
    std::vector<std::string> uris_;
    std::vector<std::string> errors_;
    // Reserving every slot up front is what keeps scheduleWork from allocating during run.
    std::array<std::vector<uint8_t>, 8> queue_ = [] {
        std::array<std::vector<uint8_t>, 8> q;
        for (auto& slot : q) slot.reserve(kWorkSlot);
        return q;
    }();
    // Slots 0 to pending_ - 1 hold the jobs not yet worked.
    size_t pending_ = 0;
    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
    LV2_Log_Log log_{};
    LV2_Worker_Schedule schedule_{};
    int32_t maxBlock_ = 0;
    std::array<LV2_Options_Option, 2> options_{};
    std::array<LV2_Feature, 5> features_{};
    std::array<const LV2_Feature*, 6> featureList_{};
};

// The atom sequence a host fills for the control port before each block.
class EventSequence {
  public:
    // Storage as 64-bit words gives the 8-byte alignment atoms need: 1 << 17 bytes is 16384 words.
    // The buffer is never resized, so data() stays valid for connect_port.
    explicit EventSequence(Host& host)
        : words_(kBytes / 8), sequenceType_(host.urid(LV2_ATOM__Sequence)) {}

    void* data() { return words_.data(); }

    // An empty sequence's atom size is its body header alone (unit and pad). It must run before
    // the first append of each block, since append works from atom.size.
    void clear() {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(words_.data());
        seq->atom.type = sequenceType_;
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->body.unit = 0;
        seq->body.pad = 0;
    }

    // Events go where the padded contents end. Example: after clear, atom.size is 8; appending a
    // 3-byte MIDI message writes a 16-byte event header and the 3 bytes, then adds 16 + 8 (3
    // padded) for an atom.size of 32.
    void append(int64_t frame, LV2_URID type, const void* body, uint32_t size) {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(words_.data());
        auto* end = reinterpret_cast<uint8_t*>(&seq->body) + lv2_atom_pad_size(seq->atom.size);
        // The 8 extra bytes cover the padding that rounds the body up to the next 8-byte boundary.
        if (static_cast<size_t>(end - reinterpret_cast<uint8_t*>(seq)) + sizeof(LV2_Atom_Event) +
                size + 8 >
            kBytes) {
            std::abort();  // a block with more events than the buffer holds
        }
        auto* event = reinterpret_cast<LV2_Atom_Event*>(end);
        event->time.frames = frame;
        event->body.type = type;
        event->body.size = size;
        // The event's body starts right after its header.
        std::memcpy(event + 1, body, size);
        // atom.size counts the padded body, so the next event starts aligned.
        seq->atom.size += static_cast<uint32_t>(sizeof(LV2_Atom_Event)) + lv2_atom_pad_size(size);
    }

  private:
    static constexpr size_t kBytes = 1 << 17;
    std::vector<uint64_t> words_;
    LV2_URID sequenceType_;
};

}  // namespace instrument::test
