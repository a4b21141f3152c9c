#include "render/ShaderSources.h"

namespace qmgl {

ShaderSources& ShaderSources::global() {
    static ShaderSources sources;
    return sources;
}

}  // namespace qmgl
