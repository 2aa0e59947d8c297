// The editor tests are their own X client, as a host is: Xlib set up for threads before any
// connection opens (JUCE's runs on its GUI thread, the tests' own on the test thread), and an
// X error handler in place, since JUCE in a plug-in installs none. On a server without a window
// manager JUCE asks for properties whose atoms nobody created yet (BadAtom); any other error
// fails the run.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<int> otherErrors{0};

int RecordError(Display*, XErrorEvent* error)
{
    if (error->error_code == BadAtom)
        return 0;
    ++otherErrors;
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
    if (otherErrors.load() != 0) {
        std::fprintf(stderr, "%d X errors other than BadAtom\n", otherErrors.load());
        return 1;
    }
    return result;
}
