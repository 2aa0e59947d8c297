// The knob's pictures: one PNG of 32 x 2048 pixels, 64 frames of 32 x 32 stacked top to
// bottom, frame 0 the lowest knob position and frame 63 the highest. The build draws it with
// artwork/MakeKnobFilmstrip.cpp and embeds the bytes.
#pragma once

extern const unsigned char knobFilmstrip[];
extern const int knobFilmstripSize;

constexpr int kKnobFrameSize = 32;
constexpr int kKnobFrameCount = 64;
