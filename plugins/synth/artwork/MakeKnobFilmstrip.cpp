// Draws the synthesizer's knob filmstrip and writes it twice: as a PNG file, and as a C++
// source that embeds the same PNG bytes as `knobFilmstrip`. Run by the build; the output only
// depends on this file, so every build embeds the same picture.
//
// The picture: 64 frames of 32 x 32 pixels stacked top to bottom, 8-bit RGBA, not interlaced.
// Each frame shows a dark disc, lit from the upper left, with a bevelled rim and a white
// pointer. The pointer turns clockwise in 63 equal steps from 150 degrees left of straight up
// (frame 0) to 150 degrees right of it (frame 63). Everything outside the disc is fully
// transparent.
//
//   make_knob_filmstrip OUT.png OUT.cpp
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kFrameSize = 32;
constexpr int kFrames = 64;
constexpr double kCentre = 16.0;        // disc centre, in pixel coordinates (pixel x covers x..x+1)
constexpr double kDiscRadius = 14.0;
constexpr double kFaceRadius = 11.0;    // inside it the face, outside it the rim
constexpr double kPointerInner = 3.5;   // pointer from this distance from the centre ...
constexpr double kPointerOuter = 12.5;  // ... to this one
constexpr double kPointerHalfWidth = 1.15;
constexpr double kSweepDegrees = 300.0;
constexpr int kSamples = 8;  // per axis and pixel, for the antialiasing

const double kPi = std::acos(-1.0);

struct Colour {
    double r, g, b;
};

Colour Mix(const Colour& a, const Colour& b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Distance from p to the segment a..b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// The colour of the disc at a point inside it, pointer included.
Colour DiscAt(double x, double y, double angle)
{
    const double dx = x - kCentre, dy = y - kCentre;
    const double r = std::hypot(dx, dy);
    // 1 towards the light in the upper left, 0 away from it.
    const double lit = 0.5 + 0.5 * (-(dx + dy) / (std::sqrt(2.0) * kDiscRadius));
    const double sinA = std::sin(angle), cosA = -std::cos(angle);  // y points down
    const double pointer = SegmentDistance(x, y, kCentre + kPointerInner * sinA, kCentre + kPointerInner * cosA,
                                           kCentre + kPointerOuter * sinA, kCentre + kPointerOuter * cosA);
    if (pointer <= kPointerHalfWidth)
        return {250.0, 250.0, 250.0};
    if (r >= kFaceRadius) {
        // The rim: a bevel that catches the light on the upper left.
        return Mix({34.0, 34.0, 40.0}, {128.0, 128.0, 138.0}, lit);
    }
    // The face: lit the other way round, so the rim seems to stand above it, with a soft
    // dark ring where the two meet.
    Colour face = Mix({74.0, 74.0, 82.0}, {40.0, 40.0, 46.0}, lit);
    const double edge = std::clamp((r - (kFaceRadius - 1.5)) / 1.5, 0.0, 1.0);
    return Mix(face, {16.0, 16.0, 18.0}, edge * 0.6);
}

void DrawFrame(std::vector<uint8_t>& rgba, int frame)
{
    const double angle = (-kSweepDegrees / 2.0 + kSweepDegrees * frame / (kFrames - 1)) * kPi / 180.0;
    for (int py = 0; py < kFrameSize; ++py) {
        for (int px = 0; px < kFrameSize; ++px) {
            double r = 0.0, g = 0.0, b = 0.0;
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double x = px + (sx + 0.5) / kSamples;
                    const double y = py + (sy + 0.5) / kSamples;
                    if (std::hypot(x - kCentre, y - kCentre) >= kDiscRadius)
                        continue;
                    const Colour c = DiscAt(x, y, angle);
                    r += c.r;
                    g += c.g;
                    b += c.b;
                    ++covered;
                }
            }
            uint8_t* out = &rgba[(size_t(frame * kFrameSize + py) * kFrameSize + size_t(px)) * 4];
            if (covered == 0) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            // Straight (not premultiplied) alpha, as PNG keeps it.
            out[0] = uint8_t(std::lround(r / covered));
            out[1] = uint8_t(std::lround(g / covered));
            out[2] = uint8_t(std::lround(b / covered));
            out[3] = uint8_t(std::lround(255.0 * covered / (kSamples * kSamples)));
        }
    }
}

void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

bool EncodePng(const std::vector<uint8_t>& rgba, int width, int height, std::vector<uint8_t>& out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, &AppendBytes, &NoFlush);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(&rgba[size_t(y) * size_t(width) * 4]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

std::string AsSource(const std::vector<uint8_t>& png)
{
    std::string s;
    s += "// Generated by plugins/synth/artwork/MakeKnobFilmstrip.cpp; do not edit.\n";
    s += "#include \"KnobFilmstrip.h\"\n\n";
    s += "const unsigned char knobFilmstrip[] = {";
    char number[8];
    for (size_t i = 0; i < png.size(); ++i) {
        s += (i % 16 == 0) ? "\n    " : " ";
        std::snprintf(number, sizeof(number), "%u,", unsigned(png[i]));
        s += number;
    }
    s += "\n};\n\nconst int knobFilmstripSize = " + std::to_string(png.size()) + ";\n";
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUT.png OUT.cpp\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> rgba(size_t(kFrameSize) * kFrameSize * kFrames * 4, 0);
    for (int frame = 0; frame < kFrames; ++frame)
        DrawFrame(rgba, frame);
    std::vector<uint8_t> png;
    if (!EncodePng(rgba, kFrameSize, kFrameSize * kFrames, png)) {
        std::fprintf(stderr, "%s: cannot encode the PNG\n", argv[0]);
        return 1;
    }
    if (!WriteFile(argv[1], std::string(png.begin(), png.end())) || !WriteFile(argv[2], AsSource(png))) {
        std::fprintf(stderr, "%s: cannot write %s or %s\n", argv[0], argv[1], argv[2]);
        return 1;
    }
    return 0;
}
