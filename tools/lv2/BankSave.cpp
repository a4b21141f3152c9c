#include "tools/lv2/BankSave.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <vector>

#include "song/SongEdit.h"

namespace instrument {

namespace {

bool writeFile(const std::string& path, const std::string& text, std::string& error) {
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary);
        out << text;
        out.flush();
        if (!out.good()) {
            error = "cannot write '" + partial + "'; the bank was not saved";
            std::remove(partial.c_str());
            return false;
        }
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        error = "cannot replace '" + path + "'; the bank was not saved";
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

// The bank's bytes, each read whole: the plugin may change them meanwhile.
std::vector<uint8_t> snapshot(const InstrumentBank& bank) {
    std::vector<uint8_t> image(bank.image.size());
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = std::atomic_ref<const uint8_t>(bank.image[i]).load(std::memory_order_relaxed);
    }
    return image;
}

}  // namespace

std::string sessionSource(const InstrumentBank& bank) {
    if (bank.source.empty()) return {};
    const std::vector<uint8_t> image = snapshot(bank);
    std::string text;
    std::string error;
    const std::string name = bank.sourcePath.empty() ? "the saved bank" : bank.sourcePath;
    return song::editSongSource(bank.source, name, image, text, error) ? text : std::string();
}

bool saveBank(const InstrumentBank& bank, const std::string& path, std::string& note) {
    note.clear();
    const std::vector<uint8_t> image = snapshot(bank);
    std::string text;
    std::string error;
    if (!bank.source.empty()) {
        const std::string name = bank.sourcePath.empty() ? "the bank's source" : bank.sourcePath;
        if (song::editSongSource(bank.source, name, image, text, error)) {
            return writeFile(path, text, note);
        }
        note = "written fresh: " + error;
    }
    if (!song::songTextFromImage(image, text, error)) {
        note = "cannot write the bank as song text: " + error;
        return false;
    }
    return writeFile(path, text, note);
}

}  // namespace instrument
