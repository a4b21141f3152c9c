// A number atom from the host, in whichever number type it chose (Int, Long,
// Float or Double), read as a double: what parameter values and transport
// positions both arrive as.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <optional>

namespace instrument {

struct NumberUris {
    LV2_URID atomInt = 0;
    LV2_URID atomLong = 0;
    LV2_URID atomFloat = 0;
    LV2_URID atomDouble = 0;

    void map(LV2_URID_Map* m) {
        atomInt = m->map(m->handle, LV2_ATOM__Int);
        atomLong = m->map(m->handle, LV2_ATOM__Long);
        atomFloat = m->map(m->handle, LV2_ATOM__Float);
        atomDouble = m->map(m->handle, LV2_ATOM__Double);
    }
};

// A number atom as a double; nothing for any other atom, or one too short for its type.
inline std::optional<double> atomNumber(const LV2_Atom* atom, const NumberUris& u) {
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

}  // namespace instrument
