/*
 * Splits a video's frames into parts, either evenly by count or by a running sum of predicted
 * frame costs, and writes and reads the semicolon-separated key=value text a part carries as its
 * tag. parsePartArgument turns the --part value into an index and a count. partFrames and
 * costPartFrames then give that part's frame range; the cost version calls partFrames first to
 * reject impossible parts. planJoin takes the probed parts, refuses any file that is missing,
 * unreadable or untagged, compares every part's settings with the first one given, and checks that
 * the parts follow on with no gaps or overlaps before it fills the JoinPlan.
 */
#include "tools/capture/VideoParts.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace capture {
namespace {

// Digits only, no sign or spaces: strtol alone would take " -1" or "+2".
bool readInt(const std::string& text, long low, long high, int& value) {
    // At most 9 digits keeps the parsed value below 10^9, inside an int and a 32-bit long alike.
    // An empty text is refused here, because strtol would read it as 0.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const long parsed = std::strtol(text.c_str(), nullptr, 10);
    // Both bounds are inclusive. For example, "0" with low 1 is refused.
    if (parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}

// Succeeds only when strtod uses the whole text and the result is finite and not out of range, so
// "1.5x", "1e999" (ERANGE) and "nan" all fail.
bool readDouble(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && errno == 0 && std::isfinite(value);
}

// 17 significant digits are enough for strtod to read back the same double, so from and to compare
// exactly after a round trip through the tag.
std::string exactText(double value) {
    char text[40];
    std::snprintf(text, sizeof(text), "%.17g", value);
    return text;
}

std::string partName(int index, int parts) {
    return "part " + std::to_string(index) + "/" + std::to_string(parts);
}

// Parts without a build field match each other but never a part that has one.
std::string buildName(const PartInfo& p) {
    return p.build.empty() ? "(an older build)" : p.build;
}

// A build identity as a tag carries it: no separators, no spaces.
bool readBuild(const std::string& text, std::string& build) {
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '+' && c != '_' &&
            c != '-') {
            return false;
        }
    }
    build = text;
    // An empty text is still assigned, but the result is false, so the caller refuses it.
    return !text.empty();
}

// Free text in a tag: its separators become spaces.
std::string tagText(std::string text) {
    // Used for the renderer's name so that its text can never add a field or split one when
    // parsePartInfo reads the tag back.
    for (char& c : text) {
        if (c == ';' || c == '=') c = ' ';
    }
    return text;
}

// The first setting in which b differs from a, as "what b's, not a's"; "" when none.
std::string settingDifference(const PartInfo& a, const PartInfo& b) {
    auto size = [](const PartInfo& p) {
        return std::to_string(p.width) + "x" + std::to_string(p.height);
    };
    // The row order decides which difference is reported when several differ: N first, build last.
    // index, firstFrame, frames and renderer are not compared because they may differ between
    // parts.
    const std::string settings[][3] = {{"N", std::to_string(a.parts), std::to_string(b.parts)},
                                       {"size", size(a), size(b)},
                                       {"fps", std::to_string(a.fps), std::to_string(b.fps)},
                                       {"--from", exactText(a.from), exactText(b.from)},
                                       {"--to", exactText(a.to), exactText(b.to)},
                                       {"codec", a.codec, b.codec},
                                       {"crf", std::to_string(a.crf), std::to_string(b.crf)},
                                       {"build", buildName(a), buildName(b)}};
    for (const auto& [what, mine, theirs] : settings) {
        // For example, a reference at 30 fps and a part at 60 fps gives "fps 60, not 30".
        if (mine != theirs) return what + " " + theirs + ", not " + mine;
    }
    return "";
}

}  // namespace

std::string parsePartArgument(const std::string& text, int& index, int& parts) {
    const std::string usage =
        "--part wants K/N, part K (from 0) of N, e.g. 0/4, not \"" + text + "\"";
    // Only the first slash splits the text. "1/2/3" leaves "2/3", whose slash is not a digit, so
    // the usage message is returned.
    const size_t slash = text.find('/');
    if (slash == std::string::npos) return usage;
    int k = 0, n = 0;
    // K may reach kMaxParts here; the K < N test below gives the more specific message for that
    // case. "/4" and "1/" fail because readInt refuses empty text.
    if (!readInt(text.substr(0, slash), 0, kMaxParts, k) ||
        !readInt(text.substr(slash + 1), 1, kMaxParts, n)) {
        return usage;
    }
    // For example, "4/4" gives this message, while "0/4" sets index 0 and parts 4.
    if (k >= n) {
        return "--part " + text + ": parts are counted from 0, so K must be below " +
               std::to_string(n);
    }
    index = k;
    parts = n;
    return "";
}

std::string partFrames(int totalFrames, int index, int parts, FrameRange& range) {
    if (parts < 1 || index < 0 || index >= parts) {
        return "part " + std::to_string(index) + " of " + std::to_string(parts) +
               " does not exist; parts are counted from 0";
    }
    // More parts than frames would leave some part empty. A totalFrames of 0 or below is refused
    // here for every valid parts value.
    if (parts > totalFrames) {
        return std::to_string(totalFrames) + " frames cannot make " + std::to_string(parts) +
               " parts; take at most " + std::to_string(totalFrames);
    }
    // 64 bits: k * F overflows an int for long videos cut into many parts.
    const int64_t total = totalFrames;
    // Worked example: 10 frames in 4 parts gives the ranges {0,2}, {2,3}, {5,2} and {7,3}.
    // Together they cover frames 0..9 exactly once.
    const auto start = static_cast<int>(index * total / parts);
    const auto end = static_cast<int>((index + 1) * total / parts);
    range = {start, end - start};
    return "";
}

std::string costPartFrames(const std::vector<double>& frameCosts, int index, int parts,
                           FrameRange& range) {
    const int frames = static_cast<int>(frameCosts.size());
    // Validates index and parts against the frame count and leaves the even split in range; range
    // is overwritten below.
    if (std::string error = partFrames(frames, index, parts, range); !error.empty()) return error;
    // ends[k] is the first frame after part k; running[i] the cost of frames before i.
    std::vector<double> running(frameCosts.size() + 1, 0.0);
    // lower_bound below needs running to be non-decreasing, which holds as long as no cost is
    // negative.
    for (size_t i = 0; i < frameCosts.size(); ++i) running[i + 1] = running[i] + frameCosts[i];
    // Every end starts at the last frame, so the final part always ends at the video's end; the
    // loop sets only the first parts - 1 ends.
    std::vector<int> ends(static_cast<size_t>(parts), frames);
    for (int k = 0; k + 1 < parts; ++k) {
        const double target = running.back() * (k + 1) / parts;
        const auto above = std::lower_bound(running.begin(), running.end(), target);
        int end = static_cast<int>(above - running.begin());
        // The boundary moves back one frame when the boundary before it lies strictly nearer the
        // target; a tie keeps the later one. Example: costs {1,1,4} in 2 parts give running
        // {0,1,2,6} and target 3. lower_bound lands on index 3, but 3 - 2 < 6 - 3, so the end is
        // 2: frames 0..1, then frame 2.
        if (end > 0 && target - running[static_cast<size_t>(end - 1)] < *above - target) --end;
        ends[static_cast<size_t>(k)] = end;
    }
    // At least one frame a part: after every earlier part, and leaving one for each later one.
    for (int k = 0; k + 1 < parts; ++k) {
        const int least = k == 0 ? 1 : ends[static_cast<size_t>(k - 1)] + 1;
        // Forward pass: each end is at least one past the previous end. When every cost is zero,
        // all targets are 0 and every end starts at 0; for 3 frames in 3 parts this pass turns
        // {0,0,3} into {1,2,3}.
        ends[static_cast<size_t>(k)] = std::max(ends[static_cast<size_t>(k)], least);
    }
    for (int k = parts - 2; k >= 0; --k) {
        // Backward pass: each end stays at least one below the next. Because partFrames ensured
        // parts <= frames, the ends stay strictly increasing after both passes.
        ends[static_cast<size_t>(k)] =
            std::min(ends[static_cast<size_t>(k)], ends[static_cast<size_t>(k + 1)] - 1);
    }
    const int first = index == 0 ? 0 : ends[static_cast<size_t>(index - 1)];
    range = {first, ends[static_cast<size_t>(index)] - first};
    return "";
}

std::string formatPartInfo(const PartInfo& p) {
    // Field order is fixed, but parsePartInfo reads the fields by key. build and renderer are left
    // out when empty, which the parser reads back as an older build and no renderer.
    return "k=" + std::to_string(p.index) + ";n=" + std::to_string(p.parts) +
           ";first=" + std::to_string(p.firstFrame) + ";frames=" + std::to_string(p.frames) +
           ";fps=" + std::to_string(p.fps) + ";width=" + std::to_string(p.width) +
           ";height=" + std::to_string(p.height) + ";from=" + exactText(p.from) +
           ";to=" + exactText(p.to) + ";codec=" + p.codec + ";crf=" + std::to_string(p.crf) +
           (p.build.empty() ? "" : ";build=" + p.build) +
           (p.renderer.empty() ? "" : ";renderer=" + tagText(p.renderer));
}

bool parsePartInfo(const std::string& text, PartInfo& info) {
    std::map<std::string, std::string> fields;
    size_t start = 0;
    // Running while start <= size means an empty text, or one ending in ';', yields an empty last
    // field. That field has no '=', so the parse fails.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string field = text.substr(start, end - start);
        const size_t equals = field.find('=');
        if (equals == std::string::npos) return false;
        // A repeated key fails the whole parse. Each value is split off at its first '='.
        if (!fields.emplace(field.substr(0, equals), field.substr(equals + 1)).second) return false;
        start = end + 1;
    }
    // The largest int. readInt's 9-digit limit keeps values below it anyway.
    constexpr long kMaxCount = 0x7FFFFFFF;
    PartInfo p;
    // Parts of older builds have no build or renderer field.
    const bool hasBuild = fields.count("build") != 0;
    const bool hasRenderer = fields.count("renderer") != 0;
    // An unknown key fails: it either changes the field count, or it stands in for a missing key,
    // and operator[] then reads that missing key as empty, which readInt and the codec test
    // refuse.
    const bool ok = fields.size() == 11u + hasBuild + hasRenderer &&
                    (!hasBuild || readBuild(fields["build"], p.build)) &&
                    readInt(fields["k"], 0, kMaxParts - 1, p.index) &&
                    readInt(fields["n"], 1, kMaxParts, p.parts) &&
                    readInt(fields["first"], 0, kMaxCount, p.firstFrame) &&
                    readInt(fields["frames"], 1, kMaxCount, p.frames) &&
                    readInt(fields["fps"], 1, kMaxFps, p.fps) &&
                    readInt(fields["width"], 1, kMaxCount, p.width) &&
                    readInt(fields["height"], 1, kMaxCount, p.height) &&
                    readDouble(fields["from"], p.from) && readDouble(fields["to"], p.to) &&
                    readInt(fields["crf"], 0, kMaxCount, p.crf) && !fields["codec"].empty();
    // The tests are written as negations so that any comparison that does not hold is refused.
    if (!ok || p.index >= p.parts || !(p.from >= 0.0) || !(p.to > p.from) ||
        !(p.to <= kMaxPartSeconds)) {
        return false;
    }
    p.codec = fields["codec"];
    if (hasRenderer) p.renderer = fields["renderer"];
    // info is written only on success; a false return leaves it unchanged.
    info = p;
    return true;
}

std::string planJoin(const std::vector<ProbedPart>& parts, JoinPlan& plan) {
    if (parts.empty()) return "no parts to join";
    // File-state faults are reported first, for the first bad part in the order given, before any
    // settings are compared.
    for (const ProbedPart& part : parts) {
        if (part.folder) return part.path + " is a folder, not a part; name the part files";
        if (!part.found) return "no part " + part.path + ": no such file";
        if (part.cutShort) {
            return part.path + " is cut short (it ends inside its container); capture it again";
        }
        if (!part.readable) return "cannot read " + part.path + ": not a video, or cut short";
        if (!part.tagged) return part.path + " is not a part made by tarsk-capture --part";
    }
    // The reference is the first part given, not part 0. Differences are reported against it.
    const ProbedPart& reference = parts.front();
    for (const ProbedPart& part : parts) {
        if (std::string difference = settingDifference(reference.info, part.info);
            !difference.empty()) {
            return part.path + " does not match " + reference.path + " (" + difference +
                   "); capture every part with the same options";
        }
    }
    const PartInfo& settings = reference.info;
    const int totalFrames =
        static_cast<int>(std::lround((settings.to - settings.from) * settings.fps));
    // Indexing by p.index stays in range: parsePartInfo ensured index < parts, and every part's n
    // equals the reference's.
    std::vector<const ProbedPart*> byIndex(static_cast<size_t>(settings.parts), nullptr);
    for (const ProbedPart& part : parts) {
        const PartInfo& p = part.info;
        // The sum is taken in 64 bits because firstFrame and frames can each reach the int
        // maximum.
        if (int64_t{p.firstFrame} + p.frames > totalFrames) {
            return part.path + " does not hold the frames of " + partName(p.index, p.parts);
        }
        const ProbedPart*& slot = byIndex[static_cast<size_t>(p.index)];
        if (slot != nullptr) {
            return part.path + " and " + slot->path + " are both " + partName(p.index, p.parts);
        }
        slot = &part;
        if (part.framesInFile != p.frames) {
            return part.path + " is cut short: it holds " + std::to_string(part.framesInFile) +
                   " of its " + std::to_string(p.frames) + " frames";
        }
    }
    std::string missing;
    int missingCount = 0;
    for (size_t k = 0; k < byIndex.size(); ++k) {
        if (byIndex[k] != nullptr) continue;
        // Only the first three missing indices are listed. For example, with parts 0 and 2 of 6
        // given, this builds "1, 3, 4", and the message adds ", ..." for part 5.
        if (++missingCount <= 3) missing += (missing.empty() ? "" : ", ") + std::to_string(k);
    }
    if (missingCount > 0) {
        return std::to_string(missingCount) + " of " + std::to_string(settings.parts) +
               " parts missing (part " + missing + (missingCount > 3 ? ", ..." : "") +
               "); nothing joined";
    }
    // Each part starts where the one before ended, and the last ends the video.
    int next = 0;
    for (const ProbedPart* part : byIndex) {
        const PartInfo& p = part->info;
        const bool last = p.index + 1 == p.parts;
        // Every slot is filled by now. For example, parts {0,3} and {3,2} with 6 frames in total
        // fail on the last part, because it ends at 5.
        if (p.firstFrame != next || (last && p.firstFrame + p.frames != totalFrames)) {
            return part->path + " does not hold the frames of " + partName(p.index, p.parts);
        }
        next = p.firstFrame + p.frames;
    }
    // The plan is touched only after every check has passed, with its paths in index order
    // whatever order the parts were given in.
    plan.paths.clear();
    for (const ProbedPart* part : byIndex) plan.paths.push_back(part->path);
    plan.whole = settings;
    plan.whole.index = 0;
    plan.whole.firstFrame = 0;
    plan.whole.frames = totalFrames;
    return "";
}

}  // namespace capture
