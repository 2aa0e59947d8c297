// torvo-host: load a deliverable without a DAW, print what a host sees, render audio.
//
//   torvo-host info PLUGIN.so
//   torvo-host render PLUGIN.so OUT.wav [--input IN.wav | --test-signal SECONDS | --seconds SECONDS]
//              [--rate HZ] [--block FRAMES] [--tempo BPM|none] [--param INDEX=VALUE]...
//              [--param-at SECONDS:INDEX=VALUE]... [--note START:NOTE:VELOCITY:LENGTH]...
//              (START, LENGTH and SECONDS in seconds)
//   torvo-host editor PLUGIN.so [--seconds SECONDS] [--click X,Y]... [--drag X0,Y0,X1,Y1]...
//              [--screenshot OUT.png] [--no-idle]        (on Linux it needs an X server: DISPLAY)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "EditorHost.h"
#include "HeadlessHost.h"

namespace {

// Goes to stderr, so stdout carries only results, and returns 2 so that a caller can write `return
// Usage()` or `std::exit(Usage())`. Status 1 is left for a plug-in, file or editor that fails.
int Usage()
{
    std::cerr << "usage: torvo-host info PLUGIN.so\n"
                 "       torvo-host render PLUGIN.so OUT.wav [--input IN.wav | --test-signal S | --seconds S]\n"
                 "                  [--rate HZ] [--block N] [--tempo BPM|none] [--param I=V]...\n"
                 "                  [--param-at SECONDS:I=V]... [--note START:NOTE:VELOCITY:LENGTH]...\n"
                 "       torvo-host editor PLUGIN.so [--seconds S] [--click X,Y]... [--drag X0,Y0,X1,Y1]...\n"
                 "                  [--screenshot OUT.png] [--no-idle]\n";
    return 2;
}

// Plucked A-minor chords on every eighth note at 120 BPM: something with attacks and a
// steady pitch to hear a gate, a repeat or a crusher on.
std::vector<std::vector<float>> TestSignal(double seconds, float rate)
{
    // A negative length counts as zero and gives two empty channels.
    const size_t frames = size_t(std::max(0.0, seconds) * rate);
    std::vector<std::vector<float>> out(2, std::vector<float>(frames, 0.0f));
    const double pitches[3] = {220.0, 261.63, 329.63};
    const double eighth = 0.25;
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        // The envelope restarts at each multiple of 0.25 s, having fallen to exp(-2.25), about
        // 0.11, by the next attack. The sines below run on `t` itself, so their phase is not
        // reset.
        const double sinceAttack = std::fmod(t, eighth);
        const double envelope = std::exp(-sinceAttack * 9.0);
        double v = 0.0;
        for (double f : pitches)
            for (int h = 1; h <= 6; ++h)
                v += std::sin(2.0 * M_PI * f * h * t) / h;
        // Six partials weighted 1/h add up to at most 2.45 per pitch, 7.35 for all three; times
        // 0.08 the peak stays below 0.59 of full scale.
        const float s = float(0.08 * envelope * v);
        out[0][i] = s;
        out[1][i] = s;
    }
    return out;
}

// A parameter change the host makes between two blocks, at a frame of the render.
struct TimedParameter {
    // Counted from the start of the whole render, not of a stretch or block.
    int64_t frame;
    int index;
    float value;
};

// Splits at the first '=': "3=0.5" gives index 3 and value 0.5. False only when there is no '=';
// atoi and atof read text that is no number as 0.
bool ParseParameter(const std::string& text, int& index, float& value)
{
    const size_t eq = text.find('=');
    if (eq == std::string::npos)
        return false;
    index = std::atoi(text.substr(0, eq).c_str());
    value = float(std::atof(text.substr(eq + 1).c_str()));
    return true;
}

bool ParseTimedParameter(const std::string& text, float rate, std::vector<TimedParameter>& changes)
{
    // The first colon ends the time and the rest goes through ParseParameter: "1.5:3=0.5" at 44100
    // Hz becomes frame 66150, index 3, value 0.5. Nothing is appended when a separator is missing.
    const size_t colon = text.find(':');
    TimedParameter change{};
    if (colon == std::string::npos || !ParseParameter(text.substr(colon + 1), change.index, change.value))
        return false;
    // A time before zero becomes frame 0, so the change is made ahead of the first block.
    change.frame = int64_t(std::max(0.0, std::atof(text.substr(0, colon).c_str())) * rate);
    changes.push_back(change);
    return true;
}

// Renders in stretches between the timed parameter changes; each change is made before the
// blocks that start at its frame, and notes keep their absolute positions.
std::vector<std::vector<float>> RenderWithChanges(torvohost::LoadedPlugin& plugin,
                                                  const std::vector<std::vector<float>>& input, int block,
                                                  const std::vector<torvohost::MidiEvent>& events,
                                                  std::vector<TimedParameter> changes)
{
    // Stable, so changes at the same frame keep their command-line order and the last one given
    // for an index wins.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const TimedParameter& a, const TimedParameter& b) { return a.frame < b.frame; });
    const int64_t total = int64_t(input[0].size());
    std::vector<std::vector<float>> out(2);
    size_t next = 0;
    int64_t start = 0;
    // With 1000 frames and changes at 300, 300 and 5000, the stretches are 0..300 and 300..1000.
    // Both changes at 300 are made between them, and the one at 5000 is never made.
    while (start < total || next < changes.size()) {
        // Takes every change that is due, so the next one left lies beyond `start`. That keeps
        // each stretch at least one frame long and the loop moving forward.
        for (; next < changes.size() && changes[next].frame <= start; ++next)
            plugin.SetParameter(changes[next].index, changes[next].value);
        // Reached when changes remain at or past the end. One exactly at the end, or at frame 0 of
        // an empty input, has just been made.
        if (start >= total)
            break;
        const int64_t end = next < changes.size() ? std::min(changes[next].frame, total) : total;
        std::vector<std::vector<float>> stretch(2);
        for (size_t c = 0; c < 2; ++c)
            stretch[c].assign(input[c].begin() + start, input[c].begin() + end);
        std::vector<torvohost::MidiEvent> local;
        // The end is exclusive, so an event on a boundary goes to the later stretch only, after
        // the change made there. Events at or past the last frame fall in no stretch, so a note
        // that outlasts the input gets no note-off.
        for (const torvohost::MidiEvent& e : events)
            if (e.offset >= start && e.offset < end) {
                local.push_back(e);
                // Render gets offsets relative to its stretch: an event at 450 in the stretch
                // starting at 300 is passed as 150.
                local.back().offset = int32_t(e.offset - start);
            }
        const auto rendered = plugin.Render(stretch, block, local);
        for (size_t c = 0; c < 2; ++c)
            out[c].insert(out[c].end(), rendered[c].begin(), rendered[c].end());
        start = end;
    }
    return out;
}

// All four fields are required. "0.5:60:100:0.25" at 44100 Hz gives a note-on at frame 22050 and a
// note-off at 33075.
bool ParseNote(const std::string& text, float rate, std::vector<torvohost::MidiEvent>& events)
{
    double start = 0, length = 0;
    int note = 0, velocity = 0;
    if (std::sscanf(text.c_str(), "%lf:%d:%d:%lf", &start, &note, &velocity, &length) != 4)
        return false;
    events.push_back(torvohost::NoteOn(int32_t(start * rate), 0, note, velocity));
    events.push_back(torvohost::NoteOff(int32_t((start + length) * rate), 0, note, 0));
    return true;
}

int Info(const std::string& path)
{
    std::string error;
    auto plugin = torvohost::LoadedPlugin::Load(path, &error);
    if (!plugin) {
        std::cerr << error << "\n";
        return 1;
    }
    std::cout << plugin->Identity();
    return 0;
}

int Render(int argc, char** argv)
{
    const std::string path = argv[2];
    const std::string outPath = argv[3];
    std::string inputPath;
    // -1 means the option was not given, so an explicit 0 still counts as a length.
    double testSeconds = -1, seconds = -1;
    float rate = 44100.0f;
    int block = 512;
    std::optional<double> tempo = 120.0;
    std::vector<std::pair<int, float>> params;
    // Timed changes and notes stay as text until the input is read, because turning seconds into
    // frames needs the final rate and ReadWav is handed `rate` too.
    std::vector<std::string> timedParams;
    std::vector<std::string> notes;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves `i` on to the option's value, so each branch must call it exactly once. With no
        // argument left it ends the process with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << arg << " needs a value\n";
                std::exit(Usage());
            }
            return argv[++i];
        };
        if (arg == "--input")
            inputPath = value();
        else if (arg == "--test-signal")
            testSeconds = std::atof(value().c_str());
        else if (arg == "--seconds")
            seconds = std::atof(value().c_str());
        else if (arg == "--rate")
            rate = float(std::atof(value().c_str()));
        else if (arg == "--block")
            block = std::atoi(value().c_str());
        else if (arg == "--tempo") {
            const std::string v = value();
            // An empty optional stands for "none", which is different from a tempo of 0.
            tempo = v == "none" ? std::optional<double>() : std::optional<double>(std::atof(v.c_str()));
        } else if (arg == "--param") {
            int index = 0;
            float v = 0.0f;
            if (!ParseParameter(value(), index, v))
                return Usage();
            params.emplace_back(index, v);
        } else if (arg == "--param-at")
            timedParams.push_back(value());
        else if (arg == "--note")
            notes.push_back(value());
        else
            return Usage();
    }

    std::vector<std::vector<float>> input;
    std::string error;
    // An input file wins over a test signal, and either wins over --seconds, whatever their order
    // on the command line.
    if (!inputPath.empty()) {
        if (!torvohost::ReadWav(inputPath, input, rate, &error)) {
            std::cerr << error << "\n";
            return 1;
        }
    } else if (testSeconds >= 0) {
        input = TestSignal(testSeconds, rate);
    } else {
        // Silence for plug-ins that are played by notes: 2 seconds unless --seconds is given, so
        // 88200 frames a channel at 44100 Hz.
        input.assign(2, std::vector<float>(size_t(std::max(0.0, seconds < 0 ? 2.0 : seconds) * rate), 0.0f));
    }

    std::vector<torvohost::MidiEvent> events;
    for (const std::string& n : notes)
        if (!ParseNote(n, rate, events)) {
            std::cerr << "bad --note " << n << " (START:NOTE:VELOCITY:LENGTH)\n";
            return 2;
        }
    std::vector<TimedParameter> changes;
    for (const std::string& p : timedParams)
        if (!ParseTimedParameter(p, rate, changes)) {
            std::cerr << "bad --param-at " << p << " (SECONDS:INDEX=VALUE)\n";
            return 2;
        }

    // Loaded only once the options, input, notes and timed changes have been accepted, so a
    // mistake in them ends the run before any plug-in code is loaded.
    auto plugin = torvohost::LoadedPlugin::Load(path, &error);
    if (!plugin) {
        std::cerr << error << "\n";
        return 1;
    }
    plugin->SetHostTempo(tempo);
    plugin->SetSampleRate(rate);
    // Made before rendering starts, so a --param-at for the same index at time 0 comes later and
    // replaces the value.
    for (const auto& [index, v] : params)
        plugin->SetParameter(index, v);
    const auto output = RenderWithChanges(*plugin, input, block, events, changes);
    if (!torvohost::WriteWav(outPath, output, rate, &error)) {
        std::cerr << error << "\n";
        return 1;
    }
    std::cout << outPath << "\n";
    return 0;
}

// Shows the plug-in's editor in a host window for a while, with the given clicks and drags (in
// the window's coordinates, in order), and reports what the host saw.
int Editor(int argc, char** argv)
{
    const std::string path = argv[2];
    double seconds = 1.0;
    std::string screenshot;
    bool idle = true;
    std::vector<std::vector<int>> gestures;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << arg << " needs a value\n";
                std::exit(Usage());
            }
            return argv[++i];
        };
        if (arg == "--seconds") {
            seconds = std::atof(value().c_str());
        } else if (arg == "--screenshot") {
            screenshot = value();
        } else if (arg == "--no-idle") {
            idle = false;
        } else if (arg == "--click" || arg == "--drag") {
            const std::string v = value();
            // sscanf answers how many numbers it read, which must be exactly 2 for a click and 4
            // for a drag; "10,20,30" fails for both.
            std::vector<int> g(4, 0);
            const int wanted = arg == "--click" ? 2 : 4;
            if (std::sscanf(v.c_str(), "%d,%d,%d,%d", &g[0], &g[1], &g[2], &g[3]) != wanted) {
                std::cerr << "bad " << arg << " " << v << "\n";
                return Usage();
            }
            // The length is what later tells a click from a drag.
            g.resize(size_t(wanted));
            gestures.push_back(g);
        } else {
            return Usage();
        }
    }
    std::string error;
    auto plugin = torvohost::LoadedPlugin::Load(path, &error);
    if (!plugin) {
        std::cerr << error << "\n";
        return 1;
    }
    int status = 0;
    {
        // The inner block destroys the window before the plug-in is released, since the editor
        // belongs to the loaded plug-in.
        auto window = torvohost::EditorWindow::Open(*plugin, &error);
        if (!window) {
            std::cerr << error << "\n";
            return 1;
        }
        std::cout << "editor: " << window->Width() << " x " << window->Height() << "\n";
        // With --no-idle the same time passes without a call to Idle, as in a host that leaves the
        // editor unserved. Negative times count as zero.
        auto wait = [&](double s) {
            const auto duration = std::chrono::milliseconds(int64_t(std::max(0.0, s) * 1000.0));
            if (idle)
                window->Idle(duration);
            else
                std::this_thread::sleep_for(duration);
        };
        // Gives the editor time to come up before the first gesture; the 0.1 s after each gesture
        // lets it be handled before the next.
        wait(0.3);
        for (const auto& g : gestures) {
            if (g.size() == 2)
                window->Click(g[0], g[1]);
            else
                window->Drag(g[0], g[1], g[2], g[3]);
            wait(0.1);
        }
        // --seconds counts from the end of the gestures, so the child windows and screenshot show
        // the state after them.
        wait(seconds);
        // std::hex stays set on the stream, so std::dec must follow the id or the positions and
        // sizes would print in hex.
        for (const auto& child : window->Children())
            std::cout << "child window 0x" << std::hex << child.id << std::dec << " at " << child.x << ", " << child.y
                      << " size " << child.width << " x " << child.height << (child.viewable ? "" : " (hidden)")
                      << "\n";
        if (!screenshot.empty()) {
            if (window->SaveScreenshot(screenshot, &error)) {
                std::cout << screenshot << "\n";
            } else {
                std::cerr << error << "\n";
                // Only the status is set, so the editor is still closed and the X errors are still
                // reported.
                status = 1;
            }
        }
    }
    // Released before the X errors are listed, so those raised while the window and plug-in close
    // are included. They are printed but leave the status unchanged.
    plugin.reset();
#if !defined(_WIN32)
    for (const auto& e : torvohost::XErrorsSeen())
        std::cout << "X error: " << torvohost::XErrorName(e.errorCode) << " on request " << e.requestCode << "."
                  << e.minorCode << (e.hostConnection ? " (host)" : " (plug-in)") << "\n";
#endif
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    // The argument counts guarantee the argv entries each command reads unchecked: argv[2] for all
    // three, argv[3] for render.
    if (argc >= 3 && std::string(argv[1]) == "info")
        return Info(argv[2]);
    if (argc >= 4 && std::string(argv[1]) == "render")
        return Render(argc, argv);
    if (argc >= 3 && std::string(argv[1]) == "editor")
        return Editor(argc, argv);
    return Usage();
}
