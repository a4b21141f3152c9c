// The LV2 face of the instrument: ports, MIDI and patch messages from the
// atom input, the bank file loaded by the host's worker and swapped in at a
// block boundary, and the bank's bytes saved and restored as state.
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "tools/lv2/HostPosition.h"
#include "tools/lv2/Instrument.h"
#include "tools/lv2/InstrumentBank.h"
#include "tools/lv2/TarskUris.h"
#include "tools/lv2/Transport.h"

namespace instrument {
namespace {

enum Port : uint32_t { kControlPort = 0, kLeftPort = 1, kRightPort = 2, kGainPort = 3 };

// A block is rendered in chunks of at most this many frames, each scaled by
// the gain while it is still in the cache. The engine itself takes any length.
constexpr uint32_t kLongestChunk = 1024;

struct Uris {
    LV2_URID atomObject;
    LV2_URID atomBlank;
    LV2_URID atomUrid;
    LV2_URID atomPath;
    LV2_URID atomChunk;
    LV2_URID atomString;
    LV2_URID midiEvent;
    LV2_URID patchSet;
    LV2_URID patchProperty;
    LV2_URID patchValue;
    LV2_URID bank;
};

// Messages to the worker; the host copies them.
enum class WorkKind : uint32_t { Load, Free };
struct FreeWork {
    WorkKind kind;
    InstrumentBank* bank;
};

struct Plugin {
    Instrument instrument;
    std::unique_ptr<InstrumentBank> bank;
    InstrumentBank* pending = nullptr;  // loaded by the worker, played from the next block
    Uris uris{};
    LV2_Worker_Schedule* schedule = nullptr;
    LV2_Log_Logger logger{};
    const LV2_Atom_Sequence* control = nullptr;
    float* left = nullptr;
    float* right = nullptr;
    const float* gain = nullptr;
    uint32_t chunk = kLongestChunk;
    Transport transport;
    PositionUris positionUris;
};

// The host's bufsz:maxBlockLength, when it passes one as an integer; 0 otherwise.
uint32_t maxBlockLength(const LV2_Options_Option* options, LV2_URID_Map* map) {
    if (options == nullptr) return 0;
    const LV2_URID key = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID intType = map->map(map->handle, LV2_ATOM__Int);
    for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o) {
        if (o->key == key && o->type == intType && o->size == sizeof(int32_t) &&
            o->value != nullptr) {
            const int32_t value = *static_cast<const int32_t*>(o->value);
            return value > 0 ? static_cast<uint32_t>(value) : 0;
        }
    }
    return 0;
}

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*,
                       const LV2_Feature* const* features) {
    LV2_URID_Map* map = nullptr;
    LV2_Worker_Schedule* schedule = nullptr;
    LV2_Log_Log* log = nullptr;
    const LV2_Options_Option* options = nullptr;
    for (int i = 0; features[i] != nullptr; ++i) {
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) {
            map = static_cast<LV2_URID_Map*>(features[i]->data);
        } else if (std::strcmp(features[i]->URI, LV2_WORKER__schedule) == 0) {
            schedule = static_cast<LV2_Worker_Schedule*>(features[i]->data);
        } else if (std::strcmp(features[i]->URI, LV2_LOG__log) == 0) {
            log = static_cast<LV2_Log_Log*>(features[i]->data);
        } else if (std::strcmp(features[i]->URI, LV2_OPTIONS__options) == 0) {
            options = static_cast<const LV2_Options_Option*>(features[i]->data);
        }
    }
    if (map == nullptr || schedule == nullptr || sampleRate < 1.0) return nullptr;
    auto plugin = std::unique_ptr<Plugin>(new (std::nothrow) Plugin);
    if (!plugin) return nullptr;
    lv2_log_logger_init(&plugin->logger, map, log);
    plugin->schedule = schedule;
    // A host whose blocks are shorter gets chunks no longer than its blocks;
    // a block longer than it declared is still split, never refused.
    const uint32_t hostMax = maxBlockLength(options, map);
    if (hostMax > 0) plugin->chunk = std::min(hostMax, kLongestChunk);
    Uris& u = plugin->uris;
    u.atomObject = map->map(map->handle, LV2_ATOM__Object);
    u.atomBlank = map->map(map->handle, LV2_ATOM__Blank);
    u.atomUrid = map->map(map->handle, LV2_ATOM__URID);
    u.atomPath = map->map(map->handle, LV2_ATOM__Path);
    u.atomChunk = map->map(map->handle, LV2_ATOM__Chunk);
    u.atomString = map->map(map->handle, LV2_ATOM__String);
    u.midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
    u.patchSet = map->map(map->handle, LV2_PATCH__Set);
    u.patchProperty = map->map(map->handle, LV2_PATCH__property);
    u.patchValue = map->map(map->handle, LV2_PATCH__value);
    u.bank = map->map(map->handle, kTarskBankUri);
    plugin->positionUris.map(map);
    plugin->bank = showBank();
    if (!plugin->bank) return nullptr;
    plugin->instrument.start(static_cast<int32_t>(sampleRate + 0.5), *plugin->bank);
    return plugin.release();
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    Plugin& p = *static_cast<Plugin*>(handle);
    switch (port) {
        case kControlPort:
            p.control = static_cast<const LV2_Atom_Sequence*>(data);
            break;
        case kLeftPort:
            p.left = static_cast<float*>(data);
            break;
        case kRightPort:
            p.right = static_cast<float*>(data);
            break;
        case kGainPort:
            p.gain = static_cast<const float*>(data);
            break;
        default:
            break;
    }
}

// The new bank from the worker goes in; the old one goes to the worker to be freed.
void swapPendingBank(Plugin& p) {
    if (p.pending == nullptr) return;
    const FreeWork work{WorkKind::Free, p.bank.release()};
    p.bank.reset(p.pending);
    p.pending = nullptr;
    p.instrument.setBank(*p.bank);
    p.schedule->schedule_work(p.schedule->handle, sizeof(work), &work);
}

// A patch:Set of the bank to a path: the worker loads it.
void handleObject(Plugin& p, const LV2_Atom_Object* object) {
    if (object->body.otype != p.uris.patchSet) return;
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get(object, p.uris.patchProperty, &property, p.uris.patchValue, &value, 0);
    if (property == nullptr || property->type != p.uris.atomUrid ||
        reinterpret_cast<const LV2_Atom_URID*>(property)->body != p.uris.bank) {
        return;
    }
    if (value == nullptr || value->type != p.uris.atomPath || value->size == 0) return;
    // Work message: the kind, then the path with its terminating zero.
    constexpr uint32_t kMaxWork = 4096;
    uint8_t work[kMaxWork];
    const uint32_t pathSize = std::min<uint32_t>(value->size, kMaxWork - sizeof(WorkKind) - 1);
    const WorkKind kind = WorkKind::Load;
    std::memcpy(work, &kind, sizeof(kind));
    std::memcpy(work + sizeof(kind), LV2_ATOM_BODY_CONST(value), pathSize);
    work[sizeof(kind) + pathSize] = 0;
    p.schedule->schedule_work(p.schedule->handle, sizeof(kind) + pathSize + 1, work);
}

// The host's transport moved: a start at the song's beginning in silence
// restarts the engine, a stop or a jump releases the held notes.
void followTransport(Plugin& p, const HostPosition& position) {
    const TransportAction action =
        p.transport.report(position.frame, position.speed, p.instrument.silent());
    if (action == TransportAction::Restart) p.instrument.restart();
    if (action == TransportAction::Release) p.instrument.releaseAll();
}

void run(LV2_Handle handle, uint32_t frames) {
    Plugin& p = *static_cast<Plugin*>(handle);
    swapPendingBank(p);
    const float gain = p.gain != nullptr ? *p.gain : 1.0f;
    uint32_t done = 0;
    auto renderTo = [&](uint32_t end) {
        while (done < end) {
            const uint32_t n = std::min(end - done, p.chunk);
            p.instrument.render(p.left + done, p.right + done, static_cast<int32_t>(n), gain);
            p.transport.advance(n);
            done += n;
        }
    };
    if (p.control != nullptr) {
        LV2_ATOM_SEQUENCE_FOREACH(p.control, event) {
            // Events act from the engine's next control step; rendering up
            // to each one keeps their order against the steps. The MIDI of
            // one frame goes in channel by channel.
            const auto at =
                static_cast<uint32_t>(std::clamp<int64_t>(event->time.frames, 0, frames));
            if (at > done) {
                p.instrument.flush();
                renderTo(at);
            }
            if (event->body.type == p.uris.midiEvent) {
                p.instrument.queue(static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&event->body)),
                                   event->body.size);
            } else if (event->body.type == p.uris.atomObject ||
                       event->body.type == p.uris.atomBlank) {
                p.instrument.flush();
                const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
                HostPosition position;
                if (readPosition(object, p.positionUris, position)) {
                    followTransport(p, position);
                } else {
                    handleObject(p, object);
                }
            }
        }
    }
    p.instrument.flush();
    renderTo(frames);
}

void cleanup(LV2_Handle handle) {
    Plugin* p = static_cast<Plugin*>(handle);
    delete p->pending;
    delete p;
}

// ---------------------------------------------------------------- worker

LV2_Worker_Status work(LV2_Handle handle, LV2_Worker_Respond_Function respond,
                       LV2_Worker_Respond_Handle respondHandle, uint32_t size, const void* data) {
    Plugin& p = *static_cast<Plugin*>(handle);
    WorkKind kind;
    if (size < sizeof(kind)) return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&kind, data, sizeof(kind));
    if (kind == WorkKind::Free) {
        FreeWork message;
        if (size != sizeof(message)) return LV2_WORKER_ERR_UNKNOWN;
        std::memcpy(&message, data, sizeof(message));
        delete message.bank;
        return LV2_WORKER_SUCCESS;
    }
    const std::string path(static_cast<const char*>(data) + sizeof(kind));
    std::string error;
    std::unique_ptr<InstrumentBank> bank = bankFromFile(path, error);
    if (!bank) {
        lv2_log_error(&p.logger, "tarsk: %s; the old bank keeps playing\n", error.c_str());
        return LV2_WORKER_SUCCESS;
    }
    InstrumentBank* loaded = bank.release();
    if (respond(respondHandle, sizeof(loaded), &loaded) != LV2_WORKER_SUCCESS) delete loaded;
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status workResponse(LV2_Handle handle, uint32_t size, const void* data) {
    Plugin& p = *static_cast<Plugin*>(handle);
    InstrumentBank* loaded = nullptr;
    if (size != sizeof(loaded)) return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&loaded, data, sizeof(loaded));
    if (p.pending != nullptr) {
        // Two loads in one block: the later wins, the earlier is freed by the worker.
        const FreeWork work{WorkKind::Free, p.pending};
        p.schedule->schedule_work(p.schedule->handle, sizeof(work), &work);
    }
    p.pending = loaded;
    return LV2_WORKER_SUCCESS;
}

// ---------------------------------------------------------------- state

LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store,
                           LV2_State_Handle stateHandle, uint32_t, const LV2_Feature* const*) {
    Plugin& p = *static_cast<Plugin*>(handle);
    const InstrumentBank& bank = p.pending != nullptr ? *p.pending : *p.bank;
    // A bank from song source is kept as that source (with its terminating
    // zero, as an atom:String holds it), an image as its bytes.
    if (!bank.source.empty()) {
        return store(stateHandle, p.uris.bank, bank.source.c_str(), bank.source.size() + 1,
                     p.uris.atomString, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }
    return store(stateHandle, p.uris.bank, bank.image.data(), bank.image.size(), p.uris.atomChunk,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                              LV2_State_Handle stateHandle, uint32_t, const LV2_Feature* const*) {
    Plugin& p = *static_cast<Plugin*>(handle);
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    const void* bytes = retrieve(stateHandle, p.uris.bank, &size, &type, &flags);
    if (bytes == nullptr) return LV2_STATE_SUCCESS;  // nothing saved: keep the bank
    if (type != p.uris.atomChunk && type != p.uris.atomString) return LV2_STATE_ERR_BAD_TYPE;
    std::string error;
    std::unique_ptr<InstrumentBank> bank;
    if (type == p.uris.atomString) {
        // Song source, compiled and checked as a bank file is.
        const auto* text = static_cast<const uint8_t*>(bytes);
        const size_t length = size > 0 && text[size - 1] == 0 ? size - 1 : size;
        bank = bankFromSongBytes({text, text + length}, "saved bank", error);
    } else {
        bank = bankFromImage({static_cast<const uint8_t*>(bytes), size}, error);
        if (!bank) error = "saved bank is " + error;
    }
    if (!bank) {
        lv2_log_error(&p.logger, "tarsk: %s; the old bank keeps playing\n", error.c_str());
        return LV2_STATE_ERR_UNKNOWN;
    }
    // Restore never runs beside run: the swap can happen here.
    delete p.pending;
    p.pending = nullptr;
    p.bank = std::move(bank);
    p.instrument.setBank(*p.bank);
    return LV2_STATE_SUCCESS;
}

const void* extensionData(const char* uri) {
    static const LV2_Worker_Interface worker = {work, workResponse, nullptr};
    static const LV2_State_Interface state = {saveState, restoreState};
    if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &worker;
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &state;
    return nullptr;
}

const LV2_Descriptor kDescriptor = {kTarskUri, instantiate, connectPort, nullptr,
                                    run,       nullptr,     cleanup,     extensionData};

}  // namespace
}  // namespace instrument

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &instrument::kDescriptor : nullptr;
}
