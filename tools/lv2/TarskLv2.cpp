// The LV2 face of the instrument: ports, MIDI and patch messages from the
// atom input, the bank file loaded by the host's worker and swapped in at a
// block boundary, and the bank's bytes saved and restored as state. Every
// patch and global byte is a parameter (Lv2Parameters.h): a patch:Set writes
// the byte in place at its frame, the notify output reports values, and what
// moves bytes (a slot count), saves text or watches the source file is the
// worker's.
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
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
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tools/lv2/BankEdit.h"
#include "tools/lv2/BankSave.h"
#include "tools/lv2/HostPosition.h"
#include "tools/lv2/Instrument.h"
#include "tools/lv2/InstrumentBank.h"
#include "tools/lv2/Lv2Parameters.h"
#include "tools/lv2/TarskUris.h"
#include "tools/lv2/Transport.h"

namespace instrument {
namespace {

enum Port : uint32_t {
    kControlPort = 0,
    kLeftPort = 1,
    kRightPort = 2,
    kGainPort = 3,
    kNotifyPort = 4
};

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
    LV2_URID patchGet;
    LV2_URID patchProperty;
    LV2_URID patchValue;
    LV2_URID bank;
    LV2_URID bankSource;
    LV2_URID save;
    LV2_URID modCount;
    LV2_URID work;  // the type of the worker messages below
};

// Messages to the worker (the host copies them): an atom of the work type
// holding one of these, or a patch:Set object of the bank or save path as
// it came in, so no path is ever cut to fit a buffer.
enum class WorkKind : uint32_t { Free, Resize, SaveBasis, Clamped, Refused, Check, Prepare };
struct WorkMessage {
    LV2_Atom atom;
    WorkKind kind;
    int32_t program = 0;
    int32_t value = 0;   // Resize: the new slot count; Clamped: the parameter; Prepare: the
                         // bank's generation
    double asked = 0.0;  // Clamped: the value the host sent
    InstrumentBank* bank = nullptr;
    synth::SynthEngine* engine = nullptr;
};

// The worker's answers: a bank to play, with a prepared engine when it has
// other programs (everything restarts), or without one when it replaces the
// bank it was made from (basis) and the notes play on; or (no bank) a fresh
// engine for the bank of that generation, for the next start at 0.
struct WorkResponse {
    InstrumentBank* bank = nullptr;
    synth::SynthEngine* engine = nullptr;
    InstrumentBank* basis = nullptr;
    uint32_t generation = 0;
};

// A parameter change made while a slot count change is being built, replayed on the new bank.
struct Edit {
    int32_t parameter;
    int32_t program;
    uint8_t value;
};
constexpr size_t kJournalLength = 1024;
constexpr size_t kPendingLength = 4;
// How often the worker looks whether the bank's source file was saved, in seconds of host time.
constexpr double kWatchSeconds = 0.25;

struct Plugin {
    Instrument instrument;
    std::unique_ptr<InstrumentBank> bank;
    // From the worker, played from the next block in the order they came.
    std::array<WorkResponse, kPendingLength> pending{};
    size_t pendingLength = 0;
    Uris uris{};
    Lv2Parameters parameters;
    LV2_Atom_Forge forge{};
    LV2_Atom_Sequence* notify = nullptr;
    LV2_Atom_Forge_Frame notifyFrame{};  // the forge keeps it on its stack during run
    int32_t program = 0;                 // whose patch the patch parameters show and edit
    bool resizing = false;
    std::array<Edit, kJournalLength> journal{};
    size_t journalLength = 0;
    uint32_t watchFrames = 0;
    uint32_t sampleRate = 0;
    // Banks a restored session replaced: work already scheduled may still
    // name them, so they live as long as the instance.
    std::vector<std::unique_ptr<InstrumentBank>> retired;
    // Touched by the worker only.
    InstrumentBank* saveBasis = nullptr;
    int64_t brokenStamp = 0;
    LV2_Worker_Schedule* schedule = nullptr;
    LV2_Log_Logger logger{};
    const LV2_Atom_Sequence* control = nullptr;
    float* left = nullptr;
    float* right = nullptr;
    const float* gain = nullptr;
    uint32_t chunk = kLongestChunk;
    Transport transport;
    PositionUris positionUris;
    // A start at 0 plays on this engine, made by the worker for the bank as it
    // stood at bankGeneration (every swap and edit counts one up) while the
    // transport stood: run only swaps a pointer.
    std::unique_ptr<synth::SynthEngine> fresh;
    uint32_t bankGeneration = 0;
    bool freshAsked = false;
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
    u.patchGet = map->map(map->handle, LV2_PATCH__Get);
    u.save = map->map(map->handle, kTarskSaveUri);
    u.modCount = map->map(map->handle, "urn:tarsk:synth#mod.count");
    u.work = map->map(map->handle, "urn:tarsk:synth#work");
    u.patchProperty = map->map(map->handle, LV2_PATCH__property);
    u.patchValue = map->map(map->handle, LV2_PATCH__value);
    u.bank = map->map(map->handle, kTarskBankUri);
    u.bankSource = map->map(map->handle, kTarskBankSourceUri);
    plugin->positionUris.map(map);
    plugin->parameters.init(map);
    lv2_atom_forge_init(&plugin->forge, map);
    plugin->bank = showBank();
    if (!plugin->bank) return nullptr;
    plugin->sampleRate = static_cast<uint32_t>(sampleRate + 0.5);
    plugin->instrument.start(static_cast<int32_t>(sampleRate + 0.5), *plugin->bank);
    plugin->fresh = plugin->instrument.prepareEngine(*plugin->bank);
    plugin->parameters.markAll();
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
        case kNotifyPort:
            p.notify = static_cast<LV2_Atom_Sequence*>(data);
            break;
        default:
            break;
    }
}

void scheduleWork(Plugin& p, WorkMessage message) {
    message.atom = {static_cast<uint32_t>(sizeof(WorkMessage) - sizeof(LV2_Atom)), p.uris.work};
    p.schedule->schedule_work(p.schedule->handle, sizeof(message), &message);
}

void freeLater(Plugin& p, InstrumentBank* bank, synth::SynthEngine* engine) {
    if (bank == nullptr && engine == nullptr) return;
    WorkMessage message{};
    message.kind = WorkKind::Free;
    message.bank = bank;
    message.engine = engine;
    scheduleWork(p, message);
}

void applyEdit(Plugin& p, int index, int program, uint8_t value);

// The bank changed: a fresh engine made before no longer starts as the offline render.
void bankChanged(Plugin& p) {
    ++p.bankGeneration;
    freeLater(p, nullptr, p.fresh.release());
}

// While the transport stands, the worker makes the next start's engine.
void askForFresh(Plugin& p) {
    if (p.fresh || p.freshAsked || p.transport.rolling()) return;
    WorkMessage message{};
    message.kind = WorkKind::Prepare;
    message.bank = p.bank.get();
    message.value = static_cast<int32_t>(p.bankGeneration);
    scheduleWork(p, message);
    p.freshAsked = true;
}

// A bank from the worker goes in; what it replaces goes to the worker to be freed.
void swapBank(Plugin& p, const WorkResponse& response) {
    if (response.bank == nullptr) {
        // A fresh engine: kept if made for the bank as it is now.
        p.freshAsked = false;
        if (response.generation == p.bankGeneration && !p.fresh) {
            p.fresh.reset(response.engine);
        } else {
            freeLater(p, nullptr, response.engine);
        }
        return;
    }
    if (response.engine == nullptr && response.basis != p.bank.get()) {
        // Made from a bank that is no longer played.
        freeLater(p, response.bank, nullptr);
        return;
    }
    InstrumentBank* old = p.bank.release();
    p.bank.reset(response.bank);
    synth::SynthEngine* oldEngine = nullptr;
    if (response.engine != nullptr) {
        oldEngine =
            p.instrument.adoptEngine(std::unique_ptr<synth::SynthEngine>(response.engine), *p.bank)
                .release();
    } else {
        p.instrument.updateBank(*p.bank);
    }
    p.parameters.markChanged(*old, *p.bank, p.program);
    freeLater(p, old, oldEngine);
    bankChanged(p);
    if (p.resizing && response.engine == nullptr) {
        // The edits made while the new layout was built, on the new bytes.
        p.resizing = false;
        const size_t length = p.journalLength;
        p.journalLength = 0;
        for (size_t i = 0; i < length; ++i) {
            applyEdit(p, p.journal[i].parameter, p.journal[i].program, p.journal[i].value);
        }
    } else if (response.engine != nullptr) {
        p.resizing = false;
        p.journalLength = 0;
    }
}

void swapPendingBanks(Plugin& p) {
    for (size_t i = 0; i < p.pendingLength; ++i) swapBank(p, p.pending[i]);
    p.pendingLength = 0;
}

void applyEdit(Plugin& p, int index, int program, uint8_t value) {
    const song::Parameter& parameter = p.parameters.parameter(index);
    if (p.resizing) {
        if (p.journalLength < p.journal.size())
            p.journal[p.journalLength++] = {index, program, value};
        if (parameter.offset != synth::kPatchModCount ||
            parameter.block != song::ParameterBlock::Patch) {
            // Bytes that exist now change now as well.
            if (writeParameter(*p.bank, program, parameter, value)) {
                if (parameter.block == song::ParameterBlock::Globals) p.instrument.globalsChanged();
                p.parameters.mark(index);
                bankChanged(p);
            }
        }
        return;
    }
    if (parameter.block == song::ParameterBlock::Patch &&
        parameter.offset == synth::kPatchModCount) {
        const int count = readParameter(*p.bank, program, parameter);
        if (count < 0 || count == value) return;
        // The entries move bytes: the worker builds the bank, the notes play on.
        WorkMessage message{};
        message.kind = WorkKind::Resize;
        message.program = program;
        message.value = value;
        message.bank = p.bank.get();
        scheduleWork(p, message);
        p.resizing = true;
        p.journalLength = 0;
        return;
    }
    if (!writeParameter(*p.bank, program, parameter, value)) return;
    if (parameter.block == song::ParameterBlock::Globals) p.instrument.globalsChanged();
    p.parameters.mark(index);
    bankChanged(p);
}

// A patch:Set or patch:Get from the host.
void handleObject(Plugin& p, const LV2_Atom_Object* object) {
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get(object, p.uris.patchProperty, &property, p.uris.patchValue, &value, 0);
    const bool hasProperty = property != nullptr && property->type == p.uris.atomUrid;
    const LV2_URID key = hasProperty ? reinterpret_cast<const LV2_Atom_URID*>(property)->body : 0;
    if (object->body.otype == p.uris.patchGet) {
        if (!hasProperty) {
            p.parameters.markAll();
        } else {
            p.parameters.mark(p.parameters.find(key));
        }
        return;
    }
    if (object->body.otype != p.uris.patchSet || !hasProperty) return;
    if (key == p.uris.bank || key == p.uris.save) {
        if (value == nullptr || value->type != p.uris.atomPath || value->size == 0) return;
        if (key == p.uris.save) {
            WorkMessage basis{};
            basis.kind = WorkKind::SaveBasis;
            basis.bank = p.bank.get();
            scheduleWork(p, basis);
        }
        // The object as it came: the worker reads the path from it, however long.
        const uint32_t size = static_cast<uint32_t>(sizeof(LV2_Atom)) + object->atom.size;
        if (p.schedule->schedule_work(p.schedule->handle, size, object) != LV2_WORKER_SUCCESS) {
            WorkMessage refused{};
            refused.kind = WorkKind::Refused;
            refused.value = static_cast<int32_t>(value->size);
            scheduleWork(p, refused);
        }
        return;
    }
    const int index = p.parameters.find(key);
    double number = 0.0;
    if (index < 0 || !p.parameters.number(value, number)) return;
    if (index == p.parameters.programIndex()) {
        p.program = static_cast<int32_t>(std::clamp(std::round(number), 0.0, 127.0));
        p.parameters.markAll();
        return;
    }
    const song::Parameter& parameter = p.parameters.parameter(index);
    const double clamped = std::clamp(std::round(number), static_cast<double>(parameter.minimum),
                                      static_cast<double>(parameter.maximum));
    if (clamped != std::round(number) && p.parameters.firstClamp(index)) {
        WorkMessage message{};
        message.kind = WorkKind::Clamped;
        message.value = index;
        message.asked = number;
        scheduleWork(p, message);
    }
    applyEdit(p, index, p.program, static_cast<uint8_t>(clamped));
}

// The host's transport moved: a start at the song's beginning restarts the
// engine (on the fresh one, when the worker has made it), a stop or a jump
// releases the held notes.
void followTransport(Plugin& p, const HostPosition& position) {
    const TransportAction action =
        p.transport.report(position.frame, position.speed, p.instrument.silent());
    if (action == TransportAction::Restart) {
        if (p.fresh) {
            freeLater(p, nullptr, p.instrument.adoptEngine(std::move(p.fresh), *p.bank).release());
        } else {
            p.instrument.restart();
        }
    }
    if (action == TransportAction::Release) p.instrument.releaseAll();
}

void run(LV2_Handle handle, uint32_t frames) {
    Plugin& p = *static_cast<Plugin*>(handle);
    const bool notifying = p.notify != nullptr;
    if (notifying) {
        // The host gives the buffer's capacity as the sequence's size.
        lv2_atom_forge_set_buffer(&p.forge, reinterpret_cast<uint8_t*>(p.notify),
                                  p.notify->atom.size);
        lv2_atom_forge_sequence_head(&p.forge, &p.notifyFrame, 0);
    }
    swapPendingBanks(p);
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
    askForFresh(p);
    if (!p.bank->sourcePath.empty()) {
        // About every kWatchSeconds of host time the worker looks at the source file.
        p.watchFrames += frames;
        if (p.watchFrames >= kWatchSeconds * p.sampleRate) {
            p.watchFrames = 0;
            WorkMessage check{};
            check.kind = WorkKind::Check;
            check.bank = p.bank.get();
            scheduleWork(p, check);
        }
    }
    if (notifying) {
        p.parameters.flush(p.forge, 0, *p.bank, p.program);
        lv2_atom_forge_pop(&p.forge, &p.notifyFrame);
    }
}

void cleanup(LV2_Handle handle) {
    Plugin* p = static_cast<Plugin*>(handle);
    for (size_t i = 0; i < p->pendingLength; ++i) {
        delete p->pending[i].bank;
        delete p->pending[i].engine;
    }
    delete p;
}

// ---------------------------------------------------------------- worker

LV2_Worker_Status respondWith(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                              WorkResponse response) {
    if (respond(handle, sizeof(response), &response) != LV2_WORKER_SUCCESS) {
        delete response.bank;
        delete response.engine;
    }
    return LV2_WORKER_SUCCESS;
}

// A bank of other programs comes with an engine made here; one of the same
// programs replaces basis, and its notes play on.
LV2_Worker_Status respondBank(Plugin& p, LV2_Worker_Respond_Function respond,
                              LV2_Worker_Respond_Handle handle,
                              std::unique_ptr<InstrumentBank> bank, InstrumentBank* basis) {
    WorkResponse response;
    if (basis == nullptr || programCount(*bank) != programCount(*basis)) {
        response.engine = p.instrument.prepareEngine(*bank).release();
    } else {
        response.basis = basis;
    }
    response.bank = bank.release();
    return respondWith(respond, handle, response);
}

// The bank's file saved since the bank was read: the new text is played, or
// its fault logged once and the old bank kept.
LV2_Worker_Status checkSource(Plugin& p, LV2_Worker_Respond_Function respond,
                              LV2_Worker_Respond_Handle handle, InstrumentBank* basis) {
    const int64_t stamp = sourceStamp(basis->sourcePath);
    if (stamp == 0 || stamp == basis->sourceStamp || stamp == p.brokenStamp) {
        return LV2_WORKER_SUCCESS;
    }
    std::string error;
    std::unique_ptr<InstrumentBank> bank = bankFromFile(basis->sourcePath, error);
    if (!bank) {
        p.brokenStamp = stamp;
        lv2_log_error(&p.logger, "tarsk: %s; the old bank keeps playing\n", error.c_str());
        return LV2_WORKER_SUCCESS;
    }
    lv2_log_note(&p.logger, "tarsk: took the saved '%s'\n", basis->sourcePath.c_str());
    return respondBank(p, respond, handle, std::move(bank), basis);
}

LV2_Worker_Status work(LV2_Handle handle, LV2_Worker_Respond_Function respond,
                       LV2_Worker_Respond_Handle respondHandle, uint32_t size, const void* data) {
    Plugin& p = *static_cast<Plugin*>(handle);
    if (size < sizeof(LV2_Atom)) return LV2_WORKER_ERR_UNKNOWN;
    const auto* atom = static_cast<const LV2_Atom*>(data);
    if (atom->type == p.uris.work) {
        WorkMessage message;
        if (size != sizeof(message)) return LV2_WORKER_ERR_UNKNOWN;
        std::memcpy(&message, data, sizeof(message));
        switch (message.kind) {
            case WorkKind::Free:
                delete message.bank;
                delete message.engine;
                break;
            case WorkKind::SaveBasis:
                p.saveBasis = message.bank;
                break;
            case WorkKind::Clamped: {
                const song::Parameter& parameter = p.parameters.parameter(message.value);
                lv2_log_warning(&p.logger,
                                "tarsk: %s %g is outside %d..%d; set to the nearest end (said "
                                "once per parameter)\n",
                                parameter.label.c_str(), message.asked, parameter.minimum,
                                parameter.maximum);
                break;
            }
            case WorkKind::Refused:
                lv2_log_error(&p.logger,
                              "tarsk: a path of %d bytes did not fit the host's worker queue and "
                              "was refused; use a shorter path\n",
                              message.value);
                break;
            case WorkKind::Resize: {
                std::string error;
                const song::Parameter& count =
                    p.parameters.parameter(p.parameters.find(p.uris.modCount));
                std::unique_ptr<InstrumentBank> bank =
                    resizedBank(*message.bank, message.program, message.value, error);
                if (!bank) {
                    lv2_log_error(&p.logger, "tarsk: the modulation slots stay as they were: %s\n",
                                  error.c_str());
                    // The basis comes back as it is, so the edits kept meanwhile are replayed.
                    bank = resizedBank(*message.bank, 0, readParameter(*message.bank, 0, count),
                                       error);
                    if (!bank) return LV2_WORKER_SUCCESS;
                }
                WorkResponse response;
                response.bank = bank.release();
                response.basis = message.bank;
                return respondWith(respond, respondHandle, response);
            }
            case WorkKind::Check:
                return checkSource(p, respond, respondHandle, message.bank);
            case WorkKind::Prepare: {
                WorkResponse response;
                response.engine = p.instrument.prepareEngine(*message.bank).release();
                response.generation = static_cast<uint32_t>(message.value);
                return respondWith(respond, respondHandle, response);
            }
        }
        return LV2_WORKER_SUCCESS;
    }
    // A patch:Set of the bank or the save path.
    if (atom->type != p.uris.atomObject && atom->type != p.uris.atomBlank) {
        return LV2_WORKER_ERR_UNKNOWN;
    }
    const auto* object = static_cast<const LV2_Atom_Object*>(data);
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get(object, p.uris.patchProperty, &property, p.uris.patchValue, &value, 0);
    if (property == nullptr || value == nullptr || value->size == 0) return LV2_WORKER_ERR_UNKNOWN;
    const auto* body = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
    const std::string path(body, strnlen(body, value->size));
    std::string error;
    if (reinterpret_cast<const LV2_Atom_URID*>(property)->body == p.uris.save) {
        if (p.saveBasis == nullptr) return LV2_WORKER_SUCCESS;
        if (!saveBank(*p.saveBasis, path, error)) {
            lv2_log_error(&p.logger, "tarsk: %s\n", error.c_str());
        } else {
            lv2_log_note(&p.logger, "tarsk: saved the bank as song text to '%s'%s\n", path.c_str(),
                         error.empty() ? "" : (" (" + error + ")").c_str());
        }
        return LV2_WORKER_SUCCESS;
    }
    std::unique_ptr<InstrumentBank> bank = bankFromFile(path, error);
    if (!bank) {
        lv2_log_error(&p.logger, "tarsk: %s; the old bank keeps playing\n", error.c_str());
        return LV2_WORKER_SUCCESS;
    }
    return respondBank(p, respond, respondHandle, std::move(bank), nullptr);
}

LV2_Worker_Status workResponse(LV2_Handle handle, uint32_t size, const void* data) {
    Plugin& p = *static_cast<Plugin*>(handle);
    WorkResponse response;
    if (size != sizeof(response)) return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&response, data, sizeof(response));
    if (p.pendingLength == p.pending.size()) {
        // More banks in one block than kept: the latest replaces the last kept.
        --p.pendingLength;
        freeLater(p, p.pending[p.pendingLength].bank, p.pending[p.pendingLength].engine);
    }
    p.pending[p.pendingLength++] = response;
    return LV2_WORKER_SUCCESS;
}

// ---------------------------------------------------------------- state

LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store,
                           LV2_State_Handle stateHandle, uint32_t, const LV2_Feature* const*) {
    Plugin& p = *static_cast<Plugin*>(handle);
    // A bank that will play from the next block is the one to keep (a fresh
    // engine comes without one).
    const InstrumentBank* kept = p.bank.get();
    for (size_t i = 0; i < p.pendingLength; ++i) {
        if (p.pending[i].bank != nullptr) kept = p.pending[i].bank;
    }
    const InstrumentBank& bank = *kept;
    // A bank from song source also keeps that source, with the edits made
    // since written into it (and its terminating zero, as an atom:String
    // holds it): restored from it, the bank has its source again.
    const std::string source = sessionSource(bank);
    if (!source.empty()) {
        const LV2_State_Status status =
            store(stateHandle, p.uris.bankSource, source.c_str(), source.size() + 1,
                  p.uris.atomString, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
        if (status != LV2_STATE_SUCCESS) return status;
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
    if (type != p.uris.atomChunk) return LV2_STATE_ERR_BAD_TYPE;
    std::string error;
    std::unique_ptr<InstrumentBank> bank;
    size_t sourceSize = 0;
    const void* source = retrieve(stateHandle, p.uris.bankSource, &sourceSize, &type, &flags);
    if (source != nullptr && type == p.uris.atomString) {
        // The bank's song source, compiled and checked as a bank file is;
        // when it no longer compiles the saved bytes play.
        const auto* text = static_cast<const uint8_t*>(source);
        const size_t length =
            sourceSize > 0 && text[sourceSize - 1] == 0 ? sourceSize - 1 : sourceSize;
        bank = bankFromSongBytes({text, text + length}, "saved bank source", error);
        if (!bank) {
            lv2_log_error(&p.logger, "tarsk: %s; the saved bank's bytes play\n", error.c_str());
        }
    }
    if (!bank) bank = bankFromImage({static_cast<const uint8_t*>(bytes), size}, error);
    if (!bank) {
        lv2_log_error(&p.logger, "tarsk: saved bank is %s; the old bank keeps playing\n",
                      error.c_str());
        return LV2_STATE_ERR_UNKNOWN;
    }
    // Restore never runs beside run: the swap can happen here.
    for (size_t i = 0; i < p.pendingLength; ++i) {
        delete p.pending[i].bank;
        delete p.pending[i].engine;
    }
    p.pendingLength = 0;
    p.resizing = false;
    p.journalLength = 0;
    p.parameters.markChanged(*p.bank, *bank, p.program);
    p.retired.push_back(std::move(p.bank));
    p.bank = std::move(bank);
    p.instrument.setBank(*p.bank);
    // Off the sound thread: a fresh engine made for the old bank goes here.
    ++p.bankGeneration;
    p.fresh.reset();
    p.freshAsked = false;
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
