#include "tools/capture/PngWriter.h"

#include "platform/OutputFile.h"

// stb's PNG encoder, built here only; it writes through our callback, so the
// file handling (the platform's output file) stays ours.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace capture {
namespace {

constexpr int kRgbComponents = 3;

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::string writePng(const std::string& path, int width, int height,
                     const std::vector<uint8_t>& rgb) {
    const size_t stride = static_cast<size_t>(width) * kRgbComponents;
    if (width <= 0 || height <= 0 || rgb.size() < stride * static_cast<size_t>(height)) {
        return "cannot write " + path + ": the picture is empty";
    }
    std::vector<uint8_t> file;
    if (!stbi_write_png_to_func(appendBytes, &file, width, height, kRgbComponents, rgb.data(),
                                static_cast<int>(stride))) {
        return "cannot encode the picture as PNG";
    }

    return platform::writeOutputFile(path, file);
}

}  // namespace capture
