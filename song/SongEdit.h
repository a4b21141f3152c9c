// Song text for a song's bank (globals, patches, speech) as it stands in an
// image: fresh text, or the song's own source with only the values that
// differ rewritten in place, so comments, order, names and spacing stay and a
// diff shows just the edited tokens. Both compile back to exactly the image.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "song/SongSource.h"

namespace song {

// The globals, patches (named "programN", in program order) and speech texts
// of an image. false with a one-line reason when the image does not parse.
bool readSongBank(std::span<const uint8_t> image, SongSource& song, std::string& error);

// The globals, patch and speech blocks of a song as song text, every value written.
std::string bankText(const SongSource& song);

// The whole song as song text: its tempo, events, globals, patches and speech.
// false with a one-line reason when the image does not parse or the text
// would not compile back to the same bytes.
bool songTextFromImage(std::span<const uint8_t> image, std::string& text, std::string& error);

// text (the source the image's song was compiled from, named fileName) with
// each globals, patch and modulation value that differs in the image
// rewritten in place; values the text leaves to their defaults are added on
// a line of their own, modulation lines added or removed when the count
// changed. false with a one-line reason when the image's programs or speech
// are not the text's, or the edited text would not compile to the image.
bool editSongSource(const std::string& text, const std::string& fileName,
                    std::span<const uint8_t> image, std::string& edited, std::string& error);

}  // namespace song
