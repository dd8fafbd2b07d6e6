#include "oriel/win32/win32_instance.h"

#include "oriel/core/utf16.h"
#include "oriel/core/website_data.h"
#include "oriel/windows/windows_error.h"

#include <chrono>
#include <sddl.h>
#include <vector>
#include <windows.h>

namespace oriel::win32 {

namespace {

constexpr const wchar_t* instance_class = L"OrielInstance";
// A later start's request to bring the windows forward, and the instance's answer to it: a
// window of the class that answers anything else is not an instance of this shell.
constexpr UINT activate_message = WM_APP + 7;
constexpr LRESULT activated = 0x4F52;
// How long a later start waits for the instance to take its request.
constexpr UINT answer_timeout_ms = 5000;
// How often a start that waits looks again for the instance's window.
constexpr DWORD look_again_ms = 50;

const wchar_t* as_wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

struct LocalMemory {
    void operator()(void* memory) const noexcept { LocalFree(memory); }
};

Expected<std::u16string> user_sid() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
        return fail("cannot read the program's token: " + system_error_text(GetLastError()));
    const KernelHandle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> information(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, information.data(), size, &size))
        return fail("cannot read the program's user: " + system_error_text(GetLastError()));
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid, &text))
        return fail("cannot write the program's user: " + system_error_text(GetLastError()));
    const std::unique_ptr<wchar_t, LocalMemory> owned(text);
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}

LRESULT CALLBACK instance_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* instance = reinterpret_cast<SingleInstance*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (instance && message == activate_message)
        return instance->on_message(message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

// Asks the instance behind `window` to bring its windows forward, letting its process take
// the foreground, which only the process that the user just started may hand on.
bool forward_to(HWND window) {
    DWORD process = 0;
    if (!GetWindowThreadProcessId(window, &process))
        return false;
    AllowSetForegroundWindow(process);
    DWORD_PTR answer = 0;
    // Not SMTO_ABORTIFHUNG: a first instance that is only idle, waiting for input for a while,
    // counts as hung there under Wine, which would turn every later start away; one that is
    // really hung does not answer within the time-out either.
    return SendMessageTimeoutW(window, activate_message, 0, 0, SMTO_ERRORONEXIT, answer_timeout_ms,
                               &answer) != 0 &&
           static_cast<LRESULT>(answer) == activated;
}

} // namespace

std::u16string instance_name(std::string_view identifier, std::u16string_view user_sid) {
    std::u16string name = u"Local\\";
    for (char16_t c : utf16::from_utf8(identifier))
        name += c == u'\\' ? u'_' : c;
    name += u'.';
    name += user_sid;
    return name;
}

SingleInstance::~SingleInstance() {
    if (window_)
        SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
    // The mutex is not released: the system releases it when the thread that owns it, the
    // main thread, ends with the process, which is when the data folder is free for the next.
}

Expected<std::unique_ptr<SingleInstance>> SingleInstance::claim(std::string_view identifier,
                                                                std::function<void()> on_activate) {
    auto sid = user_sid();
    if (!sid)
        return fail(sid.error().message);
    const std::u16string name = instance_name(identifier, *sid);
    // The window's name leaves out the namespace: windows have none.
    const std::u16string window_name = name.substr(name.find(u'\\') + 1);

    std::unique_ptr<SingleInstance> instance(new SingleInstance);
    instance->on_activate_ = std::move(on_activate);
    instance->mutex_.reset(CreateMutexW(nullptr, FALSE, as_wide(name)));
    if (!instance->mutex_)
        return fail("cannot claim the instance of `" + std::string(identifier) +
                    "`: " + system_error_text(GetLastError()));

    const auto give_up = std::chrono::steady_clock::now() + instance_leaving_wait;
    DWORD wait_ms = 0;
    for (;;) {
        // An abandoned mutex is one whose owner ended without letting it go: it is this
        // process's now all the same.
        const DWORD waited = WaitForSingleObject(instance->mutex_.get(), wait_ms);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
            break;
        if (waited == WAIT_FAILED)
            return fail("cannot claim the instance of `" + std::string(identifier) +
                        "`: " + system_error_text(GetLastError()));
        const HWND other =
            FindWindowExW(HWND_MESSAGE, nullptr, instance_class, as_wide(window_name));
        if (other && forward_to(other)) {
            instance->role_ = InstanceRole::forwarded;
            return instance;
        }
        // No window: the instance is still starting, or it has stepped aside and is ending.
        if (std::chrono::steady_clock::now() >= give_up)
            return fail("another instance of `" + std::string(identifier) +
                        "` is running for this user and does not answer");
        wait_ms = look_again_ms;
    }

    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = instance_procedure;
    window_class.hInstance = module;
    window_class.lpszClassName = instance_class;
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return fail("cannot register the instance window class: " +
                    system_error_text(GetLastError()));
    instance->window_.reset(CreateWindowExW(0, instance_class, as_wide(window_name), 0, 0, 0, 0, 0,
                                            HWND_MESSAGE, nullptr, module, instance.get()));
    if (!instance->window_)
        return fail("cannot create the instance window: " + system_error_text(GetLastError()));
    return instance;
}

void SingleInstance::step_aside() {
    if (!window_)
        return;
    SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
    window_.reset();
}

LRESULT SingleInstance::on_message(UINT message, WPARAM, LPARAM) {
    if (message != activate_message)
        return 0;
    if (on_activate_)
        on_activate_();
    return activated;
}

} // namespace oriel::win32
