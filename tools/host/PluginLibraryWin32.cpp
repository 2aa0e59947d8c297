/*
 * Loads, searches and frees a plug-in DLL through the Win32 loader, passing its HMODULE as void*
 * so that PluginLibrary.h needs no windows.h.
 */
#include <windows.h>

#include "PluginLibrary.h"

namespace torvohost {

namespace {

std::string SystemMessage(DWORD code)
{
    char* text = nullptr;
    // ALLOCATE_BUFFER makes the call allocate the text and store its address in `text`, hence the
    // cast; LocalFree must release it.
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = text != nullptr ? text : "error " + std::to_string(code);
    if (text != nullptr)
        LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

}  // namespace

std::wstring Widen(const std::string& utf8)
{
    // Length -1 counts the terminating zero too: "abc" gives 4, and the resize below trims the
    // result to 3.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

void* OpenPluginLibrary(const std::string& path, std::string* error)
{
    HMODULE library = LoadLibraryW(Widen(path).c_str());
    // Read at once, since a later system call may overwrite the thread's error code.
    if (library == nullptr && error != nullptr)
        *error = SystemMessage(GetLastError());
    return reinterpret_cast<void*>(library);
}

void* FindEntryPoint(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void ClosePluginLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace torvohost
