// The trace hook of the Virus plug-ins and their link. It writes nothing: the system keeps no
// log. The format attribute still checks every trace's arguments at compile time.
#pragma once

#if defined(__MINGW32__)
// mingw's `printf` archetype is Microsoft's (no %zu); the traces are C99 formats everywhere.
void DebugPrintf(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif
