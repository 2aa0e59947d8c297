// Standard output or standard error caught in a file while a test looks at what the code under
// test prints there (the librarian's "RefreshAllEditors" lines, a box written out for want of a
// display).
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace torvo_testing {

// The stream's file descriptor goes to a file while this lives; what it caught, googletest's own
// reports included, is written out to the stream afterwards.
class StreamCapture {
public:
    explicit StreamCapture(std::FILE* stream) : stream(stream), fd(fileno(stream))
    {
        Flush();
        file = std::tmpfile();
        saved = dup(fd);
        dup2(fileno(file), fd);
    }
    ~StreamCapture()
    {
        const std::string caught = Text();
        dup2(saved, fd);
        close(saved);
        std::fclose(file);
        std::fwrite(caught.data(), 1, caught.size(), stream);
        std::fflush(stream);
    }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    std::string Text()
    {
        Flush();
        std::string text;
        char buffer[4096];
        for (off_t at = 0;;) {
            const ssize_t n = pread(fileno(file), buffer, sizeof buffer, at);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
            at += n;
        }
        return text;
    }

    int Count(const std::string& line)
    {
        const std::string text = Text();
        int count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
            ++count;
        return count;
    }

    // Waits until `line` appeared at least `count` times; the count seen last.
    int WaitForCount(const std::string& line, int count,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int seen = Count(line);
        while (seen < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            seen = Count(line);
        }
        return seen;
    }

private:
    void Flush()
    {
        if (stream == stdout)
            std::cout.flush();
        else if (stream == stderr)
            std::cerr.flush();
        std::fflush(stream);
    }

    std::FILE* const stream;
    const int fd;
    std::FILE* file;
    int saved;
};

}  // namespace torvo_testing
