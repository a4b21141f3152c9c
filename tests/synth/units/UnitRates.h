// The rate constants the unit tests run their units at: the show's 44100 Hz.
#pragma once

#include "synth/units/RateConstants.h"

namespace synth {

inline const RateConstants kShowRates = RateConstants::compute(44100.0f);

}  // namespace synth
