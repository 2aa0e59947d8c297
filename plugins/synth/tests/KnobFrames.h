// Tells which filmstrip frame a picture of a knob shows: the knob filmstrip decoded with libpng
// (not with JUCE, which the knob itself draws with), and a match of a 32 x 32 area of any
// picture against its frames. Only the frames' opaque pixels count: whatever lies below the
// knob shows through the rest.
#pragma once

#include <png.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace knob_frames {

constexpr int kFrameSize = 32;
constexpr int kFrameCount = 64;

struct Rgba {
    uint8_t r, g, b, a;
};

class Filmstrip {
public:
    // Empty (Valid() false, `error` set) when the bytes are no PNG libpng can read.
    static Filmstrip FromMemory(const void* bytes, size_t size, std::string* error = nullptr)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        Filmstrip out;
        if (png_image_begin_read_from_memory(&image, bytes, size) == 0)
            return out.Failed(image, error);
        return out.Finish(image, error);
    }
    static Filmstrip FromFile(const std::string& path, std::string* error = nullptr)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        Filmstrip out;
        if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
            return out.Failed(image, error);
        return out.Finish(image, error);
    }

    bool Valid() const { return !pixels.empty(); }
    int Width() const { return width; }
    int Height() const { return height; }
    // Pixel (x, y) of frame `frame`, straight alpha.
    Rgba At(int frame, int x, int y) const { return pixels[size_t((frame * kFrameSize + y) * width + x)]; }

    // The frame whose opaque pixels all equal the picture's pixels at (left + x, top + y),
    // -1 when no frame or more than one does. `pixelAt` answers the picture's colour (its
    // alpha is not compared).
    int Match(const std::function<Rgba(int x, int y)>& pixelAt, int left, int top) const
    {
        std::vector<Rgba> area(size_t(kFrameSize * kFrameSize));
        for (int y = 0; y < kFrameSize; ++y)
            for (int x = 0; x < kFrameSize; ++x)
                area[size_t(y * kFrameSize + x)] = pixelAt(left + x, top + y);
        int found = -1;
        for (int frame = 0; frame < kFrameCount; ++frame) {
            bool same = true;
            for (int y = 0; y < kFrameSize && same; ++y)
                for (int x = 0; x < kFrameSize && same; ++x) {
                    const Rgba f = At(frame, x, y);
                    const Rgba p = area[size_t(y * kFrameSize + x)];
                    same = f.a != 255 || (f.r == p.r && f.g == p.g && f.b == p.b);
                }
            if (same) {
                if (found != -1)
                    return -1;
                found = frame;
            }
        }
        return found;
    }

private:
    Filmstrip Failed(png_image& image, std::string* error)
    {
        if (error != nullptr)
            *error = image.message;
        png_image_free(&image);
        return Filmstrip();
    }
    Filmstrip Finish(png_image& image, std::string* error)
    {
        image.format = PNG_FORMAT_RGBA;
        std::vector<Rgba> read(size_t(image.width) * image.height);
        if (png_image_finish_read(&image, nullptr, read.data(), 0, nullptr) == 0)
            return Failed(image, error);
        width = int(image.width);
        height = int(image.height);
        pixels = std::move(read);
        return *this;
    }

    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;
};

// The frame the knob's own rule picks for a value: trunc(value * 64), from 63/64 up the last
// frame, below 1/64 the first.
inline int FrameForValue(double value)
{
    if (!(value * kFrameCount >= 1.0))
        return 0;
    if (value * kFrameCount >= kFrameCount - 1)
        return kFrameCount - 1;
    return int(value * kFrameCount);
}

}  // namespace knob_frames
