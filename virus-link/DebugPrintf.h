// The trace hook of the Virus plug-ins and their link. It writes nothing: the system keeps no
// log. The format attribute still checks every trace's arguments at compile time.
#pragma once

void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
