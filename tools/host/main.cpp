// torvo-host: load a deliverable without a DAW, print what a host sees, render audio.
//
//   torvo-host info PLUGIN.so
//   torvo-host render PLUGIN.so OUT.wav [--input IN.wav | --test-signal SECONDS | --seconds SECONDS]
//              [--rate HZ] [--block FRAMES] [--tempo BPM|none] [--param INDEX=VALUE]...
//              [--note START:NOTE:VELOCITY:LENGTH]...   (START and LENGTH in seconds)
//   torvo-host editor PLUGIN.so [--seconds SECONDS] [--click X,Y]... [--drag X0,Y0,X1,Y1]...
//              [--screenshot OUT.png] [--no-idle]        (needs an X server: DISPLAY)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "EditorHost.h"
#include "HeadlessHost.h"

namespace {

int Usage()
{
    std::cerr << "usage: torvo-host info PLUGIN.so\n"
                 "       torvo-host render PLUGIN.so OUT.wav [--input IN.wav | --test-signal S | --seconds S]\n"
                 "                  [--rate HZ] [--block N] [--tempo BPM|none] [--param I=V]...\n"
                 "                  [--note START:NOTE:VELOCITY:LENGTH]...\n"
                 "       torvo-host editor PLUGIN.so [--seconds S] [--click X,Y]... [--drag X0,Y0,X1,Y1]...\n"
                 "                  [--screenshot OUT.png] [--no-idle]\n";
    return 2;
}

// Plucked A-minor chords on every eighth note at 120 BPM: something with attacks and a
// steady pitch to hear a gate, a repeat or a crusher on.
std::vector<std::vector<float>> TestSignal(double seconds, float rate)
{
    const size_t frames = size_t(std::max(0.0, seconds) * rate);
    std::vector<std::vector<float>> out(2, std::vector<float>(frames, 0.0f));
    const double pitches[3] = {220.0, 261.63, 329.63};
    const double eighth = 0.25;
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double sinceAttack = std::fmod(t, eighth);
        const double envelope = std::exp(-sinceAttack * 9.0);
        double v = 0.0;
        for (double f : pitches)
            for (int h = 1; h <= 6; ++h)
                v += std::sin(2.0 * M_PI * f * h * t) / h;
        const float s = float(0.08 * envelope * v);
        out[0][i] = s;
        out[1][i] = s;
    }
    return out;
}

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
    double testSeconds = -1, seconds = -1;
    float rate = 44100.0f;
    int block = 512;
    std::optional<double> tempo = 120.0;
    std::vector<std::pair<int, float>> params;
    std::vector<std::string> notes;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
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
            tempo = v == "none" ? std::optional<double>() : std::optional<double>(std::atof(v.c_str()));
        } else if (arg == "--param") {
            const std::string v = value();
            const size_t eq = v.find('=');
            if (eq == std::string::npos)
                return Usage();
            params.emplace_back(std::atoi(v.substr(0, eq).c_str()), float(std::atof(v.substr(eq + 1).c_str())));
        } else if (arg == "--note")
            notes.push_back(value());
        else
            return Usage();
    }

    std::vector<std::vector<float>> input;
    std::string error;
    if (!inputPath.empty()) {
        if (!torvohost::ReadWav(inputPath, input, rate, &error)) {
            std::cerr << error << "\n";
            return 1;
        }
    } else if (testSeconds >= 0) {
        input = TestSignal(testSeconds, rate);
    } else {
        input.assign(2, std::vector<float>(size_t(std::max(0.0, seconds < 0 ? 2.0 : seconds) * rate), 0.0f));
    }

    std::vector<torvohost::MidiEvent> events;
    for (const std::string& n : notes)
        if (!ParseNote(n, rate, events)) {
            std::cerr << "bad --note " << n << " (START:NOTE:VELOCITY:LENGTH)\n";
            return 2;
        }

    auto plugin = torvohost::LoadedPlugin::Load(path, &error);
    if (!plugin) {
        std::cerr << error << "\n";
        return 1;
    }
    plugin->SetHostTempo(tempo);
    plugin->SetSampleRate(rate);
    for (const auto& [index, v] : params)
        plugin->SetParameter(index, v);
    const auto output = plugin->Render(input, block, events);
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
            std::vector<int> g(4, 0);
            const int wanted = arg == "--click" ? 2 : 4;
            if (std::sscanf(v.c_str(), "%d,%d,%d,%d", &g[0], &g[1], &g[2], &g[3]) != wanted) {
                std::cerr << "bad " << arg << " " << v << "\n";
                return Usage();
            }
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
        auto window = torvohost::EditorWindow::Open(*plugin, &error);
        if (!window) {
            std::cerr << error << "\n";
            return 1;
        }
        std::cout << "editor: " << window->Width() << " x " << window->Height() << "\n";
        auto wait = [&](double s) {
            const auto duration = std::chrono::milliseconds(int64_t(std::max(0.0, s) * 1000.0));
            if (idle)
                window->Idle(duration);
            else
                std::this_thread::sleep_for(duration);
        };
        wait(0.3);
        for (const auto& g : gestures) {
            if (g.size() == 2)
                window->Click(g[0], g[1]);
            else
                window->Drag(g[0], g[1], g[2], g[3]);
            wait(0.1);
        }
        wait(seconds);
        for (const auto& child : window->Children())
            std::cout << "child window 0x" << std::hex << child.id << std::dec << " at " << child.x << ", " << child.y
                      << " size " << child.width << " x " << child.height << (child.viewable ? "" : " (hidden)")
                      << "\n";
        if (!screenshot.empty()) {
            if (window->SaveScreenshot(screenshot, &error)) {
                std::cout << screenshot << "\n";
            } else {
                std::cerr << error << "\n";
                status = 1;
            }
        }
    }
    plugin.reset();
    for (const auto& e : torvohost::XErrorsSeen())
        std::cout << "X error: " << torvohost::XErrorName(e.errorCode) << " on request " << e.requestCode << "."
                  << e.minorCode << (e.hostConnection ? " (host)" : " (plug-in)") << "\n";
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "info")
        return Info(argv[2]);
    if (argc >= 4 && std::string(argv[1]) == "render")
        return Render(argc, argv);
    if (argc >= 3 && std::string(argv[1]) == "editor")
        return Editor(argc, argv);
    return Usage();
}
