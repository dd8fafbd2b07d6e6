#include "oriel/core/platform.h"
#include "oriel/core/utf16.h"
#include "oriel/windows/windows_error.h"

#include <bcrypt.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <process.h>
#include <windows.h>

namespace oriel::platform {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using ThreadHandle = std::unique_ptr<void, HandleCloser>;

class WindowsThread final : public Thread {
  public:
    explicit WindowsThread(ThreadHandle handle) : handle_(std::move(handle)) {}
    void join() override {
        if (handle_) {
            WaitForSingleObject(handle_.get(), INFINITE);
            handle_.reset();
        }
    }

  private:
    // Closing the handle of a running thread detaches it.
    ThreadHandle handle_;
};

struct ThreadStart {
    std::string name;
    std::function<void()> body;
};

unsigned __stdcall thread_main(void* argument) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    name_current_thread(start->name);
    start->body();
    return 0;
}

} // namespace

void show_fatal_error(std::string_view message) noexcept {
    try {
        // Titled with the program's own name, which is what the user started.
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring title = path;
        title = title.substr(title.find_last_of(L"\\/") + 1);
        if (const auto dot = title.rfind(L'.'); dot != std::wstring::npos)
            title.resize(dot);
        const std::u16string text = utf16::from_utf8(message);
        MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()), title.c_str(),
                    MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
    } catch (...) {
    }
}

void unset_environment_variable(std::string_view name) noexcept {
    try {
        const std::u16string wide = utf16::from_utf8(name);
        const auto* text = reinterpret_cast<const wchar_t*>(wide.c_str());
        // Both copies: the C run-time's, which getenv reads, and the system's, which children
        // inherit.
        (void)_wputenv_s(text, L"");
        (void)SetEnvironmentVariableW(text, nullptr);
    } catch (...) {
        // Out of memory for a short name: nothing can be done, and the start goes on.
    }
}

void write_stderr(std::string_view text) noexcept {
    // A GUI program usually has no standard error; then the handle is null or invalid and the
    // text is dropped. The bytes are written as they are: the text is UTF-8.
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return;
    while (!text.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0)
            return;
        text.remove_prefix(written);
    }
}

void name_current_thread(std::string_view name) noexcept {
    // SetThreadDescription came with Windows 10 version 1607; older systems keep no names.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set_description = [] {
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        return kernel ? reinterpret_cast<SetDescription>(
                            reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")))
                      : nullptr;
    }();
    if (!set_description)
        return;
    try {
        const std::u16string wide = utf16::from_utf8(name);
        set_description(GetCurrentThread(), reinterpret_cast<const wchar_t*>(wide.c_str()));
    } catch (...) {
        // Out of memory for a thread name: the thread keeps none.
    }
}

void random_bytes(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        const ULONG chunk =
            static_cast<ULONG>(std::min<std::size_t>(out.size() - filled, 1u << 30));
        const NTSTATUS status =
            BCryptGenRandom(nullptr, out.data() + filled, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) {
            write_stderr("the operating system's random source failed: NTSTATUS " +
                         std::to_string(static_cast<unsigned long>(status)) + "\n");
            std::abort();
        }
        filled += chunk;
    }
}

Expected<std::unique_ptr<Thread>> spawn_thread(std::string name, std::size_t stack_size,
                                               std::function<void()> body) {
    // The system takes the size as a 32-bit number; a larger one must not wrap to a small one.
    if (stack_size > UINT_MAX)
        return fail(win32::system_error_text(ERROR_INVALID_PARAMETER));
    auto start = std::make_unique<ThreadStart>(ThreadStart{std::move(name), std::move(body)});
    // The size is the stack's reservation, as on POSIX, not only its first commit.
    const auto handle = _beginthreadex(nullptr, static_cast<unsigned>(stack_size), thread_main,
                                       start.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0)
        return fail(win32::system_error_text(GetLastError()));
    start.release();
    return std::unique_ptr<Thread>(
        std::make_unique<WindowsThread>(ThreadHandle(reinterpret_cast<HANDLE>(handle))));
}

void exit_now(int code) noexcept {
    std::fflush(stderr);
    std::_Exit(code);
}

} // namespace oriel::platform
