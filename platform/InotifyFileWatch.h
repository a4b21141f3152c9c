#pragma once
// The Linux file watch (inotify); see FileWatch.h.

#include <memory>
#include <string>
#include <vector>

#include "platform/FileWatch.h"

namespace platform {

// Null where the kernel offers no inotify instance.
std::unique_ptr<FileWatch> openInotifyFileWatch(const std::vector<std::string>& directories);

}  // namespace platform
