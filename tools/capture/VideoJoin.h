#pragma once
// Parts captured with --part joined into one video: each part probed and the
// set checked before anything is written, then the pictures concatenated
// as they are (no second encode) and muxed with the span's sound.

#include <string>
#include <vector>

#include "tools/capture/VideoParts.h"

namespace capture {

// Reads the parts' tags and counts their frames with ffprobe, then checks them
// as one set (planJoin). ffprobe's answers pass through the file scratch,
// removed at once. "" or a one-line error.
std::string probeJoin(const std::vector<std::string>& parts, const std::string& scratch,
                      JoinPlan& plan);

// The planned parts' pictures, in order, with the sound of audioWav, to file
// (through a temporary name: complete or not at all). "" or the error.
std::string writeJoin(const JoinPlan& plan, const std::string& audioWav, const std::string& file);

}  // namespace capture
