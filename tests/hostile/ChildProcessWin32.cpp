/*
 * Runs the child with CreateProcessW, its standard output and error on two pipes. A thread per
 * pipe collects the text while the calling thread waits for the process up to the bound and ends
 * it if it is still running. The threads are joined before the result is returned, as they write
 * straight into its strings. Text is UTF-8 outside and UTF-16 towards Windows, converted on the
 * way.
 */
#include <windows.h>

#include <map>
#include <thread>

#include "ChildProcess.h"
#include "PluginLibrary.h"

namespace hostile {

using torvohost::Widen;

namespace {

std::string Narrow(const std::wstring& wide)
{
    // With a length of -1 the count includes the terminating NUL: "ab" needs 3 bytes, and the
    // resize below cuts the string back to 2. A failed conversion gives an empty string.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], n, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(n - 1));
    return utf8;
}

// The environment block CreateProcessW takes: NAME=value strings, each ended by a NUL, the block
// by one more.
std::wstring EnvironmentBlock(const std::vector<EnvChange>& changes)
{
    std::map<std::wstring, std::wstring> variables;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        // Steps from string to string; an empty one marks the end of the block. Searching from the
        // second character splits "=C:=C:\dir" into the name "=C:" and the value "C:\dir".
        for (const wchar_t* e = block; *e != L'\0'; e += wcslen(e) + 1) {
            const wchar_t* eq = wcschr(e + 1, L'=');  // names of drive variables begin with '='
            if (eq != nullptr)
                variables[std::wstring(e, size_t(eq - e))] = eq + 1;
        }
        FreeEnvironmentStringsW(block);
    }
    for (const EnvChange& change : changes) {
        if (change.remove)
            variables.erase(Widen(change.name));
        else
            variables[Widen(change.name)] = Widen(change.value);
    }
    std::wstring out;
    for (const auto& v : variables)
        out += v.first + L"=" + v.second + L'\0';
    out += L'\0';
    return out;
}

void ReadAll(HANDLE pipe, std::string* sink)
{
    char buffer[4096];
    DWORD n = 0;
    // Blocks until data comes, and fails once the last write handle of the pipe is closed, which
    // ends the loop.
    while (ReadFile(pipe, buffer, sizeof(buffer), &n, nullptr) && n > 0)
        sink->append(buffer, n);
}

}  // namespace

std::string ThisProgram()
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return n > 0 ? Narrow(std::wstring(path, n)) : std::string();
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::vector<EnvChange>& environment, std::chrono::seconds bound)
{
    ChildResult result;
    // Quoted so that spaces stay within one argument: C:\t.exe with the argument a b becomes
    // "C:\t.exe" "a b". The program has to come first, since CreateProcessW gets no separate
    // application name and takes it from here.
    std::wstring commandLine = L"\"" + Widen(program) + L"\"";
    for (const std::string& a : arguments)
        commandLine += L" \"" + Widen(a) + L"\"";
    std::wstring env = EnvironmentBlock(environment);

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0))
        return result;
    if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
        return result;
    }
    // Both ends were made inheritable; the read ends are taken back so that the child receives
    // only the ends it writes to.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    // The command line must be writable memory, as CreateProcessW may change it. The flag tells it
    // that the environment block is UTF-16.
    const BOOL created = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                        &env[0], nullptr, &startup, &process);
    // While the parent kept a write end open, the readers would never see the end of the pipe.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (!created) {
        CloseHandle(outRead);
        CloseHandle(errRead);
        return result;
    }
    result.started = true;
    // Reading starts before the wait: a child that fills a pipe nobody empties would block and
    // look like a hang.
    std::thread outReader(ReadAll, outRead, &result.out);
    std::thread errReader(ReadAll, errRead, &result.err);
    const DWORD waitMs = static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(bound).count());
    if (WaitForSingleObject(process.hProcess, waitMs) != WAIT_OBJECT_0) {
        result.timedOut = true;
        TerminateProcess(process.hProcess, 1);
        // TerminateProcess only starts the ending; this second wait makes sure the exit code is
        // final. It is then the 1 passed above.
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    // The code is unsigned, so a crash with 0xC0000005 shows as -1073741819. The signal field
    // stays 0 here.
    result.status = static_cast<int>(code);
    // The pipes close once the child and whatever it started have gone.
    outReader.join();
    // Closing the read handles has to wait for both joins, as the threads use them until then.
    errReader.join();
    CloseHandle(outRead);
    CloseHandle(errRead);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return result;
}

}  // namespace hostile
