/*
 * Runs the child with posix_spawn, its standard output and error each on a pipe, and reads both
 * from a single poll loop. One deadline covers the reading and the wait for the child's end after
 * it. Every path past a successful spawn reaps the child, killing it first if the deadline has
 * passed.
 */
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "ChildProcess.h"

extern char** environ;

namespace hostile {

std::string ThisProgram()
{
    char path[4096];
    // readlink writes no terminating NUL, so the string is built from the returned length; a
    // failure gives an empty string.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::vector<EnvChange>& environment, std::chrono::seconds bound)
{
    ChildResult result;
    std::map<std::string, std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        // Split at the first '=', so A=b=c gives the name A and the value b=c.
        const char* eq = std::strchr(*e, '=');
        if (eq != nullptr)
            variables[std::string(*e, size_t(eq - *e))] = eq + 1;
    }
    // Applied in order: for a name that occurs twice, the later change wins.
    for (const EnvChange& change : environment) {
        if (change.remove)
            variables.erase(change.name);
        else
            variables[change.name] = change.value;
    }
    std::vector<std::string> envStrings;
    for (const auto& v : variables)
        envStrings.push_back(v.first + "=" + v.second);
    // The pointers are taken only once envStrings is complete, since a growing vector moves its
    // strings. Both vectors must live until the spawn; argv below follows the same rule.
    std::vector<char*> envp;
    for (std::string& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = {program};
    argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0)
        return result;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    pid_t pid = 0;
    // Returns an error number instead of setting errno. The program is taken as a path, with no
    // search through PATH.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copies of the write ends must go, or the reads below would never meet the end
    // of the output.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    result.started = true;

    const auto deadline = std::chrono::steady_clock::now() + bound;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        // Waits a second at most, then works out the time left anew: with 2500 ms left it waits up
        // to 1000. An interrupted poll simply goes round again. Watching both pipes keeps the
        // child from blocking on a full one while the other is read.
        if (poll(fds, 2, int(std::min<long long>(left.count(), 1000))) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // A hang-up counts as readable too, because output may still be waiting in the pipe;
            // the read tells when it is used up.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else {
                close(fds[i].fd);
                // poll skips a negative descriptor, and the loop after this one does not close it
                // a second time.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& fd : fds)
        if (fd.fd >= 0)
            close(fd.fd);
    // Both pipes closed: the child has ended, or left a process of its own holding them; the
    // bound still holds for its end.
    int status = 0;
    // A child killed above comes through here as well. Until it is reaped its pid cannot be
    // reused, so a second kill can reach no other process.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(2000);
    }
    // Only one of the two is set: exit(3) gives status 3 and signal 0, an abort gives signal 6 and
    // leaves status at -1.
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

}  // namespace hostile
