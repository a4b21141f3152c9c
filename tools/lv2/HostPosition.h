// The host's time:Position reports read from the control port: where the
// transport is (time:frame) and how fast it moves (time:speed), each as far
// as the host gives it, in whichever number type it chose.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <optional>

namespace instrument {

struct PositionUris {
    LV2_URID position = 0;
    LV2_URID frame = 0;
    LV2_URID speed = 0;
    LV2_URID atomInt = 0;
    LV2_URID atomLong = 0;
    LV2_URID atomFloat = 0;
    LV2_URID atomDouble = 0;

    void map(LV2_URID_Map* m) {
        position = m->map(m->handle, LV2_TIME__Position);
        frame = m->map(m->handle, LV2_TIME__frame);
        speed = m->map(m->handle, LV2_TIME__speed);
        atomInt = m->map(m->handle, LV2_ATOM__Int);
        atomLong = m->map(m->handle, LV2_ATOM__Long);
        atomFloat = m->map(m->handle, LV2_ATOM__Float);
        atomDouble = m->map(m->handle, LV2_ATOM__Double);
    }
};

struct HostPosition {
    std::optional<int64_t> frame;
    std::optional<double> speed;
};

// A number atom as a double; nothing for any other atom.
inline std::optional<double> atomNumber(const LV2_Atom* atom, const PositionUris& u) {
    if (atom == nullptr) return std::nullopt;
    if (atom->type == u.atomLong && atom->size >= sizeof(int64_t)) {
        return static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
    }
    if (atom->type == u.atomInt && atom->size >= sizeof(int32_t)) {
        return reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
    }
    if (atom->type == u.atomFloat && atom->size >= sizeof(float)) {
        return reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
    }
    if (atom->type == u.atomDouble && atom->size >= sizeof(double)) {
        return reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
    }
    return std::nullopt;
}

// true when the object is a time:Position; position gets what it says.
inline bool readPosition(const LV2_Atom_Object* object, const PositionUris& u,
                         HostPosition& position) {
    if (object->body.otype != u.position) return false;
    const LV2_Atom* frame = nullptr;
    const LV2_Atom* speed = nullptr;
    lv2_atom_object_get(object, u.frame, &frame, u.speed, &speed, 0);
    position = {};
    // Only numbers that fit: a position far beyond any song, or not a number,
    // tells nothing.
    constexpr double kFarthest = 9.0e18;
    const std::optional<double> f = atomNumber(frame, u);
    if (f && std::abs(*f) < kFarthest) position.frame = static_cast<int64_t>(*f);
    const std::optional<double> v = atomNumber(speed, u);
    if (v && std::isfinite(*v)) position.speed = v;
    return true;
}

}  // namespace instrument
