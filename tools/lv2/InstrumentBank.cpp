#include "tools/lv2/InstrumentBank.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "music/EmbeddedSong.h"
#include "tools/songc/SongCompile.h"

namespace instrument {

namespace {

// Far above any useful song; keeps a wrong file from being read whole.
constexpr std::streamoff kMaxBankFileBytes = 16 << 20;
constexpr std::string_view kSourceSuffix = ".song";

bool readFile(const std::string& path, std::string& bytes, std::string& error) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        error = "cannot read bank '" + path + "'";
        return false;
    }
    const std::streamoff size = file.tellg();
    if (size <= 0 || size > kMaxBankFileBytes) {
        error = "bank '" + path + "' is empty or too large to be a song";
        return false;
    }
    file.seekg(0);
    bytes.assign(static_cast<size_t>(size), '\0');
    if (!file.read(bytes.data(), size)) {
        error = "cannot read bank '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<InstrumentBank> bankFromImage(std::span<const uint8_t> image, std::string& error) {
    auto bank = std::make_unique<InstrumentBank>();
    bank->image.assign(image.begin(), image.end());
    music::SongParseError parseError;
    if (!music::parseSongImage(bank->image, bank->layout, parseError)) {
        error = std::string("not a song image: ") + parseError.message;
        return nullptr;
    }
    const uint32_t count = std::min<uint32_t>(bank->layout.globalsSize, synth::kGlobalParamCount);
    std::copy_n(bank->layout.globals, count, bank->globals);
    return bank;
}

std::unique_ptr<InstrumentBank> showBank() {
    std::string error;
    return bankFromImage(music::embeddedSong(), error);
}

std::unique_ptr<InstrumentBank> bankFromFile(const std::string& path, std::string& error) {
    std::string bytes;
    if (!readFile(path, bytes, error)) return nullptr;
    std::vector<uint8_t> image;
    if (path.ends_with(kSourceSuffix)) {
        songc::SongSource song;
        if (!songc::compileSong(bytes, path, song, image, error)) return nullptr;
    } else {
        image.assign(bytes.begin(), bytes.end());
    }
    std::unique_ptr<InstrumentBank> bank = bankFromImage(image, error);
    if (!bank) error = "bank '" + path + "' is " + error;
    return bank;
}

}  // namespace instrument
