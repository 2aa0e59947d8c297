// A JACK server of a test's own, which the test may kill: jackd on the dummy driver under a
// name no other server has, which every client of the test process then uses
// (JACK_DEFAULT_SERVER, set for as long as the object lives).
//
// The machine's JACK registry has 8 server slots, and a killed server keeps its slot until a
// server of the same name has started and stopped cleanly: the destructor does that when the
// last server was killed, then removes the server's files.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ScopedEnv.h"

extern char** environ;

class PrivateJackServer {
public:
    PrivateJackServer()
        : name("torvo-private-" + std::to_string(getpid()) + "-" + std::to_string(Counter()++)),
          server("JACK_DEFAULT_SERVER", name.c_str()),
          noStart("JACK_NO_START_SERVER", "1"),
          noReservation("JACK_NO_AUDIO_RESERVATION", "1")
    {
    }

    ~PrivateJackServer()
    {
        Stop();
        if (killed && Start())
            Stop();
        RemoveFiles();
    }

    PrivateJackServer(const PrivateJackServer&) = delete;
    PrivateJackServer& operator=(const PrivateJackServer&) = delete;

    const std::string& Name() const { return name; }

    // Starts the server; true once a client can attach (within 10 s).
    bool Start()
    {
        if (pid > 0)
            return true;
        // The link opens no client for half a second after its server went away
        // (JackCycleClock.h); a user takes longer than that to start a server again.
        if (killed)
            std::this_thread::sleep_until(killedAt + std::chrono::milliseconds(700));
        const std::string log = LogPath();
        std::vector<std::string> args = {"jackd", "--sync", "--no-realtime", "--name", name,
                                         "-d", "dummy", "-r", "44100", "-p", "256"};
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            // A test that crashes or is ended takes its server with it, stopped cleanly.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            execvp(argv[0], argv.data());
            _exit(127);
        }
        if (pid < 0)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Answers())
                return true;
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Ends the server at once, as a crash would: its clients are not told.
    void Kill()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        killed = true;
        killedAt = std::chrono::steady_clock::now();
    }

    // TERM, then KILL after 10 s.
    void Stop()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                killed = false;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        Kill();
    }

private:
    static int& Counter()
    {
        static int counter = 0;
        return counter;
    }

    std::string LogPath() const
    {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp != nullptr ? tmp : "/tmp") + "/" + name + ".log";
    }

    static int Spawn(const std::vector<std::string>& args, posix_spawn_file_actions_t* files, pid_t& child)
    {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        return posix_spawnp(&child, argv[0], files, nullptr, argv.data(), environ);
    }

    // jack_lsp in a process of its own: a client opened in the test process would take part
    // in libjack's bookkeeping of the clients under test.
    bool Answers() const
    {
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = -1;
        const int spawned = Spawn({"jack_lsp"}, &files, child);
        posix_spawn_file_actions_destroy(&files);
        int status = 0;
        return spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    void RemoveFiles() const
    {
        const std::string command = "rm -f /dev/shm/jack_" + name + "_* /dev/shm/jack_sem.*_" + name + "_* '" +
                                    LogPath() + "'";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "could not remove the files of JACK server %s\n", name.c_str());
    }

    const std::string name;
    ScopedEnv server, noStart, noReservation;
    pid_t pid = -1;
    bool killed = false;
    std::chrono::steady_clock::time_point killedAt;
};
