// Standard output caught in a file, to count the librarian's "RefreshAllEditors" lines.
#pragma once

#include <cstdio>
#include <string>

#include "StreamCapture.h"

namespace librarian_test {

class StdoutCapture : public torvo_testing::StreamCapture {
public:
    StdoutCapture() : StreamCapture(stdout) {}
};

inline const std::string kRefreshLine = "RefreshAllEditors\n";

}  // namespace librarian_test
