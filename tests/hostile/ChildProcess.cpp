/*
 * Puts a child's end into words. The order of the tests matters: a child killed at the bound also
 * carries a signal on Linux, yet must read as a hang.
 */
#include "ChildProcess.h"

namespace hostile {

std::string Describe(const ChildResult& result)
{
    std::string text;
    if (!result.started)
        text = "did not start";
    else if (result.timedOut)
        text = "still running at the bound (a hang), killed";
    else if (result.signal != 0)
        text = "ended by signal " + std::to_string(result.signal);
    else
        text = "exit status " + std::to_string(result.status);
    return text + "\n--- standard output ---\n" + result.out + "\n--- standard error ---\n" + result.err;
}

}  // namespace hostile
