// SPDX-License-Identifier: MIT
// The system services on Windows (built with mingw-w64; needs Windows 7 or later).
//
// Standard input: a GUI connects the engine through an anonymous pipe, a person types in a
// console window. A pipe is read by a thread of its own that blocks in ReadFile and hands what
// it reads to the engine through a buffer; the engine looks at that buffer at each clock check
// and, when it waits for input, sleeps on a condition variable. Neither side polls. (PeekNamedPipe
// answers only for Windows's own pipes, not for the pipes Wine gives a program started from
// Linux.) A console is read only when the engine asks for a line: the console echoes what is
// typed only while a read is under way, and keeps the line being edited where the read began
// (Wine's console draws it there), so a read kept waiting while the engine prints would put
// the typing on top of that output. Typing ahead
// waits in the console's input buffer, unseen, until the engine next waits for input; during a
// search the engine reads a line only once the buffer holds its Enter, which the read then
// takes at once. (The console's wait handle is signalled for every input event, key releases
// and focus changes included, so it cannot tell whether a read would return.) A file or a
// device is read directly, as a read of it never waits for a writer.
#define _WIN32_WINNT 0x0601
#include "platform/platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <cstring>
#include <vector>

namespace orza {

const char PATH_SEPARATORS[] = "\\/";

namespace {

HANDLE input_handle = INVALID_HANDLE_VALUE;
bool input_started = false;
bool input_console = false;  // standard input is a console window
bool console_rest = false;   // the console holds the rest of a line too long for the last read
bool console_ended = false;  // the console's input has ended (Ctrl+Z, or a read error)

// What the reading thread hands over. Never destroyed: the thread may still be in ReadFile, or
// just back from it, while the program ends.
struct InputThread {
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE changed;
    std::string waiting;  // read, not yet taken
    bool ended = false;   // the end of input (or a read error) was read
};
InputThread* reader = nullptr;  // set when standard input is read by the thread

DWORD WINAPI input_thread(void*) {
    char chunk[4096];
    for (;;) {
        DWORD n = 0;
        SetLastError(0);
        // Zero bytes read is the end too: the end of a Wine pipe.
        bool got = ReadFile(input_handle, chunk, sizeof chunk, &n, nullptr) && n > 0;
        EnterCriticalSection(&reader->lock);
        if (got)
            reader->waiting.append(chunk, n);
        else
            reader->ended = true;
        LeaveCriticalSection(&reader->lock);
        WakeConditionVariable(&reader->changed);
        if (!got) return 0;
    }
}

void start_input() {
    if (input_started) return;
    input_started = true;
    input_handle = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    input_console = GetConsoleMode(input_handle, &mode);
    if (input_console || GetFileType(input_handle) != FILE_TYPE_PIPE) return;
    InputThread* shared = new InputThread;
    InitializeCriticalSection(&shared->lock);
    InitializeConditionVariable(&shared->changed);
    reader = shared;
    HANDLE thread = CreateThread(nullptr, 0, input_thread, nullptr, 0, nullptr);
    if (!thread) {
        reader = nullptr;  // read directly, as a file
        return;
    }
    CloseHandle(thread);
}

// True when a read of the console would return at once: the rest of a long line, or a line ended
// by Enter in its input buffer (line input returns at the first Enter). The input buffer is
// looked at every 10 ms at most: each look is a call to the console's own process, which at
// every clock check of a search would take much of the processor's time under Wine.
bool console_line_waiting() {
    if (console_rest || console_ended) return true;
    static ULONGLONG looked = 0;
    ULONGLONG now = GetTickCount64();
    if (now - looked < 10) return false;
    looked = now;
    DWORD count = 0;
    if (!GetNumberOfConsoleInputEvents(input_handle, &count) || count == 0) return false;
    std::vector<INPUT_RECORD> events(count);
    if (!PeekConsoleInputW(input_handle, events.data(), count, &count)) return false;
    for (DWORD i = 0; i < count; i++) {
        const KEY_EVENT_RECORD& key = events[i].Event.KeyEvent;
        if (events[i].EventType == KEY_EVENT && key.bKeyDown &&
            (key.wVirtualKeyCode == VK_RETURN || key.uChar.UnicodeChar == L'\r'))
            return true;
    }
    return false;
}

// A line of the console (or as much of it as fits), read with the console's own line input and
// echo; 0 at its end.
size_t read_console(char* buffer, size_t size) {
    for (;;) {
        if (console_ended) return 0;
        DWORD n = 0;
        SetLastError(0);
        // Zero bytes read is the end too: a line that starts with Ctrl+Z.
        if (ReadFile(input_handle, buffer, DWORD(size), &n, nullptr) && n > 0) {
            console_rest = buffer[n - 1] != '\n';
            return n;
        }
        // Ctrl+C breaks off the read of the line being typed; where SIGINT is ignored (the
        // XBoard and UCI modes) the input goes on, as it does on Linux.
        if (GetLastError() == ERROR_OPERATION_ABORTED) continue;
        console_ended = true;
        return 0;
    }
}

std::wstring to_utf16(const std::string& text) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), &wide[0], n);
    return wide;
}

std::string to_utf8(const std::wstring& wide) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string text(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), &text[0], n, nullptr, nullptr);
    return text;
}

}  // namespace

void init_standard_streams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool standard_input_ready() {
    start_input();
    if (input_console) return console_line_waiting();
    if (!reader) return true;
    EnterCriticalSection(&reader->lock);
    bool ready = !reader->waiting.empty() || reader->ended;
    LeaveCriticalSection(&reader->lock);
    return ready;
}

size_t read_standard_input(char* buffer, size_t size) {
    start_input();
    if (input_console) return read_console(buffer, size);
    if (!reader) {
        DWORD n = 0;
        if (!ReadFile(input_handle, buffer, DWORD(size), &n, nullptr)) return 0;
        return n;
    }
    EnterCriticalSection(&reader->lock);
    while (reader->waiting.empty() && !reader->ended)
        SleepConditionVariableCS(&reader->changed, &reader->lock, INFINITE);
    size_t n = reader->waiting.size() < size ? reader->waiting.size() : size;
    std::memcpy(buffer, reader->waiting.data(), n);
    reader->waiting.erase(0, n);
    LeaveCriticalSection(&reader->lock);
    return n;
}

// The performance counter: monotonic, and far finer than a millisecond.
void steady_clock(uint32_t* seconds, int32_t* millis) {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    *seconds = uint32_t(count.QuadPart / frequency.QuadPart);
    *millis = int32_t(count.QuadPart % frequency.QuadPart * 1000 / frequency.QuadPart);
}

// Only a file on a disk is opened for reading: a directory cannot be opened as a file (without
// FILE_FLAG_BACKUP_SEMANTICS), and a link to a device (NUL, CON) or a pipe is closed again at
// once, before anything is read, by the handle's type. Other programs may go on writing to the
// book or deleting it.
std::FILE* open_regular_file(const std::string& path) {
    std::wstring wide = to_utf16(path);
    if (wide.empty()) return nullptr;
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        return nullptr;
    }
    int fd = _open_osfhandle(intptr_t(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    std::FILE* f = _fdopen(fd, "rb");
    if (!f) _close(fd);  // closes the handle too
    return f;
}

bool program_folder(std::string* folder) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, &path[0], DWORD(path.size()));
        if (n == 0) return false;
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);  // cut short: try again with room for longer paths
    }
    size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return false;
    *folder = to_utf8(path.substr(0, slash));
    return !folder->empty();
}

}  // namespace orza
