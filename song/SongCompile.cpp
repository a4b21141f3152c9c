#include "song/SongCompile.h"

#include <cstdio>
#include <span>

#include "song/SongImage.h"
#include "song/SongParser.h"
#include "song/SongWriter.h"

namespace song {

namespace {

// The source line an image fault comes from, where one can tell: the last
// tick sizes the step table, global record i is the i-th tempo record in
// time order (the writer sorted them so).
int lineOfImageFault(const SongSource& song, const std::string& message) {
    if (message.rfind("last tick", 0) == 0) return song.lastTickLine;
    unsigned record = 0;
    if (std::sscanf(message.c_str(), "global record %u:", &record) == 1 &&
        record < song.globalRecords.size()) {
        return song.globalRecords[record].line;
    }
    return 0;
}

}  // namespace

bool compileSong(const std::string& text, const std::string& fileName, SongSource& song,
                 std::vector<uint8_t>& image, std::string& error) {
    image.clear();
    if (!parseSongSource(text, fileName, song, error)) return false;
    if (!writeSongImage(song, image, error)) {
        error = fileName + ": " + error;
        image.clear();
        return false;
    }
    SongLayout layout;
    SongParseError refusal;
    if (!parseSongImage(std::span<const uint8_t>(image), layout, refusal)) {
        const int line = lineOfImageFault(song, refusal.message);
        error = fileName;
        if (line > 0) {
            error += ':';
            error += std::to_string(line);
        }
        error += ": the player would refuse this song: ";
        error += refusal.message;
        image.clear();
        return false;
    }
    return true;
}

}  // namespace song
