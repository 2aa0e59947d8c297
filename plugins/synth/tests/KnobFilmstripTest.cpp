// The embedded knob pictures: a PNG of the agreed format whose length is the whole file, 64
// frames of one disc that stays put, transparent around it, and a white pointer that turns in
// equal steps from 150 degrees left of straight up to 150 degrees right of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KnobFilmstrip.h"
#include "KnobFrames.h"

using knob_frames::Filmstrip;
using knob_frames::kFrameCount;
using knob_frames::kFrameSize;
using knob_frames::Rgba;

namespace {

uint32_t BigEndian(const unsigned char* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

Filmstrip Decoded()
{
    std::string error;
    Filmstrip strip = Filmstrip::FromMemory(knobFilmstrip, size_t(knobFilmstripSize), &error);
    EXPECT_TRUE(strip.Valid()) << error;
    return strip;
}

bool IsPointer(const Rgba& p) { return p.a == 255 && p.r > 200 && p.g > 200 && p.b > 200; }

// The pointer's direction in degrees clockwise from straight up: the direction of the centroid
// of its white pixels, seen from the frame's centre.
double PointerAngle(const Filmstrip& strip, int frame, int* count)
{
    double sx = 0.0, sy = 0.0;
    *count = 0;
    for (int y = 0; y < kFrameSize; ++y)
        for (int x = 0; x < kFrameSize; ++x)
            if (IsPointer(strip.At(frame, x, y))) {
                sx += x + 0.5 - 16.0;
                sy += y + 0.5 - 16.0;
                ++*count;
            }
    return std::atan2(sx, -sy) * 180.0 / std::acos(-1.0);
}

TEST(KnobFilmstrip, IsOneWholeRgbaPngOf32By2048)
{
    ASSERT_GT(knobFilmstripSize, 8 + 25 + 12);
    const unsigned char* b = knobFilmstrip;
    const unsigned char signature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    EXPECT_EQ(std::memcmp(b, signature, 8), 0);
    // The header chunk: 13 bytes of width, height, bit depth, colour type, compression,
    // filter and interlace method.
    EXPECT_EQ(BigEndian(b + 8), 13u);
    EXPECT_EQ(std::memcmp(b + 12, "IHDR", 4), 0);
    EXPECT_EQ(BigEndian(b + 16), 32u);
    EXPECT_EQ(BigEndian(b + 20), 2048u);
    EXPECT_EQ(b[24], 8) << "bit depth";
    EXPECT_EQ(b[25], 6) << "colour type RGBA";
    EXPECT_EQ(b[28], 0) << "not interlaced";
    // The length is the file's: it ends with the empty end chunk and its checksum.
    const unsigned char* end = b + knobFilmstripSize - 12;
    EXPECT_EQ(BigEndian(end), 0u);
    EXPECT_EQ(std::memcmp(end + 4, "IEND", 4), 0);
    EXPECT_EQ(BigEndian(end + 8), 0xAE426082u);

    const Filmstrip strip = Decoded();
    EXPECT_EQ(strip.Width(), kFrameSize);
    EXPECT_EQ(strip.Height(), kFrameSize * kFrameCount);
}

TEST(KnobFilmstrip, EveryFrameIsTheSameDiscWithNothingAroundIt)
{
    const Filmstrip strip = Decoded();
    ASSERT_TRUE(strip.Valid());
    for (int frame = 0; frame < kFrameCount; ++frame) {
        int mismatches = 0, visibleOutside = 0, holesInside = 0;
        for (int y = 0; y < kFrameSize; ++y)
            for (int x = 0; x < kFrameSize; ++x) {
                const Rgba p = strip.At(frame, x, y);
                // The silhouette (alpha) never changes from frame to frame: only the pointer
                // moves.
                if (p.a != strip.At(0, x, y).a)
                    ++mismatches;
                const double r = std::hypot(x + 0.5 - 16.0, y + 0.5 - 16.0);
                if (r > 15.5 && p.a != 0)
                    ++visibleOutside;
                if (r < 12.0 && p.a != 255)
                    ++holesInside;
            }
        EXPECT_EQ(mismatches, 0) << "frame " << frame;
        EXPECT_EQ(visibleOutside, 0) << "frame " << frame << ": pixels outside the disc";
        EXPECT_EQ(holesInside, 0) << "frame " << frame << ": see-through pixels inside the disc";
        for (int i = 0; i < kFrameSize; ++i) {
            EXPECT_EQ(strip.At(frame, i, 0).a, 0);
            EXPECT_EQ(strip.At(frame, i, kFrameSize - 1).a, 0);
            EXPECT_EQ(strip.At(frame, 0, i).a, 0);
            EXPECT_EQ(strip.At(frame, kFrameSize - 1, i).a, 0);
        }
    }
}

TEST(KnobFilmstrip, TheDiscIsDarkAndShaded)
{
    const Filmstrip strip = Decoded();
    ASSERT_TRUE(strip.Valid());
    double sum = 0.0;
    int count = 0, darkest = 255, brightest = 0;
    for (int y = 0; y < kFrameSize; ++y)
        for (int x = 0; x < kFrameSize; ++x) {
            const Rgba p = strip.At(0, x, y);
            if (p.a != 255 || IsPointer(p))
                continue;
            const int grey = (p.r + p.g + p.b) / 3;
            sum += grey;
            ++count;
            darkest = std::min(darkest, grey);
            brightest = std::max(brightest, grey);
        }
    ASSERT_GT(count, 300);
    EXPECT_LT(sum / count, 100.0) << "not a dark disc";
    EXPECT_GT(brightest - darkest, 40) << "not shaded";
}

TEST(KnobFilmstrip, PointerTurnsThrough300DegreesInEqualSteps)
{
    const Filmstrip strip = Decoded();
    ASSERT_TRUE(strip.Valid());
    const double step = 300.0 / 63.0;
    for (int frame = 0; frame < kFrameCount; ++frame) {
        int count = 0;
        const double angle = PointerAngle(strip, frame, &count);
        EXPECT_GE(count, 8) << "frame " << frame << " has hardly any pointer";
        EXPECT_NEAR(angle, -150.0 + step * frame, 2.0) << "frame " << frame;
    }
    // Each frame differs from the next: the knob can show every one of them.
    for (int frame = 0; frame + 1 < kFrameCount; ++frame) {
        int differing = 0;
        for (int y = 0; y < kFrameSize; ++y)
            for (int x = 0; x < kFrameSize; ++x) {
                const Rgba a = strip.At(frame, x, y), b = strip.At(frame + 1, x, y);
                differing += a.r != b.r || a.g != b.g || a.b != b.b;
            }
        EXPECT_GT(differing, 4) << "frames " << frame << " and " << frame + 1;
    }
}

}  // namespace
