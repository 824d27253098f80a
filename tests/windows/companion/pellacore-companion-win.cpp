// A stand-in for the maker's companion serial test program, for the Windows hand-off tests: a
// top-level window with a given title that holds COM<n> open and hands it over on request.
//
//   pellacore-companion-win --title <title> --port <n> --log <file> --limit-ms <ms> [--hidden]
//
// It opens \\.\COM<n>, creates its window (shown unless --hidden), creates the log file empty and
// prints "ready COM<n> pid <process id>" on stdout (the id for taskkill /PID, which closes it).
// On Handoff::WM_PORT_HANDOFF with Handoff::HANDOFF_RELEASE for its port it closes the port at once;
// with Handoff::HANDOFF_RETURN for its port it opens it again. Every message of the application
// range it receives is logged as one line, appended to the log at once:
//   release 7 message 0x8065 closed
//   return 7 message 0x8065 opened
//   return 7 message 0x8065 open failed: error 2
//   release 3 message 0x8065 other port
// Nothing else goes into the log, so the log of a window that was told nothing stays empty.
// It ends on WM_CLOSE (printing "closed" on stdout, status 0), or when the time limit has passed
// ("time limit", status 3), so a test that lost track of it does not leave it running for long.
#include "serial/PortHandoff.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr UINT_PTR kLimitTimerId = 1;
constexpr UINT kAppMessageLast = 0xBFFF;  // the last message of the WM_APP range
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 120;
constexpr int kStatusBadArguments = 2;
constexpr int kStatusTimeLimit = 3;
constexpr const wchar_t* kWindowClass = L"PellacoreCompanionStandIn";

struct Options {
    std::wstring title;
    int port = 0;
    std::wstring log;
    UINT limitMs = 0;
    bool hidden = false;
};

bool ParseOptions(int argc, wchar_t** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring name = argv[i];
        if (name == L"--hidden") {
            options.hidden = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const wchar_t* value = argv[++i];
        if (name == L"--title") options.title = value;
        else if (name == L"--port") options.port = static_cast<int>(std::wcstol(value, nullptr, 10));
        else if (name == L"--log") options.log = value;
        else if (name == L"--limit-ms") options.limitMs = static_cast<UINT>(std::wcstoul(value, nullptr, 10));
        else return false;
    }
    return !options.title.empty() && options.port > 0 && !options.log.empty() && options.limitMs > 0;
}

std::string Hex(UINT value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// COM<n> held open with no sharing, as the companion holds it; closed when released or destroyed.
class HeldPort {
public:
    explicit HeldPort(int port) : path(L"\\\\.\\COM" + std::to_wstring(port)) {}
    ~HeldPort() { Close(); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    // ERROR_SUCCESS when the port is held (now or already), else the system's error code.
    DWORD Open()
    {
        if (handle != INVALID_HANDLE_VALUE) return ERROR_SUCCESS;
        handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        return handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }
    // False when the port was not held.
    bool Close()
    {
        if (handle == INVALID_HANDLE_VALUE) return false;
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        return true;
    }

private:
    std::wstring path;
    HANDLE handle = INVALID_HANDLE_VALUE;
};

// The log file, opened for appending and shared, so a test can read it while this program runs.
class Log {
public:
    explicit Log(const std::wstring& path)
        : file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~Log()
    {
        if (Ok()) CloseHandle(file);
    }
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    bool Ok() const { return file != INVALID_HANDLE_VALUE; }
    // One whole line per write, so a reader never sees half of it.
    void Line(const std::string& text)
    {
        const std::string line = text + "\n";
        DWORD written = 0;
        if (!WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr))
            std::fprintf(stderr, "pellacore-companion-win: log: error %lu\n", GetLastError());
    }

private:
    HANDLE file;
};

struct Companion {
    int port;
    HeldPort& held;
    Log& log;
    int status = 0;
};

// The line for one message of the application range, after acting on it.
std::string OnAppMessage(Companion& companion, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto port = static_cast<long long>(lParam);
    std::string line = (wParam == Handoff::HANDOFF_RELEASE  ? std::string("release")
                        : wParam == Handoff::HANDOFF_RETURN ? std::string("return")
                                                            : "notice " + std::to_string(wParam)) +
                       " " + std::to_string(port) + " message " + Hex(message);
    if (message != Handoff::WM_PORT_HANDOFF) return line + " unknown message";
    if (port != companion.port) return line + " other port";
    if (wParam == Handoff::HANDOFF_RELEASE) return line + (companion.held.Close() ? " closed" : " not held");
    if (wParam == Handoff::HANDOFF_RETURN) {
        const DWORD error = companion.held.Open();
        return line + (error == ERROR_SUCCESS ? " opened" : " open failed: error " + std::to_string(error));
    }
    return line;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* companion = reinterpret_cast<Companion*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (companion && message >= WM_APP && message <= kAppMessageLast) {
        companion->log.Line(OnAppMessage(*companion, message, wParam, lParam));
        return 0;
    }
    switch (message) {
    case WM_CLOSE:
        std::printf("closed\n");
        std::fflush(stdout);
        DestroyWindow(window);
        return 0;
    case WM_TIMER:
        if (wParam != kLimitTimerId || !companion) break;
        std::printf("time limit\n");
        std::fflush(stdout);
        companion->status = kStatusTimeLimit;
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: pellacore-companion-win --title <title> --port <n> --log <file> --limit-ms <ms> [--hidden]\n");
        return kStatusBadArguments;
    }
    Log log(options.log);
    if (!log.Ok()) {
        std::fprintf(stderr, "pellacore-companion-win: cannot open the log: error %lu\n", GetLastError());
        return 1;
    }
    HeldPort held(options.port);
    if (const DWORD error = held.Open(); error != ERROR_SUCCESS) {
        std::fprintf(stderr, "pellacore-companion-win: cannot open COM%d: error %lu\n", options.port, error);
        return 1;
    }

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassW(&windowClass)) {
        std::fprintf(stderr, "pellacore-companion-win: RegisterClass: error %lu\n", GetLastError());
        return 1;
    }
    Companion companion{options.port, held, log};
    const DWORD style = WS_OVERLAPPEDWINDOW | (options.hidden ? 0 : WS_VISIBLE);
    const HWND window = CreateWindowExW(0, kWindowClass, options.title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                        kWindowWidth, kWindowHeight, nullptr, nullptr, instance, &companion);
    if (!window) {
        std::fprintf(stderr, "pellacore-companion-win: CreateWindow: error %lu\n", GetLastError());
        return 1;
    }
    SetTimer(window, kLimitTimerId, options.limitMs, nullptr);
    std::printf("ready COM%d pid %lu\n", options.port, GetCurrentProcessId());
    std::fflush(stdout);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return companion.status;
}
