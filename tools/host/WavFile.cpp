// The host's WAV files through libsndfile.
#include <sndfile.h>

#include <algorithm>

#include "HeadlessHost.h"

namespace torvohost {

bool ReadWav(const std::string& path, std::vector<std::vector<float>>& channels, float& sampleRate, std::string* error)
{
    // sf_open expects a zeroed info record when reading, and fills it from the file's header.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        if (error != nullptr)
            *error = std::string("cannot read ") + path + ": " + sf_strerror(nullptr);
        return false;
    }
    // Frames are interleaved: in a six-channel file, frame 2 starts at index 12, and its first two
    // samples are at 12 and 13.
    std::vector<float> interleaved(size_t(info.frames) * size_t(std::max(1, info.channels)));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    // Sized by the frames actually read, which may be fewer than the header promises.
    channels.assign(2, std::vector<float>(size_t(read), 0.0f));
    for (sf_count_t i = 0; i < read; ++i) {
        channels[0][size_t(i)] = interleaved[size_t(i) * size_t(info.channels)];
        channels[1][size_t(i)] = interleaved[size_t(i) * size_t(info.channels) + (info.channels > 1 ? 1 : 0)];
    }
    sampleRate = float(info.samplerate);
    return true;
}

// Writes 32-bit float stereo. The first channel sets the length, so a second one must be at least
// as long; a fractional sample rate is truncated.
bool WriteWav(const std::string& path, const std::vector<std::vector<float>>& channels, float sampleRate,
              std::string* error)
{
    SF_INFO info{};
    info.samplerate = int(sampleRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        if (error != nullptr)
            *error = std::string("cannot write ") + path + ": " + sf_strerror(nullptr);
        return false;
    }
    const size_t frames = channels.empty() ? 0 : channels[0].size();
    std::vector<float> interleaved(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = channels[0][i];
        // A single channel goes to both sides.
        interleaved[2 * i + 1] = channels.size() > 1 ? channels[1][i] : channels[0][i];
    }
    const sf_count_t written = sf_writef_float(file, interleaved.data(), sf_count_t(frames));
    sf_close(file);
    // Fewer frames written than asked, as on a full disk, count as failure.
    if (written != sf_count_t(frames)) {
        if (error != nullptr)
            *error = "short write to " + path;
        return false;
    }
    return true;
}

}  // namespace torvohost
