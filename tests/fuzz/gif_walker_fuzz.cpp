// Fuzz target of the GIF block walk: any bytes are walked without reading past them, and the
// frames cut out agree with the frames counted. Finds go to tests/data/gif, where the picture
// tests replay them.
#include "controls/gif_walker.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto layout = brl::ReadGifLayout(bytes);
    if (!layout)
        return 0;
    const int count = brl::CountGifFrames(bytes, layout->firstBlock);
    const auto frames = brl::CutGifFrames(bytes, *layout);
    if (static_cast<std::size_t>(count) != frames.size())
        std::abort();
    for (const brl::GifFrame& frame : frames) {
        if (frame.bytes.size() > size + 1 || frame.pictureOffset >= frame.bytes.size())
            std::abort();
        (void)brl::GifFrameAtOrigin(frame);
    }
    return 0;
}
