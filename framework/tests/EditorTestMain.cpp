// The editor tests are their own X client, as a host is: Xlib set up for threads before any
// connection opens (JUCE's runs on its GUI thread, the tests' own on the test thread), and an
// X error handler in place, since JUCE in a plug-in installs none. Any X error fails the run: a
// host whose handler ends the process on an error it did not trap would not survive it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<int> errors{0};

int RecordError(Display*, XErrorEvent* error)
{
    ++errors;
    std::fprintf(stderr, "X error %d, request %d.%d, resource 0x%lx\n", error->error_code, error->request_code,
                 error->minor_code, error->resourceid);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    XInitThreads();
    XSetErrorHandler(&RecordError);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (errors.load() != 0) {
        std::fprintf(stderr, "%d X errors\n", errors.load());
        return 1;
    }
    return result;
}
