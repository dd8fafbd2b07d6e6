#include "oriel/win32/webview2/webview2_engine.h"

#include "oriel/core/bridge.h"
#include "oriel/core/build_kind.h"
#include "oriel/core/crash_history.h"
#include "oriel/core/fatal.h"
#include "oriel/core/load_failure.h"
#include "oriel/core/navigation_route.h"
#include "oriel/core/origin.h"
#include "oriel/core/paths.h"
#include "oriel/core/utf16.h"
#include "oriel/win32/webview2/com_handler.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <shlwapi.h>
#include <string>
#include <vector>
#include <windows.h>

namespace oriel::webview2 {

extern const std::string_view transport_script;

namespace {

// The loading page's background (#808080), shown by the controller until the first page
// paints, so that the window never flashes white.
constexpr Color loading_page_grey{0xFF, 0x80, 0x80, 0x80};
// The runtime version whose interfaces these are, asked of the loader as the least it may give.
constexpr const wchar_t* least_runtime_version = L"86.0.616.0";
// A browser process that dies is replaced this many times before start-up is given up.
constexpr int browser_restarts = 3;

std::u16string wide(std::string_view text) {
    return utf16::from_utf8(text);
}

const wchar_t* as_wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// Takes a string that the engine allocated for the caller.
std::string take_string(LPWSTR text) {
    if (!text)
        return {};
    std::string out = utf16::to_utf8(reinterpret_cast<const char16_t*>(text));
    CoTaskMemFree(text);
    return out;
}

LPWSTR allocated_copy(const std::u16string& text) {
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy) {
        std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }
    return copy;
}

std::string first_page_address(const WindowSpec& window_spec, const std::string& own_origin) {
    const std::string& url = window_spec.url;
    if (url.find("://") != std::string::npos)
        return url;
    std::string path = url;
    while (!path.empty() && path.front() == '/')
        path.erase(path.begin());
    return own_origin + "/" + path;
}

constexpr const char* crash_reason = "the page's process ended unexpectedly";

std::chrono::milliseconds now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

// The engine's reasons for a failed navigation, in the shell's terms.
LoadProblem problem_of(WebErrorStatus status) {
    switch (status) {
    case WebErrorStatus::cannot_connect:
        return LoadProblem::refused;
    case WebErrorStatus::server_unreachable:
    case WebErrorStatus::disconnected:
        return LoadProblem::unreachable;
    case WebErrorStatus::connection_aborted:
    case WebErrorStatus::connection_reset:
        return LoadProblem::reset;
    case WebErrorStatus::timeout:
        return LoadProblem::timed_out;
    case WebErrorStatus::host_name_not_resolved:
        return LoadProblem::name_not_resolved;
    case WebErrorStatus::operation_canceled:
        return LoadProblem::cancelled;
    default:
        return LoadProblem::other;
    }
}

// Runs a task once after a delay, from the thread's message loop.
class Timers {
  public:
    static UINT_PTR start(std::chrono::milliseconds delay, std::function<void()> task) {
        const UINT_PTR id =
            SetTimer(nullptr, 0, static_cast<UINT>(std::max<long long>(1, delay.count())), &fire);
        if (id)
            tasks()[id] = std::move(task);
        return id;
    }
    static void stop(UINT_PTR id) {
        if (!id)
            return;
        KillTimer(nullptr, id);
        tasks().erase(id);
    }

  private:
    static std::map<UINT_PTR, std::function<void()>>& tasks() {
        static std::map<UINT_PTR, std::function<void()>> all;
        return all;
    }
    static void CALLBACK fire(HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        const auto found = tasks().find(id);
        if (found == tasks().end())
            return;
        auto task = std::move(found->second);
        tasks().erase(found);
        task();
    }
};

const char* reason_phrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    default:
        return status < 400 ? "OK" : "Error";
    }
}

// The options the environment is created with: the least runtime version, nothing else.
class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
  public:
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return give(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        return keep(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
        return give(language_, value);
    }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        return keep(language_, value);
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return give(version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        return keep(version_, value);
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (!allow)
            return E_POINTER;
        *allow = single_sign_on_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
        single_sign_on_ = allow;
        return S_OK;
    }

  private:
    static HRESULT give(const std::u16string& text, LPWSTR* value) {
        if (!value)
            return E_POINTER;
        *value = allocated_copy(text);
        return *value ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT keep(std::u16string& text, LPCWSTR value) {
        text = value ? reinterpret_cast<const char16_t*>(value) : u"";
        return S_OK;
    }

    std::u16string arguments_;
    std::u16string language_;
    std::u16string version_ = reinterpret_cast<const char16_t*>(least_runtime_version);
    BOOL single_sign_on_ = FALSE;
};

class WebView2View final : public win32::EngineView, private BridgePeer {
  private:
    static std::string hresult_text(HRESULT result) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
        return std::string("error ") + text;
    }

    // Handlers run only while the view lives; afterwards the engine may still call one that it
    // had queued.
    template <class F> auto guard(F body) {
        return [alive = std::weak_ptr<bool>(alive_), body = std::move(body)](auto... args) {
            const auto flag = alive.lock();
            if (!flag || !*flag)
                return HRESULT(S_OK);
            return body(args...);
        };
    }

    // An exception in a handler is carried to the main loop, which ends the program with it.
    std::function<void(std::exception_ptr)> on_error() {
        return [post = post_to_main_](std::exception_ptr error) {
            post([error] { std::rethrow_exception(error); });
        };
    }

  public:
    WebView2View(win32::EngineWindow window, CreateEnvironment create_environment,
                 std::u16string user_data_folder)
        : handle_(static_cast<HWND>(window.handle)), window_spec_(window.window_spec),
          services_(window.services), post_to_main_(std::move(window.post_to_main)),
          shortcut_key_(std::move(window.shortcut_key)),
          create_environment_(std::move(create_environment)),
          user_data_folder_(std::move(user_data_folder)),
          first_page_(first_page_address(window.window_spec, window.services.own_origin)) {
        services_.bridge->attach(*this);
    }

    ~WebView2View() override {
        *alive_ = false;
        services_.bridge->detach();
        close_controller();
    }

    void start() {
        auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            guard([this](HRESULT result, ICoreWebView2Environment* environment) {
                on_environment(result, environment);
                return S_OK;
            }),
            on_error());
        auto options = ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions);
        const HRESULT started =
            create_environment_(as_wide(user_data_folder_), options.get(), handler.get());
        // The loader fails at once when it finds no runtime it can use.
        if (FAILED(started))
            raise_fatal("the WebView2 environment cannot be created: " + hresult_text(started) +
                        "; " + missing_runtime_message);
    }

    void resize(int width, int height) override {
        bounds_ = {0, 0, width, height};
        if (controller_)
            controller_->put_Bounds(bounds_);
    }

    Expected<void> evaluate_script(std::string script) override {
        // Until the first page has loaded, a script would run in the engine's initial empty
        // document or cancel the first page's load; it waits for that page.
        if (!web_view_ || !first_page_loaded_) {
            waiting_scripts_.push_back(std::move(script));
            return {};
        }
        const std::u16string source = wide(script);
        const HRESULT result = web_view_->ExecuteScript(as_wide(source), nullptr);
        if (FAILED(result))
            return fail("the script cannot be run: " + hresult_text(result));
        return {};
    }

    // Through the page's own editing commands: the engine has no call of its own for them.
    void run_editing_command(win32::EditingCommand command) override {
        (void)evaluate_script("document.execCommand(\"" +
                              std::string(win32::editing_command_name(command)) + "\")");
    }

    bool devtools_allowed() const override {
        return devtools_enabled(window_spec_.devtools, debug_build());
    }

    // The engine opens its developer tools but has no call that closes them.
    void toggle_devtools() override {
        if (web_view_)
            web_view_->OpenDevToolsWindow();
    }

  private:
    void on_environment(HRESULT result, ICoreWebView2Environment* environment) {
        if (FAILED(result) || !environment)
            raise_fatal("the WebView2 environment cannot be created: " + hresult_text(result) +
                        "; " + missing_runtime_message);
        environment_ = ComPtr<ICoreWebView2Environment>::share(environment);
        auto handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            guard([this](HRESULT created, ICoreWebView2Controller* controller) {
                on_controller(created, controller);
                return S_OK;
            }),
            on_error());
        const HRESULT started = environment_->CreateCoreWebView2Controller(handle_, handler.get());
        if (FAILED(started))
            raise_fatal("the web view cannot be created: " + hresult_text(started));
    }

    void on_controller(HRESULT result, ICoreWebView2Controller* controller) {
        if (FAILED(result) || !controller)
            raise_fatal("the web view cannot be created: " + hresult_text(result));
        controller_ = ComPtr<ICoreWebView2Controller>::share(controller);
        if (FAILED(controller_->get_CoreWebView2(web_view_.put())) || !web_view_)
            raise_fatal("the web view cannot be created: the controller has no web view");
        if (auto second = controller_.query<ICoreWebView2Controller2>())
            second->put_DefaultBackgroundColor(background());
        controller_->put_Bounds(bounds_);
        controller_->put_IsVisible(TRUE);
        apply_settings();
        subscribe();
        subscribe_keys();
        add_page_scripts();
    }

    Color background() const {
        if (window_spec_.background_color) {
            const auto& c = *window_spec_.background_color;
            return {c[3], c[0], c[1], c[2]};
        }
        if (window_spec_.transparent)
            return {0, 0, 0, 0};
        return loading_page_grey;
    }

    void apply_settings() {
        ComPtr<ICoreWebView2Settings> settings;
        if (FAILED(web_view_->get_Settings(settings.put())) || !settings)
            return;
        settings->put_IsScriptEnabled(window_spec_.javascript_disabled ? FALSE : TRUE);
        settings->put_IsWebMessageEnabled(TRUE);
        // The bridge is the pages' only way to the host.
        settings->put_AreHostObjectsAllowed(FALSE);
        settings->put_AreDevToolsEnabled(devtools_allowed() ? TRUE : FALSE);
        settings->put_IsStatusBarEnabled(FALSE);
        // A failed load keeps the shell's own pages: it retries, then shows its error page.
        settings->put_IsBuiltInErrorPageEnabled(FALSE);
    }

    // The view's key presses go to the engine's own windows, never through the program's
    // message loop, so the window's menu shortcuts are offered them here.
    void subscribe_keys() {
        EventToken token{};
        controller_->add_AcceleratorKeyPressed(
            make_handler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
                guard([this](ICoreWebView2Controller*,
                             ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
                    KeyEventKind kind = KeyEventKind::key_up;
                    UINT key = 0;
                    INT lparam = 0;
                    if (FAILED(args->get_KeyEventKind(&kind)) ||
                        (kind != KeyEventKind::key_down && kind != KeyEventKind::system_key_down) ||
                        FAILED(args->get_VirtualKey(&key)) ||
                        FAILED(args->get_KeyEventLParam(&lparam)) || !shortcut_key_)
                        return S_OK;
                    const unsigned message =
                        kind == KeyEventKind::system_key_down ? WM_SYSKEYDOWN : WM_KEYDOWN;
                    if (shortcut_key_(message, key, lparam))
                        args->put_Handled(TRUE);
                    return S_OK;
                }),
                on_error())
                .get(),
            &token);
    }

    void subscribe() {
        const auto errors = on_error();
        EventToken token{};
        web_view_->add_WebResourceRequested(
            make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
                guard([this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                    return on_resource_requested(args);
                }),
                errors)
                .get(),
            &token);
        const std::u16string filter = wide(services_.own_origin + "/*");
        web_view_->AddWebResourceRequestedFilter(as_wide(filter), WebResourceContext::all);

        web_view_->add_WebMessageReceived(
            make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
                guard([this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                    return on_web_message(args);
                }),
                errors)
                .get(),
            &token);
        web_view_->add_ContentLoading(
            make_handler<ICoreWebView2ContentLoadingEventHandler>(
                guard([this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
                    // A new document: answers to the calls of the one before have nowhere to go.
                    ++document_;
                    return S_OK;
                }),
                errors)
                .get(),
            &token);
        web_view_->add_NavigationCompleted(
            make_handler<ICoreWebView2NavigationCompletedEventHandler>(
                guard([this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                    BOOL success = TRUE;
                    WebErrorStatus status = WebErrorStatus::unknown;
                    args->get_IsSuccess(&success);
                    if (!success)
                        args->get_WebErrorStatus(&status);
                    on_navigation_completed(success != FALSE, status);
                    return S_OK;
                }),
                errors)
                .get(),
            &token);
        web_view_->add_NewWindowRequested(
            make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
                guard([this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                    on_new_window(args);
                    return S_OK;
                }),
                errors)
                .get(),
            &token);
        web_view_->add_WindowCloseRequested(
            make_handler<ICoreWebView2WindowCloseRequestedEventHandler>(
                guard([this](ICoreWebView2*, IUnknown*) {
                    // Through the window's own close path, as the close button goes.
                    PostMessageW(handle_, WM_CLOSE, 0, 0);
                    return S_OK;
                }),
                errors)
                .get(),
            &token);
        web_view_->add_ProcessFailed(
            make_handler<ICoreWebView2ProcessFailedEventHandler>(
                guard([this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                    ProcessFailedKind kind = ProcessFailedKind::browser_process_exited;
                    args->get_ProcessFailedKind(&kind);
                    on_process_failed(kind);
                    return S_OK;
                }),
                errors)
                .get(),
            &token);
    }

    // The shell opens no window that it did not make: an address of the page's own site loads
    // in this window, and one of another site was already offered to the Opener by the link
    // interception script, so it opens nothing.
    void on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
        args->put_Handled(TRUE);
        LPWSTR target = nullptr;
        LPWSTR page = nullptr;
        args->get_Uri(&target);
        web_view_->get_Source(&page);
        const std::string address = take_string(target);
        if (route_new_window(origin_of(address), origin_of(take_string(page))) ==
            NewWindowRoute::same_window)
            web_view_->Navigate(as_wide(wide(address)));
    }

    // Every page script before the first navigation: a script is in place only once the engine
    // has confirmed it.
    void add_page_scripts() {
        std::vector<std::string> scripts;
        scripts.emplace_back(transport_script);
        scripts.insert(scripts.end(), services_.page_scripts.begin(), services_.page_scripts.end());
        scripts_pending_ = scripts.size();
        for (const std::string& script : scripts) {
            const std::u16string source = wide(script);
            auto done =
                make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                    guard([this](HRESULT result, LPCWSTR) {
                        if (FAILED(result))
                            raise_fatal("a page script cannot be added: " + hresult_text(result));
                        if (--scripts_pending_ == 0)
                            web_view_->Navigate(as_wide(wide(first_page_)));
                        return S_OK;
                    }),
                    on_error());
            const HRESULT added =
                web_view_->AddScriptToExecuteOnDocumentCreated(as_wide(source), done.get());
            if (FAILED(added))
                raise_fatal("a page script cannot be added: " + hresult_text(added));
        }
    }

    HRESULT on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        if (FAILED(args->get_Request(request.put())) || !request)
            return S_OK;
        LPWSTR uri = nullptr;
        request->get_Uri(&uri);
        const std::string url = take_string(uri);
        // The filter names the own origin; anything else is the network's.
        if (url.rfind(services_.own_origin + "/", 0) != 0 || !services_.assets)
            return S_OK;
        const AssetResponse served = services_.assets->serve(url, services_.own_origin);
        std::string headers;
        for (const auto& [name, value] : served.headers)
            headers += name + ": " + value + "\r\n";
        ComPtr<IStream> body;
        body = ComPtr<IStream>::adopt(
            SHCreateMemStream(served.body.data(), static_cast<UINT>(served.body.size())));
        const std::u16string reason = wide(reason_phrase(served.status));
        const std::u16string header_text = wide(headers);
        ComPtr<ICoreWebView2WebResourceResponse> response;
        const HRESULT made = environment_->CreateWebResourceResponse(
            body.get(), served.status, as_wide(reason), as_wide(header_text), response.put());
        if (FAILED(made) || !response)
            return made;
        return args->put_Response(response.get());
    }

    HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
        LPWSTR source = nullptr;
        LPWSTR text = nullptr;
        args->get_Source(&source);
        const std::string address = take_string(source);
        if (FAILED(args->TryGetWebMessageAsString(&text)))
            return S_OK;
        // Only a top-level document's messages reach this event, so there is no frame above the
        // caller to name.
        services_.bridge->deliver(
            BridgeMessage{take_string(text), document_origin(address), {}, document_});
        return S_OK;
    }

    void send_answer(DocumentHandle handle, const BridgeAnswer& answer) override {
        // Posting goes to whatever document is shown now: an answer for one that has gone
        // would reach a page that never made the call.
        if (handle != document_ || !web_view_)
            return;
        nlohmann::json message = {
            {"oriel", 1}, {"id", answer.id}, {"contentType", answer.content_type}};
        if (answer.content_type == bytes_answer_type)
            message["body"] = base64(answer.body);
        else
            message["body"] = answer.body;
        const std::u16string json =
            wide(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        web_view_->PostWebMessageAsJson(as_wide(json));
    }

    void drop(DocumentHandle) override {}

    static std::string base64(std::string_view bytes) {
        static constexpr char alphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        out.reserve((bytes.size() + 2) / 3 * 4);
        std::size_t i = 0;
        for (; i + 2 < bytes.size(); i += 3) {
            const unsigned v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) |
                               std::uint8_t(bytes[i + 2]);
            out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63],
                    alphabet[v & 63]};
        }
        if (i + 1 == bytes.size()) {
            const unsigned v = std::uint8_t(bytes[i]) << 16;
            out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], '=', '='};
        } else if (i + 2 == bytes.size()) {
            const unsigned v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8);
            out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], '='};
        }
        return out;
    }

    void on_navigation_completed(bool success, WebErrorStatus status) {
        if (loading_error_page_) {
            loading_error_page_ = false;
            showing_error_page_ = true;
        } else if (success) {
            showing_error_page_ = false;
            if (!retrying_)
                retry_ = {};
        } else {
            on_failed_load(problem_of(status));
        }
        retrying_ = false;
        if (first_page_loaded_)
            return;
        first_page_loaded_ = true;
        for (std::string& script : std::exchange(waiting_scripts_, {}))
            (void)evaluate_script(std::move(script));
    }

    // A top-level load that cannot reach its address is tried again, quickly at first; after
    // a while the error page says so, and the tries go on quietly behind it.
    void on_failed_load(LoadProblem problem) {
        if (!counts_as_unreachable(problem))
            return;
        LPWSTR source = nullptr;
        web_view_->get_Source(&source);
        const std::string address = take_string(source);
        if (address != retry_.target)
            retry_ = {address, now(), 0};
        RetryStep step = next_retry(retry_.attempt++, now() - retry_.since, showing_error_page_);
        if (step.kind == RetryStep::Kind::show_error_page) {
            show_error_page({address, std::string(plain_reason(problem)), {}, "Retry"});
            step = next_retry(retry_.attempt, now() - retry_.since, true);
        }
        Timers::stop(retry_timer_);
        retry_timer_ = Timers::start(
            step.delay, [this, alive = std::weak_ptr<bool>(alive_), target = retry_.target] {
                retry_timer_ = 0;
                const auto flag = alive.lock();
                if (!flag || !*flag || !web_view_)
                    return;
                retrying_ = true;
                web_view_->Navigate(as_wide(wide(target)));
            });
    }

    // The error page is a document of no origin, so that it holds no module rights.
    void show_error_page(const ErrorPageText& text) {
        loading_error_page_ = true;
        const std::u16string html = wide(error_page_html(text));
        web_view_->NavigateToString(as_wide(html));
    }

    void on_process_failed(ProcessFailedKind kind) {
        if (kind == ProcessFailedKind::browser_process_exited) {
            // The web view is closed with its browser; a new one takes its place.
            if (++restarts_ > browser_restarts)
                raise_fatal("the web engine's browser process keeps ending");
            // Not from inside the engine's own call, which closing the controller would end.
            post_to_main_([this, alive = std::weak_ptr<bool>(alive_)] {
                const auto flag = alive.lock();
                if (!flag || !*flag)
                    return;
                ++document_;
                close_controller();
                first_page_loaded_ = false;
                start();
            });
            return;
        }
        if (kind == ProcessFailedKind::render_process_exited ||
            kind == ProcessFailedKind::render_process_unresponsive) {
            ++document_;
            // A page that brings its process down every time it loads gets the error page
            // instead of a reload without end.
            if (crashes_.record(now())) {
                Timers::stop(std::exchange(retry_timer_, 0));
                LPWSTR source = nullptr;
                web_view_->get_Source(&source);
                std::string shown = take_string(source);
                if (shown.empty() || shown == "about:blank")
                    shown = first_page_;
                show_error_page({shown, "This page stopped working", crash_reason, "Reload"});
                return;
            }
            web_view_->Reload();
        }
    }

    void close_controller() {
        Timers::stop(std::exchange(retry_timer_, 0));
        if (controller_)
            controller_->Close();
        web_view_.reset();
        controller_.reset();
        environment_.reset();
    }

    HWND handle_;
    const WindowSpec& window_spec_;
    WindowServices& services_;
    std::function<void(std::function<void()>)> post_to_main_;
    std::function<bool(unsigned, std::uintptr_t, std::intptr_t)> shortcut_key_;
    CreateEnvironment create_environment_;
    std::u16string user_data_folder_;
    std::string first_page_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> web_view_;
    RECT bounds_{0, 0, 0, 0};
    std::size_t scripts_pending_ = 0;
    bool first_page_loaded_ = false;
    std::vector<std::string> waiting_scripts_;
    DocumentHandle document_ = 1;
    int restarts_ = 0;
    struct Retry {
        std::string target;
        std::chrono::milliseconds since{0};
        unsigned attempt = 0;
    } retry_;
    UINT_PTR retry_timer_ = 0;
    bool retrying_ = false;
    bool loading_error_page_ = false;
    bool showing_error_page_ = false;
    CrashHistory crashes_;
};

class WebView2Engine final : public win32::WebEngine {
  public:
    explicit WebView2Engine(EnvironmentSource source) : source_(std::move(source)) {}

    Expected<std::unique_ptr<win32::EngineView>> create_view(win32::EngineWindow window) override {
        if (!create_) {
            auto found = source_();
            if (!found)
                return fail(found.error().message);
            create_ = std::move(found).value();
        }
        const auto local_data = platform_system_paths().folders().local_data;
        if (!local_data)
            return fail("the user's local application data folder is unknown");
        if (window.identifier.empty())
            return fail("the application has no identifier to name its data folder");
        // Every window of the application shares one folder of website data.
        std::u16string folder = wide(*local_data + "\\" + window.identifier);
        auto view = std::make_unique<WebView2View>(std::move(window), create_, std::move(folder));
        view->start();
        return std::unique_ptr<win32::EngineView>(std::move(view));
    }

  private:
    EnvironmentSource source_;
    CreateEnvironment create_;
};

} // namespace

std::unique_ptr<win32::WebEngine> make_webview2_engine(EnvironmentSource source) {
    return std::make_unique<WebView2Engine>(std::move(source));
}

} // namespace oriel::webview2
