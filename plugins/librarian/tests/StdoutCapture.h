// Standard output caught in a file, to count the librarian's "RefreshAllEditors" lines.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace librarian_test {

using namespace std::chrono_literals;

// Standard output (file descriptor 1) goes to a file while this lives; what it caught,
// googletest's own reports included, is written out afterwards.
class StdoutCapture {
public:
    StdoutCapture()
    {
        std::cout.flush();
        std::fflush(stdout);
        file = std::tmpfile();
        saved = dup(1);
        dup2(fileno(file), 1);
    }
    ~StdoutCapture()
    {
        const std::string caught = Text();
        dup2(saved, 1);
        close(saved);
        std::fclose(file);
        std::fwrite(caught.data(), 1, caught.size(), stdout);
        std::fflush(stdout);
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    std::string Text()
    {
        std::cout.flush();
        std::fflush(stdout);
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
    int WaitForCount(const std::string& line, int count, std::chrono::milliseconds timeout = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int seen = Count(line);
        while (seen < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
            seen = Count(line);
        }
        return seen;
    }

private:
    std::FILE* file;
    int saved;
};

inline const std::string kRefreshLine = "RefreshAllEditors\n";

}  // namespace librarian_test
