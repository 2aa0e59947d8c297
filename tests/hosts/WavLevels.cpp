// torvo-wav-levels: the peak level of a WAV file, as a whole and within stretches of it, for the
// scripts that check what a real host rendered.
//
//   torvo-wav-levels FILE.wav [FROM:TO]...      (FROM and TO in seconds)
//
// Prints "frames N rate R", then "all P" and one "FROM:TO P" line per stretch, P being the peak
// of both channels in dBFS ("-inf" for digital silence). Exit status 2 when the file cannot be
// read or a stretch is malformed or lies outside the file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "HeadlessHost.h"

namespace {

std::string Decibels(float peak)
{
    if (!(peak > 0.0f))
        return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 20.0 * std::log10(double(peak)));
    return text;
}

float Peak(const std::vector<std::vector<float>>& channels, size_t from, size_t to)
{
    float peak = 0.0f;
    for (const auto& channel : channels)
        for (size_t i = from; i < to && i < channel.size(); ++i)
            peak = std::max(peak, std::fabs(channel[i]));
    return peak;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: torvo-wav-levels FILE.wav [FROM:TO]...\n");
        return 2;
    }
    std::vector<std::vector<float>> channels;
    float rate = 0.0f;
    std::string error;
    if (!torvohost::ReadWav(argv[1], channels, rate, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    const size_t frames = channels.empty() ? 0 : channels[0].size();
    std::printf("frames %zu rate %.0f\n", frames, double(rate));
    std::printf("all %s\n", Decibels(Peak(channels, 0, frames)).c_str());
    for (int i = 2; i < argc; ++i) {
        const std::string range = argv[i];
        const size_t colon = range.find(':');
        char* end = nullptr;
        const double from = std::strtod(range.c_str(), &end);
        const bool fromOk = colon != std::string::npos && end == range.c_str() + colon;
        const double to = fromOk ? std::strtod(range.c_str() + colon + 1, &end) : 0.0;
        const size_t first = size_t(std::max(0.0, from) * rate);
        const size_t last = size_t(std::max(0.0, to) * rate);
        if (!fromOk || *end != '\0' || !(from >= 0.0) || !(to > from) || last > frames) {
            std::fprintf(stderr, "not a stretch of %s: %s\n", argv[1], argv[i]);
            return 2;
        }
        std::printf("%s %s\n", range.c_str(), Decibels(Peak(channels, first, last)).c_str());
    }
    return 0;
}
