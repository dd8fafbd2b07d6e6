#include "oriel/win32/win32_backend.h"

#include "oriel/core/platform.h"
#include "oriel/win32/web_engine.h"
#include "oriel/win32/win32_instance.h"
#include "oriel/win32/win32_window.h"
#include "oriel/windows/windows_error.h"

#include <exception>
#include <ole2.h>
#include <string>
#include <windows.h>

namespace oriel::win32 {

namespace {

using Task = std::function<void()>;

constexpr UINT run_tasks_message = WM_APP + 1;
constexpr const wchar_t* message_class = L"OrielMessages";

// The backend whose loop runs on this thread.
thread_local Win32Backend* running_backend = nullptr;

LRESULT CALLBACK message_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == run_tasks_message) {
        auto* backend = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (backend)
            backend->run_posted_tasks();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// The system scales the text of a program that does not say it draws at every monitor's
// scale, so that it comes out blurred; the manifest says nothing of it, so the program asks
// before its first window, with the newest way the system has.
void ask_for_per_monitor_scaling() {
    const HMODULE user = GetModuleHandleW(L"user32.dll");
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    if (const auto set_context = reinterpret_cast<SetContext>(
            reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDpiAwarenessContext")))) {
        if (set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) ||
            set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE))
            return;
    }
    // Windows 8.1: per monitor, without the scaling of the frame and of dialogs.
    if (const HMODULE scaling =
            LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        using SetAwareness = HRESULT(WINAPI*)(int);
        const auto set_awareness = reinterpret_cast<SetAwareness>(
            reinterpret_cast<void*>(GetProcAddress(scaling, "SetProcessDpiAwareness")));
        constexpr int per_monitor = 2;
        if (set_awareness && SUCCEEDED(set_awareness(per_monitor)))
            return;
    }
    SetProcessDPIAware();
}

VOID CALLBACK run_pooled(PTP_CALLBACK_INSTANCE, PVOID data) {
    std::unique_ptr<Task> task(static_cast<Task*>(data));
    (*task)();
}

} // namespace

Win32Backend::Win32Backend(std::unique_ptr<WebEngine> engine) : engine_(std::move(engine)) {}

Win32Backend::~Win32Backend() {
    if (message_window_)
        DestroyWindow(static_cast<HWND>(message_window_));
    if (in_apartment_)
        OleUninitialize();
}

Expected<InstanceRole> Win32Backend::initialise(const Identity& identity) {
    main_thread_ = GetCurrentThreadId();
    // The web engine is a COM component that works only for a thread in a single-threaded
    // apartment with a message loop, and calls back on it; the shell's own COM calls (the
    // clipboard, drag and drop, the shell's folder windows) need the same. S_FALSE: the thread
    // was in one already.
    if (!in_apartment_) {
        const HRESULT joined = OleInitialize(nullptr);
        if (joined == RPC_E_CHANGED_MODE)
            return fail("the main thread is in a multi-threaded COM apartment, and the web engine "
                        "needs a single-threaded one (RPC_E_CHANGED_MODE)");
        if (FAILED(joined))
            return fail("COM cannot be started on the main thread: " + hresult_text(joined));
        in_apartment_ = true;
    }
    ask_for_per_monitor_scaling();
    identifier_ = identity.identifier;
    // The one instance is settled before any window or website data exists, so that a second
    // start never opens the storage that the first one is using.
    auto claimed = SingleInstance::claim(identifier_, [this] { guarded(present_shell_windows); });
    if (!claimed)
        return fail(claimed.error().message);
    instance_ = std::move(*claimed);
    if (instance_->role() == InstanceRole::forwarded)
        return InstanceRole::forwarded;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (auto registered = register_window_class(instance); !registered)
        return fail(registered.error().message);
    WNDCLASSEXW messages{};
    messages.cbSize = sizeof messages;
    messages.lpfnWndProc = message_procedure;
    messages.hInstance = instance;
    messages.lpszClassName = message_class;
    if (!RegisterClassExW(&messages) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return fail("cannot register the message window class: " +
                    system_error_text(GetLastError()));
    const HWND window = CreateWindowExW(0, message_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        instance, nullptr);
    if (!window)
        return fail("cannot create the message window: " + system_error_text(GetLastError()));
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    message_window_ = window;
    return InstanceRole::primary;
}

int Win32Backend::run(std::function<void()> on_ready) {
    main_thread_ = GetCurrentThreadId();
    // The ready event comes before any other event of the loop: it is the first task queued
    // once the loop runs, and nothing else has been dispatched yet.
    {
        std::lock_guard lock(tasks_mutex_);
        posted_.push_front([this, on_ready = std::move(on_ready)] { on_ready(); });
    }
    PostMessageW(static_cast<HWND>(message_window_), run_tasks_message, 0, 0);
    Win32Backend* const outer = std::exchange(running_backend, this);
    MSG message;
    while (!failure_) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1)
            break;
        if (Win32Window::translate_accelerator(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    running_backend = outer;
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
    return 0;
}

void Win32Backend::fail_loop(std::exception_ptr error) noexcept {
    if (!failure_)
        failure_ = error;
    PostQuitMessage(0);
}

void fail_running_loop(std::exception_ptr error) noexcept {
    if (running_backend) {
        running_backend->fail_loop(error);
        return;
    }
    std::string text = "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        text = failure.what();
    } catch (...) {
    }
    platform::write_stderr("oriel: failure outside the message loop: " + text + "\n");
    std::terminate();
}

bool Win32Backend::on_main_thread() const {
    return GetCurrentThreadId() == main_thread_;
}

Expected<std::unique_ptr<BackendWindow>> Win32Backend::create_window(const WindowSpec& window_spec,
                                                                     WindowServices services) {
    if (!engine_)
        return fail("no web engine is available to show window `" + window_spec.label + "`");
    auto window = Win32Window::create(*this, *engine_, window_spec, std::move(services));
    if (!window)
        return fail(window.error().message);
    ++open_windows_;
    return std::unique_ptr<BackendWindow>(std::move(window).value());
}

void Win32Backend::window_going() {
    if (++going_windows_ == open_windows_ && instance_)
        instance_->step_aside();
}

void Win32Backend::window_destroyed() {
    --going_windows_;
    if (--open_windows_ == 0)
        PostQuitMessage(0);
}

void Win32Backend::post_to_main(std::function<void()> task) {
    bool wake = false;
    {
        std::lock_guard lock(tasks_mutex_);
        wake = posted_.empty();
        posted_.push_back(std::move(task));
    }
    // One wake-up message stands for the whole queue, so that many posts cannot fill the
    // thread's message queue.
    if (wake)
        PostMessageW(static_cast<HWND>(message_window_), run_tasks_message, 0, 0);
}

void Win32Backend::run_posted_tasks() {
    std::deque<Task> tasks;
    {
        std::lock_guard lock(tasks_mutex_);
        tasks.swap(posted_);
    }
    for (Task& task : tasks) {
        guarded(task);
        if (failure_)
            return;
    }
}

void Win32Backend::spawn(std::function<void()> task) {
    auto owned = std::make_unique<Task>(std::move(task));
    if (TrySubmitThreadpoolCallback(run_pooled, owned.get(), nullptr)) {
        owned.release();
        return;
    }
    // The pool could not take the task; a thread of its own still runs it off the main thread.
    auto thread = platform::spawn_thread("oriel task", 0, std::move(*owned));
    if (!thread)
        platform::write_stderr("oriel: cannot start a task: " + thread.error().message + "\n");
}

std::string Win32Backend::own_origin(const WindowSpec& window_spec) const {
    return window_spec.use_https_scheme ? "https://oriel.localhost" : "http://oriel.localhost";
}

void Win32Backend::random_bytes(std::span<std::uint8_t> out) {
    platform::random_bytes(out);
}

} // namespace oriel::win32
