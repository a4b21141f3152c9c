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

#include "tools/lv2/AtomNumber.h"

namespace instrument {

struct PositionUris {
    LV2_URID position = 0;
    LV2_URID frame = 0;
    LV2_URID speed = 0;
    NumberUris numbers;

    void map(LV2_URID_Map* m) {
        position = m->map(m->handle, LV2_TIME__Position);
        frame = m->map(m->handle, LV2_TIME__frame);
        speed = m->map(m->handle, LV2_TIME__speed);
        numbers.map(m);
    }
};

struct HostPosition {
    std::optional<int64_t> frame;
    std::optional<double> speed;
};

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
    const std::optional<double> f = atomNumber(frame, u.numbers);
    if (f && std::abs(*f) < kFarthest) position.frame = static_cast<int64_t>(*f);
    const std::optional<double> v = atomNumber(speed, u.numbers);
    if (v && std::isfinite(*v)) position.speed = v;
    return true;
}

}  // namespace instrument
