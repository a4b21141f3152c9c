#include "tools/capture/VideoJoin.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ChildProcess.h"
#include "tools/capture/VideoCapture.h"

namespace capture {
namespace {

bool startsWithNoCase(const std::string& text, const std::string& head) {
    if (text.size() < head.size()) return false;
    for (size_t i = 0; i < head.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(head[i]))) {
            return false;
        }
    }
    return true;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An MP4 (ISO media: a run of boxes, each with its size and kind) that ends
// before its last box does, or lacks the index (moov) written at its end.
bool mp4CutShort(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(path, error);
    if (!in || error) return false;
    bool index = false;
    for (uint64_t at = 0; at < size;) {
        unsigned char head[16];
        if (size - at < 8 || !in.seekg(static_cast<std::streamoff>(at)) ||
            !in.read(reinterpret_cast<char*>(head), 8)) {
            return true;
        }
        uint64_t boxSize = 0;
        for (int i = 0; i < 4; ++i) boxSize = boxSize << 8 | head[i];
        const std::string kind(reinterpret_cast<const char*>(head) + 4, 4);
        if (at == 0 && kind != "ftyp") return false;  // not MP4: ffprobe judges it
        if (boxSize == 1) {
            // The size in 64 bits after the kind.
            if (size - at < 16 || !in.read(reinterpret_cast<char*>(head + 8), 8)) return true;
            boxSize = 0;
            for (int i = 8; i < 16; ++i) boxSize = boxSize << 8 | head[i];
        } else if (boxSize == 0) {
            boxSize = size - at;  // to the end of the file
        }
        if (boxSize < 8 || boxSize > size - at) return true;
        index = index || kind == "moov";
        at += boxSize;
    }
    return !index;
}

// One part through ffprobe: its tag, and its video packets counted one by one
// (a cut-short file may still have its header's count).
ProbedPart probePart(const std::string& path, const std::string& scratch) {
    ProbedPart part;
    part.path = path;
    std::error_code error;
    part.folder = std::filesystem::is_directory(path, error);
    part.found = std::filesystem::is_regular_file(path, error);
    if (!part.found) return part;
    part.cutShort = mp4CutShort(path);
    if (part.cutShort) return part;
    platform::ChildProcess probe;
    const std::vector<std::string> args = {
        "ffprobe",
        "-v",
        "error",
        "-select_streams",
        "v:0",
        "-count_packets",
        "-show_entries",
        std::string("stream=nb_read_packets:format_tags=") + kPartTag,
        "-of",
        "default=nw=1",
        "-o",
        scratch,
        "-i",
        path};
    if (!probe.start(args, true).empty()) return part;
    const int status = probe.finish();
    const std::string output = readText(scratch);
    std::remove(scratch.c_str());
    if (status != 0) return part;
    const std::string countKey = "nb_read_packets=";
    const std::string tagKey = std::string("TAG:") + kPartTag + "=";
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(countKey, 0) == 0) {
            part.readable = true;
            part.framesInFile = std::atoi(line.c_str() + countKey.size());
        } else if (startsWithNoCase(line, tagKey)) {
            part.tagged = parsePartInfo(line.substr(tagKey.size()), part.info);
        }
    }
    return part;
}

// A line of ffmpeg's concat list: the path in single quotes, each quote
// closed, escaped and reopened, so no name can add a directive.
std::string concatLine(const std::string& path) {
    std::string line = "file '";
    for (char c : path) {
        if (c == '\'') {
            line += "'\\''";
        } else {
            line.push_back(c);
        }
    }
    return line + "'\n";
}

}  // namespace

std::string probeJoin(const std::vector<std::string>& paths, const std::string& scratch,
                      JoinPlan& plan) {
    if (!platform::programOnPath("ffprobe") || !platform::programOnPath("ffmpeg")) {
        return "ffmpeg and ffprobe are needed on the PATH for --join (Debian: apt-get install "
               "ffmpeg)";
    }
    // ffprobe's answers come back through this file: say so if it cannot be made.
    if (!std::ofstream(scratch, std::ios::binary | std::ios::trunc))
        return "cannot write " + scratch;
    std::remove(scratch.c_str());
    std::vector<ProbedPart> parts;
    for (const std::string& path : paths) {
        // The list is one file per line: a name with a line break cannot be in it.
        if (path.find_first_of("\r\n") != std::string::npos) {
            return "a part's name holds a line break; rename it";
        }
        parts.push_back(probePart(path, scratch));
    }
    return planJoin(parts, plan);
}

std::string writeJoin(const JoinPlan& plan, const std::string& audioWav, const std::string& file) {
    const std::string list = file + ".concat";
    {
        std::ofstream out(list, std::ios::binary | std::ios::trunc);
        out << "ffconcat version 1.0\n";
        for (const std::string& path : plan.paths) {
            std::error_code ignored;
            out << concatLine(std::filesystem::absolute(path, ignored).string());
        }
        if (!out.flush()) {
            std::remove(list.c_str());
            return "cannot write " + list;
        }
    }
    VideoCodec codec = VideoCodec::h264;
    parseVideoCodec(plan.whole.codec, codec);
    std::vector<std::string> args = {
        "ffmpeg", "-hide_banner", "-loglevel", "error",         "-nostdin",
        "-y",     "-f",           "concat",    "-safe",         "0",
        "-i",     list,           "-i",        audioWav,        "-map",
        "0:v:0",  "-map",         "1:a:0",     "-map_metadata", "-1",
        "-c:v",   "copy"};
    const std::vector<std::string> audio = audioCodecArguments(codec);
    args.insert(args.end(), audio.begin(), audio.end());
    const std::string partial = file + ".part";
    // No -shortest: the sound is the frames' span already, and with copied
    // pictures ffmpeg would cut its last packet.
    args.insert(args.end(), {"-f", containerFormat(file), partial});
    platform::ChildProcess muxer;
    std::string error = muxer.start(args, false);
    const int status = error.empty() ? muxer.finish() : -1;
    std::remove(list.c_str());
    if (error.empty() && status != 0) error = "ffmpeg failed to join the parts";
    if (error.empty() && platform::interrupted()) error = "interrupted; no video written";
    if (error.empty() && std::rename(partial.c_str(), file.c_str()) != 0) {
        error = "cannot write " + file;
    }
    if (!error.empty()) std::remove(partial.c_str());
    return error;
}

}  // namespace capture
