// A stand-in for the WebView2 runtime, for the end-to-end tests under Wine, where no runtime
// exists. Built as WebView2Loader.dll and put beside the program, it is found and loaded as the
// real loader would be, and its CreateCoreWebView2EnvironmentWithOptions hands the shell COM
// objects that implement the declared interfaces. They record what the shell asks of them
// (one JSON object a line, in PELMARIN_STANDIN_LOG), count their references, and, once the
// first page has loaded, play the events that PELMARIN_STANDIN_ACTIONS lists, as a page and
// the runtime would make them. With PELMARIN_STANDIN_NETWORK=1 the page also has a network:
// a navigation to an http or https address that no filter takes asks the server, as the runtime
// would, and a script that assigns the page's location (the shell's way on from its first
// page) navigates there.
// The sockets API must come before the rest of the system's headers.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include "oriel/core/utf16.h"
#include "oriel/win32/webview2/com_ptr.h"
#include "oriel/win32/webview2/webview2_download_interfaces.h"
#include "oriel/win32/webview2/webview2_interfaces.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <shlobj.h>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

using namespace oriel::webview2;
using nlohmann::json;

namespace {

std::atomic<long> live_objects{0};

std::string utf8(LPCWSTR text) {
    return text ? oriel::utf16::to_utf8(reinterpret_cast<const char16_t*>(text)) : std::string();
}

std::u16string wide(std::string_view text) {
    return oriel::utf16::from_utf8(text);
}

LPWSTR allocated(std::string_view text) {
    const std::u16string w = wide(text);
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
    std::memcpy(copy, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
    return copy;
}

void log(const json& entry) {
    static std::FILE* file = [] {
        const char* path = std::getenv("PELMARIN_STANDIN_LOG");
        return path ? std::fopen(path, "ab") : nullptr;
    }();
    if (!file)
        return;
    const std::string line = entry.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
}

// What the documented runtime refuses, recorded so that a test fails on it: a call from a
// thread without a single-threaded apartment or other than the one that made the environment,
// an own request left to the network, a message loop run inside an event handler.
void breach(const std::string& what, const std::string& detail) {
    log({{"event", "breach"}, {"what", what}, {"detail", detail}});
}

// The thread that asked for the environment: every later call must come from it.
DWORD ui_thread = 0;

// Failure codes to give instead of doing a call: PELMARIN_STANDIN_FAULTS, a JSON object from a
// method ("put_Bounds", or "Controller::put_Bounds" for one class's) to the code in hex; the
// actions add more. "environment handler" and "controller handler" fail the creations through
// their completion handlers instead.
json& faults() {
    static json all = [] {
        const char* text = std::getenv("PELMARIN_STANDIN_FAULTS");
        json parsed = json::parse(text ? text : "{}", nullptr, false);
        return parsed.is_object() ? parsed : json::object();
    }();
    return all;
}

HRESULT fault(std::string_view function) {
    for (const auto& [name, code] : faults().items())
        if (function.find("::" + name + "(") != std::string_view::npos || function == name)
            return static_cast<HRESULT>(std::strtoul(code.get<std::string>().c_str(), nullptr, 16));
    return S_OK;
}

// As the runtime answers a call: from a thread outside COM it fails with CO_E_NOTINITIALIZED,
// from another thread or apartment with RPC_E_WRONG_THREAD.
HRESULT refusal(const char* function) {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    if (FAILED(CoGetApartmentType(&type, &qualifier))) {
        breach("called outside COM", function);
        return CO_E_NOTINITIALIZED;
    }
    if (type != APTTYPE_STA && type != APTTYPE_MAINSTA) {
        breach("called outside a single-threaded apartment", function);
        return RPC_E_WRONG_THREAD;
    }
    if (ui_thread && GetCurrentThreadId() != ui_thread) {
        breach("called from another thread", function);
        return RPC_E_WRONG_THREAD;
    }
    if (const HRESULT injected = fault(function); FAILED(injected)) {
        log({{"event", "fault"}, {"method", function}});
        return injected;
    }
    return S_OK;
}

#define CHECK_CALL()                                                                               \
    if (const HRESULT refused = refusal(__PRETTY_FUNCTION__))                                      \
    return refused

// Event handlers on the stack now: the runtime's events never come while one runs, so a loop of
// messages inside one (a modal box) is a breach.
int handlers_running = 0;

// The host of the own origin, as the shell names it.
constexpr std::string_view own_host = "oriel.localhost";

// The host of an http(s) address, in lower case, without user name or port.
std::string host_of(std::string_view address) {
    const auto scheme_end = address.find("://");
    if (scheme_end == std::string_view::npos)
        return {};
    std::string_view authority = address.substr(scheme_end + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    std::string host(authority.substr(0, authority.find(':')));
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return host;
}

std::string base64(const std::string& bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = -6;
    for (unsigned char c : bytes) {
        value = (value << 8) + c;
        bits += 8;
        while (bits >= 0) {
            out.push_back(alphabet[(value >> bits) & 0x3F]);
            bits -= 6;
        }
    }
    if (bits > -6)
        out.push_back(alphabet[((value << 8) >> (bits + 8)) & 0x3F]);
    while (out.size() % 4)
        out.push_back('=');
    return out;
}

// Work for the program's own message loop, as the runtime calls back: never from inside the
// call that caused it.
std::deque<std::function<void()>> tasks;
UINT_PTR timer = 0;

void CALLBACK run_tasks(HWND, UINT, UINT_PTR, DWORD) {
    if (tasks.empty())
        return;
    if (handlers_running > 0) {
        static bool told = false;
        if (!std::exchange(told, true))
            breach("a message loop ran inside an event handler", "");
        return;
    }
    auto task = std::move(tasks.front());
    tasks.pop_front();
    task();
    if (tasks.empty() && timer) {
        KillTimer(nullptr, timer);
        timer = 0;
    }
}

void later(std::function<void()> task) {
    tasks.push_back(std::move(task));
    if (!timer)
        timer = SetTimer(nullptr, 0, 5, run_tasks);
}

// Work handed from another thread to the program's message loop, through a window of the loop's
// thread that only takes messages.
constexpr UINT from_another_thread = WM_APP + 1;

LRESULT CALLBACK hand_over(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != from_another_thread)
        return DefWindowProcW(window, message, wparam, lparam);
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
    (*task)();
    return 0;
}

HWND loop_window() {
    static HWND window = [] {
        WNDCLASSW type{};
        type.lpfnWndProc = hand_over;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = L"PelmarinStandInLoop";
        RegisterClassW(&type);
        return CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               type.hInstance, nullptr);
    }();
    return window;
}

// Runs `task` on the loop's thread; callable from any thread once loop_window() has been made.
void on_loop(std::function<void()> task) {
    auto* held = new std::function<void()>(std::move(task));
    if (!PostMessageW(loop_window(), from_another_thread, 0, reinterpret_cast<LPARAM>(held)))
        delete held;
}

bool network_mode() {
    const char* value = std::getenv("PELMARIN_STANDIN_NETWORK");
    return value && std::string_view(value) == "1";
}

// One request of a navigation to the network, made on a thread of its own as the runtime's
// network service would, over plain HTTP: the server's answer up to its head, following its
// redirects. A navigation that is cancelled closes the connection, so that the server sees the
// request go.
class Fetch {
  public:
    // The answer's failure as the runtime would name it, or nothing when the server answered.
    std::optional<WebErrorStatus> run(std::string address) {
        static const bool sockets = [] {
            WSADATA data;
            return WSAStartup(MAKEWORD(2, 2), &data) == 0;
        }();
        if (!sockets)
            return WebErrorStatus(16);
        for (int redirects = 0; redirects <= 20; ++redirects) {
            std::string location;
            if (std::optional<WebErrorStatus> failure = ask(address, location))
                return failure;
            if (location.empty())
                return std::nullopt;
            address = location.rfind("http://", 0) == 0 ? location : origin_ + location;
        }
        return WebErrorStatus(15); // redirects without end
    }

    void cancel() { cancelled_ = true; }

  private:
    // One request of `address`; `location` is where a redirect sends it.
    std::optional<WebErrorStatus> ask(const std::string& address, std::string& location) {
        const std::string scheme = "http://";
        if (address.rfind(scheme, 0) != 0)
            return WebErrorStatus(16); // this stand-in's network speaks plain HTTP only
        const auto path_start = address.find('/', scheme.size());
        const std::string authority = address.substr(
            scheme.size(),
            path_start == std::string::npos ? std::string::npos : path_start - scheme.size());
        const std::string path = path_start == std::string::npos ? "/" : address.substr(path_start);
        origin_ = scheme + authority;
        const auto colon = authority.rfind(':');
        const std::string host = authority.substr(0, colon);
        const std::string port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
            return WebErrorStatus::host_name_not_resolved;
        SOCKET connection = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
        const int connected = connect(connection, found->ai_addr, int(found->ai_addrlen));
        freeaddrinfo(found);
        struct Closer {
            SOCKET socket;
            ~Closer() { closesocket(socket); }
        } closer{connection};
        if (connected != 0)
            return WebErrorStatus::cannot_connect;
        const std::string request =
            "GET " + path + " HTTP/1.1\r\nHost: " + authority + "\r\nConnection: close\r\n\r\n";
        if (send(connection, request.data(), int(request.size()), 0) != int(request.size()))
            return WebErrorStatus::connection_reset;
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            // The runtime waits for an answer without end; only a cancel ends the wait.
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(connection, &readable);
            timeval tick{0, 100000};
            const int ready = select(0, &readable, nullptr, nullptr, &tick);
            if (cancelled_)
                return WebErrorStatus::operation_canceled;
            if (ready <= 0)
                continue;
            char buffer[4096];
            const int got = recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                return head.empty() ? WebErrorStatus::connection_reset : WebErrorStatus(8);
            head.append(buffer, std::size_t(got));
        }
        if (head.rfind("HTTP/1.", 0) != 0 || head.size() < 12)
            return WebErrorStatus(8); // an answer that is not HTTP
        const int status = std::atoi(head.c_str() + 9);
        if (status >= 300 && status < 400)
            if (const auto at = head.find("\r\nLocation: "); at != std::string::npos) {
                const auto start = at + 12;
                location = head.substr(start, head.find("\r\n", start) - start);
            }
        return std::nullopt;
    }

    std::atomic<bool> cancelled_{false};
    std::string origin_;
};

// The address a script sends the page to, when it is one statement that assigns the page's
// location a single-quoted literal; empty otherwise.
std::optional<std::string> assigned_location(const std::string& script) {
    const std::string head = "window.location.href = '";
    if (script.rfind(head, 0) != 0 || script.size() < head.size() + 2 ||
        script.compare(script.size() - 2, 2, "';") != 0)
        return std::nullopt;
    std::string address;
    for (std::size_t i = head.size(); i < script.size() - 2; ++i) {
        if (script[i] == '\\' && i + 1 < script.size() - 2)
            ++i;
        address += script[i];
    }
    return address;
}

// Whether `text` matches `pattern`, where "*" stands for any run of characters and "?" for
// one, as the runtime's resource filters read them.
bool matches(std::string_view pattern, std::string_view text) {
    if (pattern.empty())
        return text.empty();
    if (pattern.front() == '*')
        return matches(pattern.substr(1), text) ||
               (!text.empty() && matches(pattern, text.substr(1)));
    return !text.empty() && (pattern.front() == '?' || pattern.front() == text.front()) &&
           matches(pattern.substr(1), text.substr(1));
}

// A stand-in object: counted while it lives.
template <class Interface> class StandIn : public ComObject<Interface> {
  public:
    StandIn() { ++live_objects; }

  protected:
    ~StandIn() override { log({{"event", "live"}, {"count", --live_objects}}); }
};

#define UNUSED_METHOD(name, ...)                                                                   \
    HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override {                                         \
        CHECK_CALL();                                                                              \
        return E_NOTIMPL;                                                                          \
    }

template <class T> ComPtr<T> shared(T* object) {
    return ComPtr<T>::share(object);
}

class Deferral final : public StandIn<ICoreWebView2Deferral> {
  public:
    HRESULT STDMETHODCALLTYPE Complete() override { return S_OK; }
};

// A deferral that tells its event when it is completed, once.
class EventDeferral final : public StandIn<ICoreWebView2Deferral> {
  public:
    explicit EventDeferral(std::function<void()> completed) : completed_(std::move(completed)) {}
    HRESULT STDMETHODCALLTYPE Complete() override {
        CHECK_CALL();
        if (!completed_)
            return HRESULT(0x8000000EL); // E_ILLEGAL_METHOD_CALL: completed already
        std::exchange(completed_, nullptr)();
        return S_OK;
    }

  private:
    std::function<void()> completed_;
};

// The arguments of a script dialog, as the runtime gives them: usable while the handler runs,
// and after it only while a deferral the handler took is not completed.
class ScriptDialogArgs final : public StandIn<ICoreWebView2ScriptDialogOpeningEventArgs> {
  public:
    ScriptDialogArgs(ScriptDialogKind kind, std::string uri, std::string message)
        : kind_(kind), uri_(std::move(uri)), message_(std::move(message)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        CHECK_CALL();
        if (!usable())
            return misuse("get_Uri");
        *uri = allocated(uri_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Kind(ScriptDialogKind* kind) override {
        CHECK_CALL();
        if (!usable())
            return misuse("get_Kind");
        *kind = kind_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) override {
        CHECK_CALL();
        if (!usable())
            return misuse("get_Message");
        *message = allocated(message_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Accept() override {
        CHECK_CALL();
        if (!usable())
            return misuse("Accept");
        accepted_ = true;
        return S_OK;
    }
    UNUSED_METHOD(get_DefaultText, LPWSTR*)
    UNUSED_METHOD(get_ResultText, LPWSTR*)
    UNUSED_METHOD(put_ResultText, LPCWSTR)
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        CHECK_CALL();
        if (!in_call_ || deferred_)
            return misuse("GetDeferral");
        deferred_ = true;
        *deferral = new EventDeferral([this, self = shared(this)] {
            deferred_ = false;
            if (done_)
                std::exchange(done_, nullptr)(accepted_);
        });
        return S_OK;
    }

    // Raises the event to `fire`, then calls `done` with the answer: at once, or once the
    // deferral is completed.
    template <class Fire> void raise(Fire fire, std::function<void(bool)> done) {
        in_call_ = true;
        fire(this);
        in_call_ = false;
        if (deferred_)
            done_ = std::move(done);
        else
            done(accepted_);
    }

  private:
    bool usable() const { return in_call_ || deferred_; }
    HRESULT misuse(const char* method) {
        log({{"event", "script dialog arguments used after the event"}, {"method", method}});
        return HRESULT(0x8000000EL);
    }

    ScriptDialogKind kind_;
    std::string uri_;
    std::string message_;
    bool in_call_ = false;
    bool deferred_ = false;
    bool accepted_ = false;
    std::function<void(bool)> done_;
};

class Settings final : public StandIn<ICoreWebView2Settings> {
  public:
#define SETTING(Name)                                                                              \
    HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override {                                   \
        CHECK_CALL();                                                                              \
        *value = values_[#Name];                                                                   \
        return S_OK;                                                                               \
    }                                                                                              \
    HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {                                    \
        CHECK_CALL();                                                                              \
        values_[#Name] = value;                                                                    \
        log({{"event", "setting"}, {"name", #Name}, {"value", value != 0}});                       \
        return S_OK;                                                                               \
    }
    SETTING(IsScriptEnabled)
    SETTING(IsWebMessageEnabled)
    SETTING(AreDefaultScriptDialogsEnabled)
    SETTING(IsStatusBarEnabled)
    SETTING(AreDevToolsEnabled)
    SETTING(AreDefaultContextMenusEnabled)
    SETTING(AreHostObjectsAllowed)
    SETTING(IsZoomControlEnabled)
    SETTING(IsBuiltInErrorPageEnabled)
#undef SETTING

  private:
    // The runtime's defaults where the shell relies on them.
    std::map<std::string, BOOL> values_{{"AreDefaultScriptDialogsEnabled", TRUE}};
};

class Request final : public StandIn<ICoreWebView2WebResourceRequest> {
  public:
    Request(std::string uri, std::string method)
        : uri_(std::move(uri)), method_(std::move(method)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        CHECK_CALL();
        *uri = allocated(uri_);
        return S_OK;
    }
    UNUSED_METHOD(put_Uri, LPCWSTR)
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
        CHECK_CALL();
        *method = allocated(method_);
        return S_OK;
    }
    UNUSED_METHOD(put_Method, LPCWSTR)
    UNUSED_METHOD(get_Content, IStream**)
    UNUSED_METHOD(put_Content, IStream*)
    UNUSED_METHOD(get_Headers, ICoreWebView2HttpRequestHeaders**)

  private:
    std::string uri_;
    std::string method_;
};

class Response final : public StandIn<ICoreWebView2WebResourceResponse> {
  public:
    Response(IStream* content, int status, std::string reason, std::string headers)
        : content_(shared(content)), status_(status), reason_(std::move(reason)),
          headers_(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        CHECK_CALL();
        *content = content_.get();
        if (*content)
            (*content)->AddRef();
        return S_OK;
    }
    UNUSED_METHOD(put_Content, IStream*)
    UNUSED_METHOD(get_Headers, ICoreWebView2HttpResponseHeaders**)
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
        CHECK_CALL();
        *status = status_;
        return S_OK;
    }
    UNUSED_METHOD(put_StatusCode, int)
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
        CHECK_CALL();
        *reason = allocated(reason_);
        return S_OK;
    }
    UNUSED_METHOD(put_ReasonPhrase, LPCWSTR)

    json record() const {
        std::string body;
        if (content_) {
            char buffer[4096];
            ULONG read = 0;
            LARGE_INTEGER start{};
            content_->Seek(start, STREAM_SEEK_SET, nullptr);
            while (SUCCEEDED(content_->Read(buffer, sizeof buffer, &read)) && read > 0)
                body.append(buffer, read);
        }
        return {{"status", status_},
                {"reason", reason_},
                {"headers", headers_},
                {"body_base64", base64(body)}};
    }

  private:
    ComPtr<IStream> content_;
    int status_;
    std::string reason_;
    std::string headers_;
};

class ResourceRequestedArgs final : public StandIn<ICoreWebView2WebResourceRequestedEventArgs> {
  public:
    explicit ResourceRequestedArgs(ComPtr<ICoreWebView2WebResourceRequest> request)
        : request_(std::move(request)) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        CHECK_CALL();
        request_->AddRef();
        *request = request_.get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
        CHECK_CALL();
        *response = response_.get();
        if (*response)
            (*response)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        CHECK_CALL();
        response_ = shared(response);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        CHECK_CALL();
        *deferral = new Deferral;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(WebResourceContext* context) override {
        CHECK_CALL();
        *context = WebResourceContext::document;
        return S_OK;
    }
    ICoreWebView2WebResourceResponse* response() const { return response_.get(); }

  private:
    ComPtr<ICoreWebView2WebResourceRequest> request_;
    ComPtr<ICoreWebView2WebResourceResponse> response_;
};

class NavigationStartingArgs final : public StandIn<ICoreWebView2NavigationStartingEventArgs3> {
  public:
    NavigationStartingArgs(std::string uri, bool user, UINT64 id = 1,
                           NavigationKind kind = NavigationKind::new_document)
        : uri_(std::move(uri)), user_(user), id_(id), kind_(kind) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (same_iid(iid, ICoreWebView2NavigationStartingEventArgs::iid)) {
            *object = static_cast<ICoreWebView2NavigationStartingEventArgs*>(this);
            AddRef();
            return S_OK;
        }
        return StandIn<ICoreWebView2NavigationStartingEventArgs3>::QueryInterface(iid, object);
    }
    UNUSED_METHOD(get_AdditionalAllowedFrameAncestors, LPWSTR*)
    UNUSED_METHOD(put_AdditionalAllowedFrameAncestors, LPCWSTR)
    HRESULT STDMETHODCALLTYPE get_NavigationKind(NavigationKind* kind) override {
        CHECK_CALL();
        *kind = kind_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        CHECK_CALL();
        *uri = allocated(uri_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
        CHECK_CALL();
        *user = user_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirected) override {
        CHECK_CALL();
        *redirected = FALSE;
        return S_OK;
    }
    UNUSED_METHOD(get_RequestHeaders, ICoreWebView2HttpRequestHeaders**)
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
        CHECK_CALL();
        *cancel = cancel_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        CHECK_CALL();
        cancel_ = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        CHECK_CALL();
        *id = id_;
        return S_OK;
    }
    bool cancelled() const { return cancel_; }

  private:
    std::string uri_;
    bool user_;
    UINT64 id_;
    NavigationKind kind_;
    BOOL cancel_ = FALSE;
};

class ContentLoadingArgs final : public StandIn<ICoreWebView2ContentLoadingEventArgs> {
  public:
    explicit ContentLoadingArgs(UINT64 id = 1, bool error_page = false)
        : id_(id), error_page_(error_page) {}
    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* error) override {
        CHECK_CALL();
        *error = error_page_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        CHECK_CALL();
        *id = id_;
        return S_OK;
    }

  private:
    UINT64 id_;
    bool error_page_;
};

class NavigationCompletedArgs final : public StandIn<ICoreWebView2NavigationCompletedEventArgs> {
  public:
    explicit NavigationCompletedArgs(WebErrorStatus failure = WebErrorStatus::unknown,
                                     bool success = true, UINT64 id = 1)
        : failure_(failure), success_(success), id_(id) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
        CHECK_CALL();
        *success = success_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(WebErrorStatus* status) override {
        CHECK_CALL();
        *status = failure_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        CHECK_CALL();
        *id = id_;
        return S_OK;
    }

  private:
    WebErrorStatus failure_;
    bool success_;
    UINT64 id_;
};

class ProcessFailedArgs final : public StandIn<ICoreWebView2ProcessFailedEventArgs> {
  public:
    explicit ProcessFailedArgs(ProcessFailedKind kind) : kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) override {
        CHECK_CALL();
        *kind = kind_;
        return S_OK;
    }

  private:
    ProcessFailedKind kind_;
};

class WebMessageArgs final : public StandIn<ICoreWebView2WebMessageReceivedEventArgs> {
  public:
    // `text` is the message's JSON text when it is no string.
    WebMessageArgs(std::string source, std::string text, bool is_string = true)
        : source_(std::move(source)), text_(std::move(text)), is_string_(is_string) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
        CHECK_CALL();
        *source = allocated(source_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* text) override {
        CHECK_CALL();
        *text = allocated(is_string_ ? json(text_).dump() : text_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
        CHECK_CALL();
        // As documented: a message that is not a string fails with E_INVALIDARG.
        if (!is_string_) {
            *text = nullptr;
            return E_INVALIDARG;
        }
        *text = allocated(text_);
        return S_OK;
    }

  private:
    std::string source_;
    std::string text_;
    bool is_string_;
};

class AcceleratorKeyArgs final : public StandIn<ICoreWebView2AcceleratorKeyPressedEventArgs> {
  public:
    AcceleratorKeyArgs(KeyEventKind kind, UINT key) : kind_(kind), key_(key) {}
    HRESULT STDMETHODCALLTYPE get_KeyEventKind(KeyEventKind* kind) override {
        CHECK_CALL();
        *kind = kind_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override {
        CHECK_CALL();
        *key = key_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* lparam) override {
        CHECK_CALL();
        *lparam = 1;
        return S_OK;
    }
    UNUSED_METHOD(get_PhysicalKeyStatus, PhysicalKeyStatus*)
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        CHECK_CALL();
        *handled = handled_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        CHECK_CALL();
        handled_ = handled;
        return S_OK;
    }
    bool handled() const { return handled_; }

  private:
    KeyEventKind kind_;
    UINT key_;
    BOOL handled_ = FALSE;
};

class NewWindowArgs final : public StandIn<ICoreWebView2NewWindowRequestedEventArgs> {
  public:
    explicit NewWindowArgs(std::string uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        CHECK_CALL();
        *uri = allocated(uri_);
        return S_OK;
    }
    UNUSED_METHOD(put_NewWindow, ICoreWebView2*)
    UNUSED_METHOD(get_NewWindow, ICoreWebView2**)
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        CHECK_CALL();
        handled_ = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        CHECK_CALL();
        *handled = handled_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
        CHECK_CALL();
        *user = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        CHECK_CALL();
        *deferral = new Deferral;
        return S_OK;
    }
    UNUSED_METHOD(get_WindowFeatures, IUnknown**)
    bool handled() const { return handled_; }

  private:
    std::string uri_;
    BOOL handled_ = FALSE;
};

class Environment;

// The handlers of one event, as the shell subscribed them.
template <class Handler> class Subscribers {
  public:
    HRESULT add(const char* name, Handler* handler, EventToken* token) {
        const std::int64_t id = ++next_;
        handlers_[id] = shared(handler);
        token->value = id;
        log({{"event", "subscribe"}, {"name", name}});
        return S_OK;
    }
    HRESULT remove(EventToken token) {
        handlers_.erase(token.value);
        return S_OK;
    }
    template <class... Args> void fire(Args... args) {
        // A handler may unsubscribe while it runs; each keeps a reference of its own meanwhile.
        std::vector<ComPtr<Handler>> current;
        for (auto& [id, handler] : handlers_)
            current.push_back(handler);
        // A task waits meanwhile, so that a loop of messages inside a handler would run it.
        later([] {});
        ++handlers_running;
        for (auto& handler : current)
            handler->Invoke(args...);
        --handlers_running;
    }
    // Drops every handler and says how many references the shell still held on them.
    ULONG clear() {
        ULONG held = 0;
        for (auto& [id, handler] : handlers_) {
            Handler* raw = handler.get();
            raw->AddRef();
            handler.reset();
            if (raw->Release() > 0)
                ++held;
        }
        handlers_.clear();
        return held;
    }

  private:
    std::map<std::int64_t, ComPtr<Handler>> handlers_;
    std::int64_t next_ = 0;
};

// A download as the runtime plays it: once its DownloadStarting event has been decided (at once,
// or when the deferral that a handler took is completed) it writes its bytes to the result path,
// overwriting what is there, a chunk at a time with BytesReceivedChanged after each, and ends
// Completed, or Interrupted when it fails or is cancelled. It leaves whatever it wrote behind
// when it ends early, so that only the shell's own clean-up removes a partial file.
class DownloadOperation final : public StandIn<ICoreWebView2DownloadOperation> {
  public:
    // {"name": suggested file name, "size": bytes, "fail_after": bytes (optional),
    //  "hold_until": a path; at half the bytes the download waits until a file is there}
    DownloadOperation(const json& plan, std::string default_path)
        : name_(plan.value("name", "download")), size_(plan.value("size", 4096)),
          fail_after_(plan.value("fail_after", -1)), hold_until_(plan.value("hold_until", "")),
          path_(std::move(default_path)) {}

    // The byte at `offset` of every download of the stand-in.
    static char byte_at(std::int64_t offset) { return static_cast<char>(offset % 251); }

    HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(
        ICoreWebView2BytesReceivedChangedEventHandler* h, EventToken* t) override {
        return bytes_changed_.add("BytesReceivedChanged", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventToken t) override {
        return bytes_changed_.remove(t);
    }
    UNUSED_METHOD(add_EstimatedEndTimeChanged, IUnknown*, EventToken*)
    UNUSED_METHOD(remove_EstimatedEndTimeChanged, EventToken)
    HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* h,
                                               EventToken* t) override {
        return state_changed_.add("StateChanged", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_StateChanged(EventToken t) override {
        return state_changed_.remove(t);
    }
    UNUSED_METHOD(get_Uri, LPWSTR*)
    UNUSED_METHOD(get_ContentDisposition, LPWSTR*)
    UNUSED_METHOD(get_MimeType, LPWSTR*)
    HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(std::int64_t* total) override {
        *total = size_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BytesReceived(std::int64_t* received) override {
        *received = received_;
        return S_OK;
    }
    UNUSED_METHOD(get_EstimatedEndTime, LPWSTR*)
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
        *path = allocated(path_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_State(DownloadState* state) override {
        *state = state_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_InterruptReason(DownloadInterruptReason* reason) override {
        *reason = reason_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Cancel() override {
        log({{"event", "download cancel"}, {"path", path_}});
        if (state_ == DownloadState::in_progress)
            later([self = shared(this)] { self->end(DownloadInterruptReason::user_canceled); });
        return S_OK;
    }
    UNUSED_METHOD(Pause)
    UNUSED_METHOD(Resume)
    UNUSED_METHOD(get_CanResume, BOOL*)

    const std::string& path() const { return path_; }
    void set_path(std::string path) { path_ = std::move(path); }

    // The event was decided: cancelled, or to be written to the result path.
    void decided(bool cancel) {
        if (cancel)
            return end(DownloadInterruptReason::user_canceled);
        const std::u16string path = wide(path_);
        file_ = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_WRITE, FILE_SHARE_READ,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE)
            return end(DownloadInterruptReason(1)); // a file error
        later([self = shared(this)] { self->write(); });
    }

    ULONG release_handlers() { return bytes_changed_.clear() + state_changed_.clear(); }

  private:
    void write() {
        if (state_ != DownloadState::in_progress)
            return;
        if (!hold_until_.empty() && received_ >= size_ / 2 &&
            GetFileAttributesW(reinterpret_cast<LPCWSTR>(wide(hold_until_).c_str())) ==
                INVALID_FILE_ATTRIBUTES) {
            if (!held_)
                log({{"event", "download held"}, {"path", path_}});
            held_ = true;
            later([self = shared(this)] { self->write(); });
            return;
        }
        if (fail_after_ >= 0 && received_ >= fail_after_)
            return end(DownloadInterruptReason::network_failed);
        if (received_ >= size_)
            return end(DownloadInterruptReason::none);
        std::string chunk;
        const std::int64_t until = std::min<std::int64_t>(size_, received_ + 4096);
        for (std::int64_t offset = received_; offset < until; ++offset)
            chunk += byte_at(offset);
        DWORD written = 0;
        WriteFile(file_, chunk.data(), DWORD(chunk.size()), &written, nullptr);
        received_ += written;
        bytes_changed_.fire(static_cast<ICoreWebView2DownloadOperation*>(this),
                            static_cast<IUnknown*>(nullptr));
        later([self = shared(this)] { self->write(); });
    }

    void end(DownloadInterruptReason reason) {
        if (state_ != DownloadState::in_progress)
            return;
        if (file_ != INVALID_HANDLE_VALUE)
            CloseHandle(std::exchange(file_, INVALID_HANDLE_VALUE));
        reason_ = reason;
        state_ = reason == DownloadInterruptReason::none ? DownloadState::completed
                                                         : DownloadState::interrupted;
        log({{"event", "download ended"},
             {"path", path_},
             {"state", int(state_)},
             {"reason", int(reason_)},
             {"bytes", received_}});
        state_changed_.fire(static_cast<ICoreWebView2DownloadOperation*>(this),
                            static_cast<IUnknown*>(nullptr));
    }

    std::string name_;
    std::int64_t size_;
    std::int64_t fail_after_;
    std::string hold_until_;
    std::string path_;
    std::int64_t received_ = 0;
    bool held_ = false;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    DownloadState state_ = DownloadState::in_progress;
    DownloadInterruptReason reason_ = DownloadInterruptReason::none;
    Subscribers<ICoreWebView2BytesReceivedChangedEventHandler> bytes_changed_;
    Subscribers<ICoreWebView2StateChangedEventHandler> state_changed_;
};

// The arguments of DownloadStarting: usable while the handler runs, and after it only while a
// deferral the handler took is not completed; the runtime reads them once the event is decided.
class DownloadStartingArgs final : public StandIn<ICoreWebView2DownloadStartingEventArgs> {
  public:
    explicit DownloadStartingArgs(ComPtr<DownloadOperation> operation)
        : operation_(std::move(operation)) {}
    HRESULT STDMETHODCALLTYPE
    get_DownloadOperation(ICoreWebView2DownloadOperation** operation) override {
        if (!usable())
            return misuse("get_DownloadOperation");
        operation_->AddRef();
        *operation = operation_.get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
        *cancel = cancel_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        if (!usable())
            return misuse("put_Cancel");
        cancel_ = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
        if (!usable())
            return misuse("get_ResultFilePath");
        *path = allocated(operation_->path());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
        if (!usable())
            return misuse("put_ResultFilePath");
        operation_->set_path(utf8(path));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        *handled = handled_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        if (!usable())
            return misuse("put_Handled");
        handled_ = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        if (!in_call_ || deferred_)
            return misuse("GetDeferral");
        deferred_ = true;
        *deferral = new EventDeferral([this, self = shared(this)] {
            deferred_ = false;
            decide();
        });
        return S_OK;
    }

    // Raises the event to `fire`; the download goes on once it is decided.
    template <class Fire> void raise(Fire fire) {
        in_call_ = true;
        fire(this);
        in_call_ = false;
        if (!deferred_)
            decide();
    }

  private:
    bool usable() const { return in_call_ || deferred_; }
    HRESULT misuse(const char* method) {
        log({{"event", "download arguments used after the event"}, {"method", method}});
        return HRESULT(0x8000000EL);
    }
    void decide() {
        log({{"event", "download decided"},
             {"handled", handled_ != FALSE},
             {"cancel", cancel_ != FALSE},
             {"path", operation_->path()}});
        if (!handled_ && !cancel_)
            log({{"event", "runtime's own download flyout"}});
        operation_->decided(cancel_ != FALSE);
    }

    ComPtr<DownloadOperation> operation_;
    bool in_call_ = false;
    bool deferred_ = false;
    BOOL cancel_ = FALSE;
    BOOL handled_ = FALSE;
};

// The runtime's own path for a download: the user's Downloads folder and the suggested name.
std::string default_download_path(const std::string& name) {
    wchar_t* folder = nullptr;
    std::string path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &folder)))
        path = utf8(folder) + "\\" + name;
    CoTaskMemFree(folder);
    return path;
}

// A runtime older than the filters by request source: PELMARIN_STANDIN_OLD_RUNTIME=1.
bool old_runtime() {
    const char* value = std::getenv("PELMARIN_STANDIN_OLD_RUNTIME");
    return value && std::string_view(value) == "1";
}

#undef ORIEL_WEBVIEW2_RESERVED
#define ORIEL_WEBVIEW2_RESERVED(n)                                                                 \
    HRESULT STDMETHODCALLTYPE reserved_##n() override {                                            \
        return E_NOTIMPL;                                                                          \
    }

class WebView final : public StandIn<ICoreWebView2_22> {
  public:
    WebView(Environment* environment, HWND parent) : environment_(environment), parent_(parent) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (same_iid(iid, ICoreWebView2::iid)) {
            *object = static_cast<ICoreWebView2*>(this);
            AddRef();
            return S_OK;
        }
        if (same_iid(iid, ICoreWebView2_22::iid) && old_runtime()) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // Its fourth version has the DownloadStarting event; a runtime without it is played
        // with PELMARIN_STANDIN_NO_DOWNLOADS=1.
        static const bool fourth = !std::getenv("PELMARIN_STANDIN_NO_DOWNLOADS");
        for (const IID* known :
             {&ICoreWebView2_2::iid, &ICoreWebView2_3::iid, &ICoreWebView2_4::iid})
            if (same_iid(iid, *known)) {
                if (!fourth) {
                    *object = nullptr;
                    return E_NOINTERFACE;
                }
                *object = static_cast<ICoreWebView2_4*>(this);
                AddRef();
                return S_OK;
            }
        return StandIn<ICoreWebView2_22>::QueryInterface(iid, object);
    }
    UNUSED_METHOD(add_WebResourceResponseReceived, IUnknown*, EventToken*)
    UNUSED_METHOD(remove_WebResourceResponseReceived, EventToken)
    UNUSED_METHOD(NavigateWithWebResourceRequest, IUnknown*)
    UNUSED_METHOD(add_DOMContentLoaded, IUnknown*, EventToken*)
    UNUSED_METHOD(remove_DOMContentLoaded, EventToken)
    UNUSED_METHOD(get_CookieManager, IUnknown**)
    UNUSED_METHOD(get_Environment, ICoreWebView2Environment**)
    UNUSED_METHOD(TrySuspend, IUnknown*)
    UNUSED_METHOD(Resume)
    UNUSED_METHOD(get_IsSuspended, BOOL*)
    UNUSED_METHOD(SetVirtualHostNameToFolderMapping, LPCWSTR, LPCWSTR, std::int32_t)
    UNUSED_METHOD(ClearVirtualHostNameToFolderMapping, LPCWSTR)
    UNUSED_METHOD(add_FrameCreated, IUnknown*, EventToken*)
    UNUSED_METHOD(remove_FrameCreated, EventToken)
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* h,
                                                   EventToken* t) override {
        return download_starting_.add("DownloadStarting", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventToken t) override {
        return download_starting_.remove(t);
    }
    // {"download": {...}}: the page starts a download (see DownloadOperation).
    void start_download(const json& plan) {
        auto operation = ComPtr<DownloadOperation>::adopt(
            new DownloadOperation(plan, default_download_path(plan.value("name", "download"))));
        downloads_.push_back(operation);
        auto args = ComPtr<DownloadStartingArgs>::adopt(new DownloadStartingArgs(operation));
        log({{"event", "download starting"}, {"path", operation->path()}});
        args->raise([this](DownloadStartingArgs* raised) {
            download_starting_.fire(static_cast<ICoreWebView2*>(this), raised);
        });
    }
    ORIEL_WEBVIEW2_RESERVED_AFTER_FOURTH
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, WebResourceContext context, WebResourceRequestSourceKinds sources) override {
        CHECK_CALL();
        filters_.push_back(utf8(uri));
        log({{"event", "filter"},
             {"uri", filters_.back()},
             {"context", int(context)},
             {"sources", std::uint32_t(sources)}});
        return S_OK;
    }
    UNUSED_METHOD(RemoveWebResourceRequestedFilterWithRequestSourceKinds, LPCWSTR,
                  WebResourceContext, WebResourceRequestSourceKinds)

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        CHECK_CALL();
        settings_->AddRef();
        *settings = settings_.get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
        CHECK_CALL();
        *uri = allocated(source_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
        CHECK_CALL();
        log({{"event", "navigate to string"}, {"html", utf8(html)}});
        ++strings_shown_;
        // As any navigation: it starts, its document (of the address about:blank) commits, and
        // it completes.
        later([this, self = shared(static_cast<ICoreWebView2*>(this))] {
            auto* sender = static_cast<ICoreWebView2*>(this);
            cancel_pending();
            const UINT64 id = ++last_navigation_;
            auto starting = ComPtr<NavigationStartingArgs>::adopt(
                new NavigationStartingArgs("about:blank", false, id));
            navigation_starting_.fire(sender, starting.get());
            if (starting->cancelled())
                return;
            source_ = "about:blank";
            auto loading = ComPtr<ContentLoadingArgs>::adopt(new ContentLoadingArgs(id));
            content_loading_.fire(sender, loading.get());
            auto completed = ComPtr<NavigationCompletedArgs>::adopt(
                new NavigationCompletedArgs(WebErrorStatus::unknown, true, id));
            navigation_completed_.fire(sender, completed.get());
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                     EventToken* t) override {
        CHECK_CALL();
        return navigation_starting_.add("NavigationStarting", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventToken t) override {
        CHECK_CALL();
        return navigation_starting_.remove(t);
    }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* h,
                                                 EventToken* t) override {
        CHECK_CALL();
        return content_loading_.add("ContentLoading", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventToken t) override {
        CHECK_CALL();
        return content_loading_.remove(t);
    }
    UNUSED_METHOD(add_SourceChanged, IUnknown*, EventToken*)
    UNUSED_METHOD(remove_SourceChanged, EventToken)
    UNUSED_METHOD(add_HistoryChanged, IUnknown*, EventToken*)
    UNUSED_METHOD(remove_HistoryChanged, EventToken)
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
        ICoreWebView2NavigationCompletedEventHandler* h, EventToken* t) override {
        CHECK_CALL();
        return navigation_completed_.add("NavigationCompleted", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventToken t) override {
        CHECK_CALL();
        return navigation_completed_.remove(t);
    }
    UNUSED_METHOD(add_FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler*,
                  EventToken*)
    UNUSED_METHOD(remove_FrameNavigationStarting, EventToken)
    UNUSED_METHOD(add_FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler*,
                  EventToken*)
    UNUSED_METHOD(remove_FrameNavigationCompleted, EventToken)
    HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(
        ICoreWebView2ScriptDialogOpeningEventHandler* h, EventToken* t) override {
        CHECK_CALL();
        return script_dialog_.add("ScriptDialogOpening", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventToken t) override {
        CHECK_CALL();
        return script_dialog_.remove(t);
    }
    UNUSED_METHOD(add_PermissionRequested, IUnknown*, EventToken*)
    UNUSED_METHOD(remove_PermissionRequested, EventToken)
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                                EventToken* t) override {
        CHECK_CALL();
        return process_failed_.add("ProcessFailed", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventToken t) override {
        CHECK_CALL();
        return process_failed_.remove(t);
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        CHECK_CALL();
        page_scripts_.push_back(utf8(script));
        log({{"event", "page script"}, {"source", page_scripts_.back()}});
        later([done = shared(handler), id = page_scripts_.size()] {
            const std::u16string text = wide(std::to_string(id));
            done->Invoke(S_OK, reinterpret_cast<LPCWSTR>(text.c_str()));
        });
        return S_OK;
    }
    UNUSED_METHOD(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR)
    HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
        CHECK_CALL();
        executed_.push_back(utf8(script));
        log({{"event", "script"}, {"source", executed_.back()}});
        if (network_)
            if (std::optional<std::string> address = assigned_location(executed_.back())) {
                log({{"event", "page navigates"}, {"uri", *address}});
                later([this, self = shared(static_cast<ICoreWebView2*>(this)), to = *address] {
                    before_unload([this, self, to] { load(to); });
                });
            }
        if (handler)
            later([done = shared(handler)] { done->Invoke(S_OK, L"null"); });
        return S_OK;
    }
    UNUSED_METHOD(CapturePreview, int, IStream*, IUnknown*)
    // A reload ends a page's hang: its document is loaded again.
    HRESULT STDMETHODCALLTYPE Reload() override {
        CHECK_CALL();
        log({{"event", "reload"}});
        stop_hanging();
        later([this, self = shared(static_cast<ICoreWebView2*>(this))] {
            load(source_, NavigationKind::reload);
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR text) override {
        CHECK_CALL();
        // As documented: with web messages off, posting fails.
        BOOL enabled = TRUE;
        settings_->get_IsWebMessageEnabled(&enabled);
        if (!enabled)
            return E_INVALIDARG;
        ++posted_;
        log({{"event", "posted"}, {"message", json::parse(utf8(text), nullptr, false)}});
        return S_OK;
    }
    UNUSED_METHOD(PostWebMessageAsString, LPCWSTR)
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                     EventToken* t) override {
        CHECK_CALL();
        return web_message_.add("WebMessageReceived", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventToken t) override {
        CHECK_CALL();
        return web_message_.remove(t);
    }
    UNUSED_METHOD(CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR, IUnknown*)
    UNUSED_METHOD(get_BrowserProcessId, UINT32*)
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* can) override {
        CHECK_CALL();
        *can = place_ > 0;
        return S_OK;
    }
    UNUSED_METHOD(get_CanGoForward, BOOL*)
    HRESULT STDMETHODCALLTYPE GoBack() override {
        CHECK_CALL();
        log({{"event", "go back"}});
        later([this, self = shared(static_cast<ICoreWebView2*>(this))] { back(); });
        return S_OK;
    }
    UNUSED_METHOD(GoForward)
    UNUSED_METHOD(GetDevToolsProtocolEventReceiver, LPCWSTR, IUnknown**)
    UNUSED_METHOD(Stop)
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                     EventToken* t) override {
        CHECK_CALL();
        return new_window_.add("NewWindowRequested", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventToken t) override {
        CHECK_CALL();
        return new_window_.remove(t);
    }
    UNUSED_METHOD(add_DocumentTitleChanged, IUnknown*, EventToken*)
    UNUSED_METHOD(remove_DocumentTitleChanged, EventToken)
    UNUSED_METHOD(get_DocumentTitle, LPWSTR*)
    UNUSED_METHOD(AddHostObjectToScript, LPCWSTR, void*)
    UNUSED_METHOD(RemoveHostObjectFromScript, LPCWSTR)
    UNUSED_METHOD(OpenDevToolsWindow)
    UNUSED_METHOD(add_ContainsFullScreenElementChanged, IUnknown*, EventToken*)
    UNUSED_METHOD(remove_ContainsFullScreenElementChanged, EventToken)
    UNUSED_METHOD(get_ContainsFullScreenElement, BOOL*)
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* h, EventToken* t) override {
        CHECK_CALL();
        return resource_requested_.add("WebResourceRequested", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventToken t) override {
        CHECK_CALL();
        return resource_requested_.remove(t);
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                            WebResourceContext context) override {
        CHECK_CALL();
        filters_.push_back(utf8(uri));
        log({{"event", "filter"}, {"uri", filters_.back()}, {"context", int(context)}});
        return S_OK;
    }
    UNUSED_METHOD(RemoveWebResourceRequestedFilter, LPCWSTR, WebResourceContext)
    HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(
        ICoreWebView2WindowCloseRequestedEventHandler* h, EventToken* t) override {
        CHECK_CALL();
        return close_requested_.add("WindowCloseRequested", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventToken t) override {
        CHECK_CALL();
        return close_requested_.remove(t);
    }

    // What the controller's Close does: the web view lets go of every handler.
    // Reports a failed process to the shell.
    void fail_process(ICoreWebView2ProcessFailedEventArgs* args) {
        process_failed_.fire(static_cast<ICoreWebView2*>(this), args);
    }
    void hang(UINT interval);
    void stop_hanging();

    void close() {
        if (closed_)
            return;
        closed_ = true;
        stop_hanging();
        const ULONG held = navigation_starting_.clear() + content_loading_.clear() +
                           navigation_completed_.clear() + process_failed_.clear() +
                           web_message_.clear() + new_window_.clear() +
                           resource_requested_.clear() + close_requested_.clear() +
                           script_dialog_.clear() + accelerator_keys.clear() +
                           download_starting_.clear() + release_download_handlers();
        log({{"event", "handlers released"}, {"still_held", held}});
        if (pending_)
            pending_->fetch->cancel();
        pending_.reset();
        tasks.clear();
    }

    void start_actions();
    bool filtered(const std::string& uri) const {
        for (const std::string& filter : filters_)
            if (matches(filter, uri))
                return true;
        return false;
    }
    // A new navigation ends the one under way, as cancelled.
    void cancel_pending() {
        if (!pending_)
            return;
        const Pending ended = *std::exchange(pending_, std::nullopt);
        ended.fetch->cancel();
        auto completed = ComPtr<NavigationCompletedArgs>::adopt(
            new NavigationCompletedArgs(WebErrorStatus::operation_canceled, false, ended.id));
        navigation_completed_.fire(static_cast<ICoreWebView2*>(this), completed.get());
    }
    void network_answered(UINT64 id, const std::string& address,
                          std::optional<WebErrorStatus> failure);
    ULONG release_download_handlers() {
        ULONG held = 0;
        for (const ComPtr<DownloadOperation>& download : downloads_)
            held += download->release_handlers();
        downloads_.clear();
        return held;
    }

    // The controller's: its key presses are played among the web view's actions.
    Subscribers<ICoreWebView2AcceleratorKeyPressedEventHandler> accelerator_keys;

  private:
    // {"navigate": uri}: a navigation to uri has been asked for.
    // {"navigate": uri, "count": n}: the shell has navigated to `uri` n times (once, without a
    // count); {"navigate_to_string": n}: it has shown a document of its own n times.
    bool seen(const json& what) const {
        // {"answered": uri} / {"failed": uri}: the network has answered a navigation there, or
        // failed it.
        for (const auto& [key, list] : {std::pair{"answered", &answered_}, {"failed", &failed_}})
            if (what.contains(key))
                return std::find(list->begin(), list->end(), what[key].get<std::string>()) !=
                       list->end();
        if (what.contains("navigate_to_string"))
            return strings_shown_ >= what["navigate_to_string"].get<std::size_t>();
        const std::string uri = what.value("navigate", "");
        return static_cast<std::size_t>(std::count(navigations_.begin(), navigations_.end(),
                                                   uri)) >= what.value("count", std::size_t{1});
    }
    void request(const std::string& uri);
    void play(std::size_t index);
    // The page's beforeunload, when it has one, then `go` if the page lets the navigation
    // through.
    void before_unload(std::function<void()> go);
    void load(const std::string& address, NavigationKind kind = NavigationKind::new_document);
    void remember(const std::string& address, NavigationKind kind);
    void back();
    std::string invocation_key() const;

    Environment* environment_;
    HWND parent_;
    // The page on screen asks to stay from its beforeunload.
    bool page_asks_ = false;
    ComPtr<ICoreWebView2Settings> settings_ = ComPtr<ICoreWebView2Settings>::adopt(new Settings);
    std::string source_ = "about:blank";
    std::vector<std::string> page_scripts_;
    std::vector<std::string> executed_;
    std::vector<std::string> filters_;
    std::size_t posted_ = 0;
    std::vector<std::string> navigations_;
    std::size_t strings_shown_ = 0;
    const bool network_ = network_mode();
    UINT64 last_navigation_ = 0;
    // The navigation to the network under way, while its server has not answered.
    struct Pending {
        UINT64 id;
        std::shared_ptr<Fetch> fetch;
        NavigationKind kind;
    };
    // The documents committed, and the place of the one on screen among them.
    std::vector<std::string> history_;
    std::size_t place_ = 0;
    UINT_PTR hang_timer_ = 0;
    std::optional<Pending> pending_;
    std::vector<std::string> answered_;
    std::vector<std::string> failed_;
    bool closed_ = false;
    bool actions_started_ = false;
    json actions_;
    Subscribers<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
    Subscribers<ICoreWebView2ContentLoadingEventHandler> content_loading_;
    Subscribers<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_;
    Subscribers<ICoreWebView2ProcessFailedEventHandler> process_failed_;
    Subscribers<ICoreWebView2WebMessageReceivedEventHandler> web_message_;
    Subscribers<ICoreWebView2NewWindowRequestedEventHandler> new_window_;
    Subscribers<ICoreWebView2WebResourceRequestedEventHandler> resource_requested_;
    Subscribers<ICoreWebView2WindowCloseRequestedEventHandler> close_requested_;
    Subscribers<ICoreWebView2ScriptDialogOpeningEventHandler> script_dialog_;
    Subscribers<ICoreWebView2DownloadStartingEventHandler> download_starting_;
    std::vector<ComPtr<DownloadOperation>> downloads_;
};

class Controller final : public StandIn<ICoreWebView2Controller4> {
  public:
    Controller(Environment* environment, HWND parent)
        : web_view_(ComPtr<WebView>::adopt(new WebView(environment, parent))) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        for (const IID* base : {&ICoreWebView2Controller::iid, &ICoreWebView2Controller2::iid,
                                &ICoreWebView2Controller3::iid})
            if (same_iid(iid, *base)) {
                *object = static_cast<ICoreWebView2Controller*>(this);
                AddRef();
                return S_OK;
            }
        return StandIn<ICoreWebView2Controller4>::QueryInterface(iid, object);
    }
    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
        CHECK_CALL();
        *visible = visible_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        CHECK_CALL();
        visible_ = visible;
        log({{"event", "visible"}, {"value", visible != 0}});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
        CHECK_CALL();
        *bounds = bounds_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        CHECK_CALL();
        bounds_ = bounds;
        log({{"event", "bounds"},
             {"rect", {bounds.left, bounds.top, bounds.right, bounds.bottom}}});
        return S_OK;
    }
    UNUSED_METHOD(get_ZoomFactor, double*)
    UNUSED_METHOD(put_ZoomFactor, double)
    UNUSED_METHOD(add_ZoomFactorChanged, IUnknown*, EventToken*)
    UNUSED_METHOD(remove_ZoomFactorChanged, EventToken)
    UNUSED_METHOD(SetBoundsAndZoomFactor, RECT, double)
    UNUSED_METHOD(MoveFocus, int)
    UNUSED_METHOD(add_MoveFocusRequested, IUnknown*, EventToken*)
    UNUSED_METHOD(remove_MoveFocusRequested, EventToken)
    UNUSED_METHOD(add_GotFocus, IUnknown*, EventToken*)
    UNUSED_METHOD(remove_GotFocus, EventToken)
    UNUSED_METHOD(add_LostFocus, IUnknown*, EventToken*)
    UNUSED_METHOD(remove_LostFocus, EventToken)
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
        ICoreWebView2AcceleratorKeyPressedEventHandler* h, EventToken* t) override {
        CHECK_CALL();
        return web_view_->accelerator_keys.add("AcceleratorKeyPressed", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventToken t) override {
        CHECK_CALL();
        return web_view_->accelerator_keys.remove(t);
    }
    UNUSED_METHOD(get_ParentWindow, HWND*)
    UNUSED_METHOD(put_ParentWindow, HWND)
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        CHECK_CALL();
        log({{"event", "parent window moved"}});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        CHECK_CALL();
        log({{"event", "controller closed"}});
        web_view_->close();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override {
        CHECK_CALL();
        web_view_->AddRef();
        *web_view = web_view_.get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(Color* colour) override {
        CHECK_CALL();
        *colour = background_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color colour) override {
        CHECK_CALL();
        // As documented: only an opaque or a fully transparent colour.
        if (colour.A != 0 && colour.A != 0xFF) {
            log({{"event", "background refused"}, {"alpha", colour.A}});
            return E_INVALIDARG;
        }
        background_ = colour;
        log({{"event", "background"}, {"argb", {colour.A, colour.R, colour.G, colour.B}}});
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* scale) override {
        CHECK_CALL();
        *scale = scale_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_RasterizationScale(double scale) override {
        CHECK_CALL();
        scale_ = scale;
        log({{"event", "rasterization scale"}, {"scale", scale}});
        return S_OK;
    }
    UNUSED_METHOD(get_ShouldDetectMonitorScaleChanges, BOOL*)
    UNUSED_METHOD(put_ShouldDetectMonitorScaleChanges, BOOL)
    UNUSED_METHOD(add_RasterizationScaleChanged, IUnknown*, EventToken*)
    UNUSED_METHOD(remove_RasterizationScaleChanged, EventToken)
    UNUSED_METHOD(get_BoundsMode, BoundsMode*)
    UNUSED_METHOD(put_BoundsMode, BoundsMode)
    HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* allow) override {
        CHECK_CALL();
        *allow = allow_drop_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allow) override {
        CHECK_CALL();
        allow_drop_ = allow;
        log({{"event", "external drop"}, {"allowed", allow != 0}});
        return S_OK;
    }

  private:
    ComPtr<WebView> web_view_;
    double scale_ = 1.0;
    BOOL allow_drop_ = TRUE;
    BOOL visible_ = FALSE;
    RECT bounds_{0, 0, 0, 0};
    Color background_{0xFF, 0xFF, 0xFF, 0xFF};
};

class Environment final : public StandIn<ICoreWebView2Environment> {
  public:
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        CHECK_CALL();
        log({{"event", "create controller"}, {"parent_is_window", IsWindow(parent) != 0}});
        later([this, self = shared(static_cast<ICoreWebView2Environment*>(this)),
               done = shared(handler), parent] {
            if (const HRESULT failure = fault("controller handler"); FAILED(failure))
                return void(done->Invoke(failure, nullptr));
            auto controller = ComPtr<Controller>::adopt(new Controller(this, parent));
            done->Invoke(S_OK, controller.get());
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) override {
        CHECK_CALL();
        *response = new Response(content, status, utf8(reason), utf8(headers));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
        CHECK_CALL();
        *version = allocated("0.0.0.0 stand-in");
        return S_OK;
    }
    UNUSED_METHOD(add_NewBrowserVersionAvailable, IUnknown*, EventToken*)
    UNUSED_METHOD(remove_NewBrowserVersionAvailable, EventToken)
};

HRESULT STDMETHODCALLTYPE WebView::Navigate(LPCWSTR uri) {
    const std::string address = utf8(uri);
    log({{"event", "navigate"}, {"uri", address}});
    navigations_.push_back(address);
    later([this, self = shared(static_cast<ICoreWebView2*>(this)), address] {
        before_unload([this, self, address] { load(address); });
    });
    return S_OK;
}

// As the runtime does, the page's beforeunload runs before the navigation starts; with the
// runtime's own script dialogs off, its question goes to the shell as a script dialog, and a
// question not accepted keeps the page.
void WebView::before_unload(std::function<void()> go) {
    if (!page_asks_ || source_ == "about:blank")
        return go();
    BOOL default_dialogs = TRUE;
    settings_->get_AreDefaultScriptDialogsEnabled(&default_dialogs);
    if (default_dialogs) {
        log({{"event", "runtime's own beforeunload dialog"}});
        return go();
    }
    auto args = ComPtr<ScriptDialogArgs>::adopt(
        new ScriptDialogArgs(ScriptDialogKind::beforeunload, source_, ""));
    log({{"event", "beforeunload asked"}});
    args->raise(
        [this](ScriptDialogArgs* raised) {
            script_dialog_.fire(static_cast<ICoreWebView2*>(this), raised);
        },
        [this, self = shared(static_cast<ICoreWebView2*>(this)), go](bool accepted) {
            log({{"event", "beforeunload answered"}, {"leave", accepted}});
            if (accepted && !closed_)
                go();
        });
}

void WebView::load(const std::string& address, NavigationKind kind) {
    {
        cancel_pending();
        const UINT64 id = ++last_navigation_;
        auto starting = ComPtr<NavigationStartingArgs>::adopt(
            new NavigationStartingArgs(address, false, id, kind));
        navigation_starting_.fire(static_cast<ICoreWebView2*>(this), starting.get());
        if (starting->cancelled()) {
            log({{"event", "navigation cancelled"}, {"uri", address}});
            return;
        }
        // The document on screen goes: its pagehide runs.
        if (source_ != "about:blank")
            log({{"event", "pagehide"}, {"uri", source_}});
        page_asks_ = false;
        stop_hanging();
        if (!filtered(address) && host_of(address) == own_host)
            breach("an own request was left to the network", address);
        if (network_ && !filtered(address) &&
            (address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0)) {
            // The server is asked on a thread of its own; the page waits for its answer.
            loop_window();
            auto fetch = std::make_shared<Fetch>();
            pending_ = Pending{id, fetch, kind};
            std::thread([fetch, address, id, view = this,
                         keep = shared(static_cast<ICoreWebView2*>(this))]() mutable {
                std::optional<WebErrorStatus> failure = fetch->run(address);
                on_loop([view, keep = std::move(keep), id, address, failure] {
                    view->network_answered(id, address, failure);
                });
            }).detach();
            return;
        }
        source_ = address;
        remember(address, kind);
        request(address);
        auto loading = ComPtr<ContentLoadingArgs>::adopt(new ContentLoadingArgs(id));
        content_loading_.fire(static_cast<ICoreWebView2*>(this), loading.get());
        auto completed = ComPtr<NavigationCompletedArgs>::adopt(
            new NavigationCompletedArgs(WebErrorStatus::unknown, true, id));
        navigation_completed_.fire(static_cast<ICoreWebView2*>(this), completed.get());
        start_actions();
    }
}

// The server answered, or could not be reached: with the runtime's own error page off, a
// failure puts a blank error document in place of the page, whose address is the one that
// failed.
void WebView::network_answered(UINT64 id, const std::string& address,
                               std::optional<WebErrorStatus> failure) {
    if (closed_ || !pending_ || pending_->id != id)
        return;
    const NavigationKind kind = pending_->kind;
    pending_.reset();
    (failure ? failed_ : answered_).push_back(address);
    log({{"event", "network answer"},
         {"uri", address},
         {"failure", failure ? json(int(*failure)) : json(nullptr)}});
    auto* sender = static_cast<ICoreWebView2*>(this);
    source_ = address;
    remember(address, kind);
    auto loading =
        ComPtr<ContentLoadingArgs>::adopt(new ContentLoadingArgs(id, failure.has_value()));
    content_loading_.fire(sender, loading.get());
    auto completed = ComPtr<NavigationCompletedArgs>::adopt(new NavigationCompletedArgs(
        failure.value_or(WebErrorStatus::unknown), !failure.has_value(), id));
    navigation_completed_.fire(sender, completed.get());
}

// The address as the runtime hands it on: parsed, with its scheme and host in lower case.
std::string canonical(std::string uri) {
    const auto scheme_end = uri.find("://");
    if (scheme_end == std::string::npos)
        return uri;
    const auto authority_end = uri.find_first_of("/?#", scheme_end + 3);
    const auto at = uri.rfind('@', authority_end);
    const auto host_start = at != std::string::npos && at > scheme_end ? at + 1 : scheme_end + 3;
    for (std::size_t i = 0; i < uri.size() && i < authority_end; ++i)
        if (i < scheme_end || i >= host_start)
            uri[i] = char(std::tolower(static_cast<unsigned char>(uri[i])));
    return uri;
}

void WebView::request(const std::string& asked) {
    const std::string uri = canonical(asked);
    bool filtered = false;
    for (const std::string& filter : filters_)
        filtered = filtered || matches(filter, uri);
    if (!filtered) {
        log({{"event", "not filtered"}, {"uri", uri}});
        return;
    }
    auto args = ComPtr<ResourceRequestedArgs>::adopt(new ResourceRequestedArgs(
        ComPtr<ICoreWebView2WebResourceRequest>::adopt(new Request(uri, "GET"))));
    resource_requested_.fire(static_cast<ICoreWebView2*>(this), args.get());
    json entry = {{"event", "response"}, {"uri", asked}};
    if (auto* response = static_cast<Response*>(args->response()))
        entry.update(response->record());
    else
        entry["status"] = nullptr;
    log(entry);
    if (!args->response() && host_of(uri) == own_host)
        breach("an own request was left to the network", uri);
}

// The history as a browser keeps it: a new document drops what lay ahead of the one it
// replaces; back and forward only move along it.
void WebView::remember(const std::string& address, NavigationKind kind) {
    if (kind == NavigationKind::back_or_forward) {
        --place_;
        return;
    }
    if (kind == NavigationKind::reload && !history_.empty())
        return;
    if (!history_.empty())
        history_.resize(place_ + 1);
    history_.push_back(address);
    place_ = history_.size() - 1;
}

void WebView::back() {
    if (closed_ || place_ == 0 || history_.empty())
        return;
    before_unload([this, self = shared(static_cast<ICoreWebView2*>(this))] {
        load(history_[place_ - 1], NavigationKind::back_or_forward);
    });
}

// The page that hangs: the runtime reports it unresponsive again and again until it answers,
// or is loaded again.
WebView* hanging_view = nullptr;

void CALLBACK report_hang(HWND, UINT, UINT_PTR, DWORD) {
    if (!hanging_view)
        return;
    later([view = hanging_view] {
        if (hanging_view != view)
            return;
        auto args = ComPtr<ProcessFailedArgs>::adopt(
            new ProcessFailedArgs(ProcessFailedKind::render_process_unresponsive));
        view->fail_process(args.get());
        log({{"event", "reported unresponsive"}});
    });
}

void WebView::hang(UINT interval) {
    stop_hanging();
    hanging_view = this;
    hang_timer_ = SetTimer(nullptr, 0, interval, report_hang);
}

void WebView::stop_hanging() {
    if (hanging_view == this)
        hanging_view = nullptr;
    if (hang_timer_)
        KillTimer(nullptr, std::exchange(hang_timer_, 0));
}

std::string WebView::invocation_key() const {
    for (const std::string& script : page_scripts_) {
        if (script.find("__ORIEL_INTERNALS__") == std::string::npos)
            continue;
        const auto end = script.rfind("')");
        const auto start = script.rfind("('", end);
        if (start != std::string::npos && end != std::string::npos)
            return script.substr(start + 2, end - start - 2);
    }
    return {};
}

void WebView::start_actions() {
    if (actions_started_)
        return;
    actions_started_ = true;
    const char* text = std::getenv("PELMARIN_STANDIN_ACTIONS");
    actions_ = json::parse(text ? text : "[]", nullptr, false);
    if (!actions_.is_array()) {
        log({{"event", "bad actions"}});
        return;
    }
    later([this, self = shared(static_cast<ICoreWebView2*>(this))] { play(0); });
}

void WebView::play(std::size_t index) {
    if (closed_ || index >= actions_.size())
        return;
    const json& action = actions_[index];
    auto next = [this, index, self = shared(static_cast<ICoreWebView2*>(this))] {
        later([this, index, self] { play(index + 1); });
    };
    auto* sender = static_cast<ICoreWebView2*>(this);
    if (action.contains("wait_posted")) {
        if (posted_ < action["wait_posted"].get<std::size_t>()) {
            later([this, index, self = shared(sender)] { play(index); });
            return;
        }
    } else if (action.contains("request")) {
        request(action["request"].get<std::string>());
    } else if (action.contains("call")) {
        const json& call = action["call"];
        const auto id = action.value("id", 0u);
        const json message = {{"cmd", call.value("command", "")},
                              {"callback", 2 * id + 1},
                              {"error", 2 * id + 2},
                              {"key", action.value("key", invocation_key())},
                              {"headers", json::object()},
                              {"contentType", "application/json"},
                              {"body", call.value("args", json::object())}};
        // {"call": ..., "json": true}: the page posted the message as an object, not a string.
        const bool as_object = action.value("json", false);
        auto args = ComPtr<WebMessageArgs>::adopt(
            new WebMessageArgs(action.value("source", ""), message.dump(), !as_object));
        web_message_.fire(sender, args.get());
    } else if (action.contains("navigation_starting")) {
        const std::string uri = action["navigation_starting"];
        auto args = ComPtr<NavigationStartingArgs>::adopt(
            new NavigationStartingArgs(uri, action.value("user", true)));
        navigation_starting_.fire(sender, args.get());
        log({{"event", "navigation decision"}, {"uri", uri}, {"cancel", args->cancelled()}});
    } else if (action.contains("new_window")) {
        auto args = ComPtr<NewWindowArgs>::adopt(new NewWindowArgs(action["new_window"]));
        new_window_.fire(sender, args.get());
        log({{"event", "new window decision"}, {"handled", args->handled()}});
    } else if (action.contains("process_failed")) {
        auto args = ComPtr<ProcessFailedArgs>::adopt(
            new ProcessFailedArgs(ProcessFailedKind(action["process_failed"].get<int>())));
        process_failed_.fire(sender, args.get());
    } else if (action.contains("failed_load")) {
        // With the runtime's own error page off, a blank error document takes the page's place
        // under the address that failed.
        source_ = action["failed_load"];
        auto loading =
            ComPtr<ContentLoadingArgs>::adopt(new ContentLoadingArgs(last_navigation_, true));
        content_loading_.fire(sender, loading.get());
        auto args = ComPtr<NavigationCompletedArgs>::adopt(new NavigationCompletedArgs(
            WebErrorStatus(action.value("status", 12)), false, last_navigation_));
        navigation_completed_.fire(sender, args.get());
    } else if (action.contains("hang")) {
        // {"hang": milliseconds}: the page stops answering, reported at that interval;
        // {"hang": 0}: it answers again.
        if (const auto interval = action["hang"].get<UINT>())
            hang(interval);
        else
            stop_hanging();
    } else if (action.contains("back")) {
        // The user goes back in the history, as the mouse's back button does.
        back();
    } else if (action.contains("fault")) {
        // {"fault": {"method": "hex code"}}: later calls of the method fail with the code.
        faults().update(action["fault"]);
    } else if (action.contains("move_window")) {
        const json& to = action["move_window"];
        SetWindowPos(parent_, nullptr, to[0].get<int>(), to[1].get<int>(), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        log({{"event", "window moved"}});
    } else if (action.contains("dpi_changed")) {
        // The window reaches a monitor of another scale: the system suggests a rectangle of the
        // same logical size there.
        const UINT dpi = action["dpi_changed"].get<UINT>();
        RECT now{};
        GetWindowRect(parent_, &now);
        RECT suggested{now.left, now.top, now.left + MulDiv(now.right - now.left, int(dpi), 96),
                       now.top + MulDiv(now.bottom - now.top, int(dpi), 96)};
        SendMessageW(parent_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        log({{"event", "dpi changed"},
             {"suggested", {suggested.left, suggested.top, suggested.right, suggested.bottom}}});
    } else if (action.contains("wait_event")) {
        // Waits until the log shows an event that the shell's own timers cause.
        if (!seen(action["wait_event"])) {
            later([this, index, self = shared(sender)] { play(index); });
            return;
        }
    } else if (action.contains("wait_script")) {
        // Waits until the shell has run a script in the page that holds the text, such as an
        // event that the user's doing outside the page causes.
        const std::string text = action["wait_script"];
        if (std::none_of(executed_.begin(), executed_.end(), [&](const std::string& script) {
                return script.find(text) != std::string::npos;
            })) {
            later([this, index, self = shared(sender)] { play(index); });
            return;
        }
    } else if (action.contains("key_press")) {
        // {"key_press": virtual key, "modifiers": [virtual keys held down], "system": bool}: a key
        // press in the web view, with the modifiers' state as the system would keep it.
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        BYTE held[256];
        std::memcpy(held, keys, sizeof keys);
        for (const json& modifier : action.value("modifiers", json::array()))
            held[modifier.get<int>() & 0xFF] |= 0x80;
        SetKeyboardState(held);
        const auto key = action["key_press"].get<UINT>();
        auto args = ComPtr<AcceleratorKeyArgs>::adopt(new AcceleratorKeyArgs(
            action.value("system", false) ? KeyEventKind::system_key_down : KeyEventKind::key_down,
            key));
        accelerator_keys.fire(static_cast<ICoreWebView2Controller*>(nullptr), args.get());
        SetKeyboardState(keys);
        log({{"event", "key decision"}, {"key", key}, {"handled", args->handled()}});
    } else if (action.contains("page_asks")) {
        // The page on screen adds a beforeunload listener that asks to stay.
        page_asks_ = true;
    } else if (action.contains("end_session")) {
        // A log-off, as the system announces it to every top-level window.
        const LRESULT allowed = SendMessageW(parent_, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
        log({{"event", "end session queried"}, {"allowed", allowed != 0}});
        SendMessageW(parent_, WM_ENDSESSION, allowed != 0, ENDSESSION_LOGOFF);
        log({{"event", "end session answered"}});
    } else if (action.contains("download")) {
        start_download(action["download"]);
    } else if (action.contains("close_request")) {
        close_requested_.fire(sender, static_cast<IUnknown*>(nullptr));
    }
    next();
}

} // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    json entry = {{"event", "environment"},
                  {"browser_folder", browser_folder ? json(utf8(browser_folder)) : json(nullptr)},
                  {"user_data_folder", utf8(user_data_folder)}};
    if (options) {
        LPWSTR version = nullptr;
        options->get_TargetCompatibleBrowserVersion(&version);
        entry["target_version"] = utf8(version);
        CoTaskMemFree(version);
    }
    // The colour the runtime paints before any page, when the program set one.
    wchar_t colour[32] = {};
    if (GetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", colour, 32))
        entry["default_background"] = utf8(colour);
    // How the program asked to be scaled: 2 is per monitor.
    entry["dpi_awareness"] = GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext());
    log(entry);
    if (const HRESULT refused = refusal("CreateCoreWebView2EnvironmentWithOptions"))
        return refused;
    // The thread that asks for the environment is the one the runtime calls back on, and the
    // only one that may call it.
    ui_thread = GetCurrentThreadId();
    // As the loader does when it finds no runtime to load.
    if (const char* failure = std::getenv("PELMARIN_STANDIN_FAIL"))
        return static_cast<HRESULT>(std::strtoul(failure, nullptr, 16));
    later([done = shared(handler)] {
        if (const HRESULT failure = fault("environment handler"); FAILED(failure))
            return void(done->Invoke(failure, nullptr));
        auto environment = ComPtr<Environment>::adopt(new Environment);
        done->Invoke(S_OK, environment.get());
    });
    return S_OK;
}
