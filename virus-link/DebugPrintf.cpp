#include "DebugPrintf.h"

// Any thread.
void DebugPrintf(const char* format, ...)
{
    (void)format;
}
