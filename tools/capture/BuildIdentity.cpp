/*
 * Hands out the build identity text defined in the generated value header.
 */
#include "tools/capture/BuildIdentity.h"

#include "BuildIdentityValue.h"

namespace capture {

const char* buildIdentity() {
    return TARSK_BUILD_IDENTITY;
}

}  // namespace capture
