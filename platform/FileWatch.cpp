// The polling watch, and the choice of watch for this system.

#include "platform/FileWatch.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#ifdef __linux__
#include "platform/InotifyFileWatch.h"
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;

struct FileStamp {
    fs::file_time_type written;
    std::uintmax_t size = 0;
    bool operator==(const FileStamp&) const = default;
};

class PollingFileWatch final : public FileWatch {
  public:
    explicit PollingFileWatch(std::vector<std::string> directories)
        : directories_(std::move(directories)), stamps_(scan()) {}

    std::vector<std::string> takeChanges() override {
        std::map<std::string, FileStamp> now = scan();
        std::vector<std::string> changed;
        for (const auto& [path, stamp] : now) {
            auto before = stamps_.find(path);
            if (before == stamps_.end() || !(before->second == stamp)) changed.push_back(path);
        }
        stamps_ = std::move(now);
        return changed;
    }

  private:
    std::map<std::string, FileStamp> scan() const {
        std::map<std::string, FileStamp> stamps;
        for (const std::string& directory : directories_) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(directory, error)) {
                std::error_code entryError;
                if (!entry.is_regular_file(entryError)) continue;
                FileStamp stamp{entry.last_write_time(entryError), entry.file_size(entryError)};
                if (entryError) continue;  // gone while we looked
                stamps[directory + "/" + entry.path().filename().string()] = stamp;
            }
        }
        return stamps;
    }

    std::vector<std::string> directories_;
    std::map<std::string, FileStamp> stamps_;
};

}  // namespace

std::unique_ptr<FileWatch> openPollingFileWatch(const std::vector<std::string>& directories) {
    return std::make_unique<PollingFileWatch>(directories);
}

std::unique_ptr<FileWatch> openFileWatch(const std::vector<std::string>& directories) {
#ifdef __linux__
    if (auto watch = openInotifyFileWatch(directories)) return watch;
#endif
    return openPollingFileWatch(directories);
}

}  // namespace platform
