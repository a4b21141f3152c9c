#pragma once
// Which build of the capture tool this is: the source tree's commit (with a
// "+" when it had changes of its own), so parts drawn by different builds,
// whose frames may differ, are never joined as one video.

namespace capture {

const char* buildIdentity();

}  // namespace capture
