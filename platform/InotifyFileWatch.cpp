#include "platform/InotifyFileWatch.h"

#ifdef __linux__

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

namespace platform {
namespace {

// Written and closed, or moved in: editors that save through a temporary file
// and a rename show up as the second.
constexpr uint32_t kWatchedEvents = IN_CLOSE_WRITE | IN_MOVED_TO;
constexpr size_t kReadBufferSize = 16384;

class InotifyFileWatch final : public FileWatch {
  public:
    explicit InotifyFileWatch(int descriptor) : descriptor_(descriptor) {}
    ~InotifyFileWatch() override { close(descriptor_); }
    InotifyFileWatch(const InotifyFileWatch&) = delete;
    InotifyFileWatch& operator=(const InotifyFileWatch&) = delete;

    void watch(const std::string& directory) {
        const int id = inotify_add_watch(descriptor_, directory.c_str(), kWatchedEvents);
        if (id >= 0) directories_[id] = directory;
    }

    std::vector<std::string> takeChanges() override {
        std::vector<std::string> changed;
        alignas(inotify_event) char buffer[kReadBufferSize];
        for (;;) {
            const ssize_t length = read(descriptor_, buffer, sizeof(buffer));
            if (length <= 0) break;  // EAGAIN: nothing more pending
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                auto directory = directories_.find(event->wd);
                if (event->len == 0 || directory == directories_.end()) continue;
                if (event->mask & IN_ISDIR) continue;
                changed.push_back(directory->second + "/" + event->name);
            }
        }
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        return changed;
    }

  private:
    int descriptor_;
    std::unordered_map<int, std::string> directories_;
};

}  // namespace

std::unique_ptr<FileWatch> openInotifyFileWatch(const std::vector<std::string>& directories) {
    const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) return nullptr;
    auto watch = std::make_unique<InotifyFileWatch>(descriptor);
    for (const std::string& directory : directories) watch->watch(directory);
    return watch;
}

}  // namespace platform

#endif  // __linux__
