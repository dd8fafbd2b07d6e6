#include "oriel/win32/webview2/webview2_engine.h"

#include "oriel/core/bridge.h"
#include "oriel/core/build_kind.h"
#include "oriel/core/fatal.h"
#include "oriel/core/load_failure.h"
#include "oriel/core/navigation_route.h"
#include "oriel/core/origin.h"
#include "oriel/core/paths.h"
#include "oriel/core/unresponsive_page.h"
#include "oriel/core/utf16.h"
#include "oriel/core/window_lifecycle.h"
#include "oriel/core/window_timing.h"
#include "oriel/core/wire_names.h"
#include "oriel/win32/webview2/address_probe.h"
#include "oriel/win32/webview2/com_handler.h"
#include "oriel/win32/webview2/webview2_close.h"
#include "oriel/win32/webview2/webview2_downloads.h"
#include "oriel/windows/windows_error.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <shlwapi.h>
#include <string>
#include <thread>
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

// The colour the engine paints under every page: the window's background setting, clear for a
// transparent window, otherwise the loading page's grey. The engine takes only an opaque or a
// fully clear colour (any other is refused), so a translucent setting is given opaque.
Color engine_background(const WindowSpec& window_spec) {
    if (window_spec.background_color) {
        const auto& c = *window_spec.background_color;
        return {BYTE(c[3] == 0 ? 0 : 0xFF), c[0], c[1], c[2]};
    }
    if (window_spec.transparent)
        return {0, 0, 0, 0};
    return loading_page_grey;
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

class WebView2View final : public win32::EngineView, private BridgePeer, private WindowEngine {
  private:
    static std::string hresult_text(HRESULT result) { return win32::hresult_text(result); }

    // A call that the web view cannot be set up without: one that fails ends start-up, named.
    static void require(HRESULT result, const char* what) {
        if (FAILED(result))
            raise_fatal(std::string("the web view cannot be set up: ") + what + " failed with " +
                        hresult_text(result));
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
          shortcut_key_(std::move(window.shortcut_key)), close_events_(window.close_events),
          create_environment_(std::move(create_environment)),
          user_data_folder_(std::move(user_data_folder)),
          first_page_(first_page_address(window.window_spec, window.services.own_origin)),
          clock_(*window.clock), unresponsive_(window_timing().unresponsive_patience),
          lifecycle_(static_cast<WindowEngine&>(*this), *window.clock, first_page_,
                     window.services.own_origin, window_timing()) {
        services_.bridge->attach(*this);
    }

    ~WebView2View() override {
        *alive_ = false;
        services_.bridge->detach();
        close_controller();
    }

    void start() {
        // The runtime paints this before it has anything of its own to show: without it, the
        // window flashes white between its own grey and the loading page. It is read when the
        // environment is made.
        const Color colour = engine_background(window_spec_);
        wchar_t value[16];
        std::swprintf(value, std::size(value), L"%02X%02X%02X%02X", colour.A, colour.R, colour.G,
                      colour.B);
        SetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", value);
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
            raise_fatal(environment_failure(started));
    }

    void moved() override {
        if (controller_)
            controller_->NotifyParentWindowPositionChanged();
    }

    void scale_changed(double scale) override {
        if (auto third = controller_.query<ICoreWebView2Controller3>())
            third->put_RasterizationScale(scale);
    }

    void resize(int width, int height) override {
        bounds_ = {0, 0, width, height};
        if (controller_)
            controller_->put_Bounds(bounds_);
    }

    Expected<void> evaluate_script(std::string script) override {
        // Scripts wait for the first page, as the window's behaviour decides.
        lifecycle_.run_script(std::move(script));
        return {};
    }

    // Through the page's own editing commands: the engine has no call of its own for them.
    void run_editing_command(win32::EditingCommand command) override {
        run_script("document.execCommand(\"" + std::string(win32::editing_command_name(command)) +
                   "\")");
    }

    bool devtools_allowed() const override {
        return devtools_enabled(window_spec_.devtools, debug_build());
    }

    // The engine opens its developer tools but has no call that closes them.
    void toggle_devtools() override {
        if (web_view_)
            web_view_->OpenDevToolsWindow();
    }

    // The page's part in a close (webview2_close.cpp). Before the web view exists there is no
    // page to ask, and none to leave.
    void ask_page() override {
        if (close_)
            return close_->ask_page();
        answer_close(&win32::PageCloseEvents::page_agreed);
    }
    void leave_page() override {
        // Nothing brings a leaving page back.
        lifecycle_.leaving();
        if (close_)
            return close_->leave_page();
        answer_close(&win32::PageCloseEvents::page_left);
    }
    // The engine has no call that ends one page's process: the controller's Close, when the
    // window goes right after, takes the page down.
    void end_page_process() override {}

    std::vector<std::string> running_downloads() override {
        return downloads_ ? downloads_->running() : std::vector<std::string>();
    }
    void cancel_downloads() override {
        if (downloads_)
            downloads_->cancel_all();
    }

  private:
    void answer_close(void (win32::PageCloseEvents::*answer)()) {
        post_to_main_([events = close_events_, alive = std::weak_ptr<bool>(alive_), answer] {
            if (const auto flag = alive.lock(); flag && *flag)
                (events->*answer)();
        });
    }

    // Only the codes that mean it say that the runtime is missing; any other names itself, so
    // that a runtime that is there but refuses is not sent to be installed again.
    static std::string environment_failure(HRESULT result) {
        constexpr HRESULT file_not_found = HRESULT(0x80070002L);
        constexpr HRESULT product_uninstalled = HRESULT(0x8007064EL);
        if (result == file_not_found || result == product_uninstalled)
            return "the WebView2 environment cannot be created: " + hresult_text(result) + "; " +
                   missing_runtime_message;
        return "the WebView2 environment cannot be created: " + hresult_text(result);
    }

    void on_environment(HRESULT result, ICoreWebView2Environment* environment) {
        if (SUCCEEDED(result) && !environment)
            result = E_POINTER;
        if (FAILED(result))
            raise_fatal(environment_failure(result));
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
            require(second->put_DefaultBackgroundColor(engine_background(window_spec_)),
                    "setting the background colour");
        // A drop of a file or a link would navigate the page away from the app to it; the shell
        // takes no drops on Windows.
        if (auto fourth = controller_.query<ICoreWebView2Controller4>())
            require(fourth->put_AllowExternalDrop(FALSE), "switching off external drops");
        require(controller_->put_Bounds(bounds_), "placing the web view");
        require(controller_->put_IsVisible(TRUE), "showing the web view");
        apply_settings();
        subscribe();
        close_ = std::make_unique<WebView2Close>(web_view_, handle_, *close_events_, post_to_main_,
                                                 on_error());
        subscribe_keys();
        downloads_ = WebView2Downloads::attach(web_view_, handle_, post_to_main_, on_error());
        add_page_scripts();
    }

    // Settings the shell cannot do without: a web view whose developer tools or host objects
    // could not be switched off, or whose messages could not be switched on, is not shown.
    void apply_settings() {
        ComPtr<ICoreWebView2Settings> settings;
        HRESULT read = web_view_->get_Settings(settings.put());
        if (SUCCEEDED(read) && !settings)
            read = E_POINTER;
        if (FAILED(read)) {
            // The runtime's defaults have the developer tools on.
            if (!debug_build())
                require(read, "reading the web view's settings");
            write_stderr("oriel: the web view's settings cannot be read (" + hresult_text(read) +
                         "); a debug build goes on with the runtime's defaults\n");
            return;
        }
        require(settings->put_IsScriptEnabled(window_spec_.javascript_disabled ? FALSE : TRUE),
                "setting scripts");
        require(settings->put_IsWebMessageEnabled(TRUE), "switching on web messages");
        // The bridge is the pages' only way to the host.
        require(settings->put_AreHostObjectsAllowed(FALSE), "switching off host objects");
        require(settings->put_AreDevToolsEnabled(devtools_allowed() ? TRUE : FALSE),
                "setting the developer tools");
        require(settings->put_IsStatusBarEnabled(FALSE), "switching off the status bar");
        // A failed load keeps the shell's own pages: it retries, then shows its error page.
        require(settings->put_IsBuiltInErrorPageEnabled(FALSE),
                "switching off the engine's error page");
    }

    // The view's key presses go to the engine's own windows, never through the program's
    // message loop, so the window's menu shortcuts are offered them here.
    void subscribe_keys() {
        EventToken token{};
        subscribed(controller_->add_AcceleratorKeyPressed(
                       make_handler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
                           guard([this](ICoreWebView2Controller*,
                                        ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
                               KeyEventKind kind = KeyEventKind::key_up;
                               UINT key = 0;
                               INT lparam = 0;
                               if (FAILED(args->get_KeyEventKind(&kind)) ||
                                   (kind != KeyEventKind::key_down &&
                                    kind != KeyEventKind::system_key_down) ||
                                   FAILED(args->get_VirtualKey(&key)) ||
                                   FAILED(args->get_KeyEventLParam(&lparam)) || !shortcut_key_)
                                   return S_OK;
                               const unsigned message = kind == KeyEventKind::system_key_down
                                                            ? WM_SYSKEYDOWN
                                                            : WM_KEYDOWN;
                               // The browser process waits while this runs, so nothing is done
                               // here: a shortcut is claimed at once, and its command (which may
                               // open a modal box) runs from the main loop afterwards.
                               if (auto command = shortcut_key_(message, key, lparam)) {
                                   args->put_Handled(TRUE);
                                   post_to_main_([command = std::move(command),
                                                  alive = std::weak_ptr<bool>(alive_)] {
                                       if (const auto flag = alive.lock(); flag && *flag)
                                           command();
                                   });
                               }
                               return S_OK;
                           }),
                           on_error())
                           .get(),
                       &token),
                   "AcceleratorKeyPressed");
    }

    static void subscribed(HRESULT result, const char* event) {
        if (FAILED(result))
            raise_fatal(std::string("the web view cannot be set up: its ") + event +
                        " event cannot be subscribed to: " + hresult_text(result));
    }

    // Every address of the own host reaches the resource handler, whatever its scheme, port or
    // user name, so that none of them is asked of the network (a server there would answer for
    // the app); the handler decides by the address's parsed host. Where the runtime has them,
    // the filters see requests of every frame and worker, not only the page's and its
    // same-origin frames'.
    void add_filters() {
        const std::string host = host_of_own_origin();
        const auto sources = web_view_.query<ICoreWebView2_22>();
        for (const std::string& pattern : {"*://" + host + "*", "*@" + host + "*"}) {
            const std::u16string filter = wide(pattern);
            const HRESULT added =
                sources ? sources->AddWebResourceRequestedFilterWithRequestSourceKinds(
                              as_wide(filter), WebResourceContext::all,
                              WebResourceRequestSourceKinds::all)
                        : web_view_->AddWebResourceRequestedFilter(as_wide(filter),
                                                                   WebResourceContext::all);
            require(added, "filtering the requests of the own origin");
        }
    }

    std::string host_of_own_origin() const {
        const std::string& origin = services_.own_origin;
        const auto start = origin.find("://");
        return start == std::string::npos ? origin : origin.substr(start + 3);
    }

    void subscribe() {
        const auto errors = on_error();
        EventToken token{};
        subscribed(
            web_view_->add_WebResourceRequested(
                make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
                    guard([this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                        return on_resource_requested(args);
                    }),
                    errors)
                    .get(),
                &token),
            "WebResourceRequested");
        add_filters();

        subscribed(
            web_view_->add_WebMessageReceived(
                make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
                    guard([this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                        return on_web_message(args);
                    }),
                    errors)
                    .get(),
                &token),
            "WebMessageReceived");
        subscribed(
            web_view_->add_ContentLoading(
                make_handler<ICoreWebView2ContentLoadingEventHandler>(
                    guard([this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) {
                        // A new document: answers to the calls of the one before have nowhere to
                        // go.
                        ++document_;
                        unresponsive_.recovered();
                        // The blank document of a failed navigation is no page; the failure itself
                        // comes with the navigation's end.
                        BOOL error_page = FALSE;
                        if (FAILED(args->get_IsErrorPage(&error_page)) || !error_page) {
                            document_began_ = true;
                            lifecycle_.load_committed(source());
                        }
                        return S_OK;
                    }),
                    errors)
                    .get(),
                &token),
            "ContentLoading");
        subscribed(
            web_view_->add_NavigationStarting(
                make_handler<ICoreWebView2NavigationStartingEventHandler>(
                    guard([this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                        on_navigation_starting(args);
                        return S_OK;
                    }),
                    errors)
                    .get(),
                &token),
            "NavigationStarting");
        subscribed(
            web_view_->add_NavigationCompleted(
                make_handler<ICoreWebView2NavigationCompletedEventHandler>(
                    guard([this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                        // The end of a navigation that a later one replaced, or that was never let
                        // start, says nothing of the page on screen.
                        UINT64 id = 0;
                        if (SUCCEEDED(args->get_NavigationId(&id)) && id != navigation_id_)
                            return S_OK;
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
                &token),
            "NavigationCompleted");
        subscribed(
            web_view_->add_NewWindowRequested(
                make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
                    guard([this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                        on_new_window(args);
                        return S_OK;
                    }),
                    errors)
                    .get(),
                &token),
            "NewWindowRequested");
        subscribed(web_view_->add_WindowCloseRequested(
                       make_handler<ICoreWebView2WindowCloseRequestedEventHandler>(
                           guard([this](ICoreWebView2*, IUnknown*) {
                               // Through the window's own close path, as the close button goes.
                               PostMessageW(handle_, WM_CLOSE, 0, 0);
                               return S_OK;
                           }),
                           errors)
                           .get(),
                       &token),
                   "WindowCloseRequested");
        subscribed(web_view_->add_ProcessFailed(
                       make_handler<ICoreWebView2ProcessFailedEventHandler>(
                           guard([this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                               // A kind that cannot be read is not guessed: each kind is recovered
                               // from differently, and the wrong one would replace a working
                               // browser.
                               ProcessFailedKind kind{};
                               if (const HRESULT read = args->get_ProcessFailedKind(&kind);
                                   FAILED(read)) {
                                   write_stderr(
                                       "oriel: the web engine reported a failed process of a kind "
                                       "it could not name (" +
                                       hresult_text(read) + ")\n");
                                   return S_OK;
                               }
                               on_process_failed(kind);
                               return S_OK;
                           }),
                           errors)
                           .get(),
                       &token),
                   "ProcessFailed");
    }

    // The shell opens no window that it did not make; the window's behaviour says what the
    // request leads to.
    void on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
        require(args->put_Handled(TRUE), "refusing a new window");
        LPWSTR target = nullptr;
        args->get_Uri(&target);
        lifecycle_.new_window_requested(take_string(target), source());
    }

    void on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
        LPWSTR uri = nullptr;
        BOOL user = FALSE;
        BOOL redirected = FALSE;
        args->get_Uri(&uri);
        args->get_IsUserInitiated(&user);
        args->get_IsRedirected(&redirected);
        NavigationRequest request;
        // The runtime tells whether the user started it, and, from its third version of these
        // arguments, whether it goes along the history or reloads.
        request.kind = user ? NavigationRequest::Kind::link : NavigationRequest::Kind::other;
        NavigationKind how = NavigationKind::new_document;
        if (auto third = ComPtr<ICoreWebView2NavigationStartingEventArgs>::share(args)
                             .query<ICoreWebView2NavigationStartingEventArgs3>();
            third && SUCCEEDED(third->get_NavigationKind(&how))) {
            if (how == NavigationKind::back_or_forward)
                request.kind = NavigationRequest::Kind::back_forward;
            else if (how == NavigationKind::reload)
                request.kind = NavigationRequest::Kind::reload;
        }
        request.target = take_string(uri);
        request.redirect = redirected != FALSE;
        const std::string page = source();
        if (lifecycle_.navigation_requested(request, page) == WindowLifecycle::Decision::cancel) {
            require(args->put_Cancel(TRUE), "cancelling a navigation");
            return;
        }
        unresponsive_.recovered();
        navigating_ = request.target;
        document_began_ = false;
        if (FAILED(args->get_NavigationId(&navigation_id_)))
            navigation_id_ = 0;
        // A try under way is for an address that this navigation replaces.
        ++tries_;
        lifecycle_.load_started(page);
    }

    std::string source() const {
        LPWSTR page = nullptr;
        if (!web_view_ || FAILED(web_view_->get_Source(&page)))
            return {};
        return take_string(page);
    }

    // Every page script is in place: the window's behaviour takes over, with the first page,
    // or, in a browser process that replaced one that died, with what that one showed.
    void begin() {
        if (std::exchange(started_, true))
            lifecycle_.page_process_ended();
        else
            lifecycle_.start();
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
                            begin();
                        return S_OK;
                    }),
                    on_error());
            const HRESULT added =
                web_view_->AddScriptToExecuteOnDocumentCreated(as_wide(source), done.get());
            if (FAILED(added))
                raise_fatal("a page script cannot be added: " + hresult_text(added));
        }
    }

    // Every request of the own host is answered here: one left without an answer would go to
    // the network, where any server could answer for the app. Only the own origin's own
    // addresses are page files; any other address of the host (another scheme or port, a user
    // name) names no page, and an answer that cannot be made is a server error.
    HRESULT on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        LPWSTR uri = nullptr;
        HRESULT read = args->get_Request(request.put());
        if (SUCCEEDED(read) && !request)
            read = E_POINTER;
        if (SUCCEEDED(read))
            read = request->get_Uri(&uri);
        const std::string url = take_string(uri);
        if (FAILED(read))
            return answer(args, {500, {}, {}});
        if (!is_own_host(url))
            return S_OK;
        if (document_origin(url) != services_.own_origin || !services_.assets)
            return answer(args, {404, {}, {}});
        return answer(args, services_.assets->serve(url, services_.own_origin));
    }

    // Whether `address` names the own host, whatever else it names: the host that the URL
    // standard parses out of it (the core's one reading of an origin), with the port left out.
    bool is_own_host(const std::string& address) const {
        // A user name or password makes an address no document of the own origin, but it is
        // still a request of the own host.
        std::string plain = address;
        if (const auto scheme_end = plain.find("://"); scheme_end != std::string::npos) {
            const auto authority_end = plain.find_first_of("/?#", scheme_end + 3);
            const auto at = plain.rfind('@', authority_end);
            if (at != std::string::npos && at > scheme_end)
                plain.erase(scheme_end + 3, at + 1 - (scheme_end + 3));
        }
        std::string origin = origin_of(plain);
        const auto host_start = origin.find("://");
        if (host_start == std::string::npos)
            return false;
        std::string host = origin.substr(host_start + 3);
        if (host.front() != '[')
            host = host.substr(0, host.rfind(':') == std::string::npos ? host.size()
                                                                       : host.rfind(':'));
        return host == host_of_own_origin();
    }

    HRESULT answer(ICoreWebView2WebResourceRequestedEventArgs* args, const AssetResponse& served) {
        if (HRESULT put = respond(args, served); SUCCEEDED(put) || served.status == 500)
            return put;
        return respond(args, {500, {}, {}});
    }

    HRESULT respond(ICoreWebView2WebResourceRequestedEventArgs* args, const AssetResponse& served) {
        std::string headers;
        for (const auto& [name, value] : served.headers)
            headers += name + ": " + value + "\r\n";
        ComPtr<IStream> body;
        body = ComPtr<IStream>::adopt(
            SHCreateMemStream(served.body.data(), static_cast<UINT>(served.body.size())));
        if (!body)
            return E_OUTOFMEMORY;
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
        // The bridge sends strings only; anything else is not one of its calls.
        if (FAILED(args->TryGetWebMessageAsString(&text))) {
            write_stderr("oriel: dropped a web message that is not a string\n");
            return S_OK;
        }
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
        nlohmann::json message = {{wire::answer_marker, wire::answer_marker_value},
                                  {wire::answer_id, answer.id},
                                  {wire::answer_content_type, answer.content_type}};
        if (answer.content_type == wire::bytes_content_type)
            message[wire::answer_body] = base64(answer.body);
        else
            message[wire::answer_body] = answer.body;
        const std::u16string json =
            wide(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        if (const HRESULT posted = web_view_->PostWebMessageAsJson(as_wide(json)); FAILED(posted))
            write_stderr("oriel: the answer to call " + std::to_string(answer.id) +
                         " cannot be posted to the page: " + hresult_text(posted) + "\n");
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
        if (!success)
            // With the engine's own error page switched off, a failed navigation leaves a blank
            // document in place of the page; a navigation that was only stopped leaves the page.
            // The view's address names the navigation that failed once it has ended.
            // A document that had begun broke off, or the navigation failed before one began and
            // the engine put its blank error document in place of the page.
            lifecycle_.load_failed(
                {source().empty() ? navigating_ : source(),
                 problem_of(status),
                 {},
                 !document_began_ && status != WebErrorStatus::operation_canceled,
                 document_began_});
        lifecycle_.load_finished();
        // The runtime tells of no frame reaching the screen; a completed navigation is the
        // nearest it comes.
        if (std::exchange(watching_first_frame_, false))
            lifecycle_.first_frame_presented();
    }

    void load(const std::string& address) override {
        if (web_view_)
            web_view_->Navigate(as_wide(wide(address)));
    }

    // The error page is a document of no origin, so that it holds no module rights.
    void show_error_page(const std::string& html, const std::string&) override {
        if (web_view_)
            web_view_->NavigateToString(as_wide(wide(html)));
    }

    void run_script(const std::string& script) override {
        if (web_view_)
            web_view_->ExecuteScript(as_wide(wide(script)), nullptr);
    }

    void watch_first_frame() override { watching_first_frame_ = true; }

    // The controller's colour shows wherever a page paints none: the loading page's grey for
    // the shell's own pages, the engine's white for the app's, unless the window's settings
    // give a colour of their own.
    void loading_background(bool on) override {
        if (window_spec_.background_color || window_spec_.transparent || !controller_)
            return;
        // Both colours are opaque, as the runtime asks; one that it refused all the same would
        // leave the colour it has, which no page depends on, so the program goes on.
        if (auto second = controller_.query<ICoreWebView2Controller2>())
            (void)second->put_DefaultBackgroundColor(on ? loading_page_grey
                                                        : Color{0xFF, 0xFF, 0xFF, 0xFF});
    }

    // A failed navigation would put a blank document in place of the page on screen (the
    // loading page, or the error page), so the address is tried without the view first, on a
    // thread of its own; the view goes there once a server takes the request.
    void try_address(const std::string& address) override {
        const unsigned try_number = ++tries_;
        std::thread([address, try_number, post = post_to_main_, alive = std::weak_ptr<bool>(alive_),
                     this] {
            std::optional<ProbeFailure> failure = probe_address(address);
            post([address, try_number, alive, failure = std::move(failure), this] {
                const auto flag = alive.lock();
                if (!flag || !*flag || try_number != tries_)
                    return;
                if (!failure)
                    return load(address);
                lifecycle_.load_failed({address, failure->problem, failure->detail, false, false});
            });
        }).detach();
    }

    bool report(const WindowEvent& event) override {
        WindowEvent labelled = event;
        labelled.window_label = window_spec_.label;
        labelled.webview_label = window_spec_.label;
        return services_.window_event && services_.window_event(labelled);
    }

    // The page files give the first page's document for every address of theirs that names
    // none of them.
    bool shows_first_page_document(const std::string& address) override {
        return address.rfind(services_.own_origin + "/", 0) == 0 &&
               gives_first_page_document(services_.assets, address, first_page_,
                                         services_.own_origin);
    }

    void on_process_failed(ProcessFailedKind kind) {
        if (close_ && close_->leaving())
            return;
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
                start();
            });
            return;
        }
        if (kind == ProcessFailedKind::render_process_exited) {
            ++document_;
            lifecycle_.page_process_ended();
        }
        // A page that is only busy is not a crashed one: reloading it would lose what the user
        // has in it, and the runtime reports it again every few seconds while it stays busy.
        // Once it has stayed so for a while, the user decides.
        if (kind == ProcessFailedKind::render_process_unresponsive &&
            unresponsive_.reported(clock_.now()))
            // Not from inside the engine's call: the question is a modal box.
            post_to_main_([this, alive = std::weak_ptr<bool>(alive_)] {
                if (const auto flag = alive.lock(); flag && *flag)
                    ask_about_unresponsive_page();
            });
    }

    void ask_about_unresponsive_page() {
        // The view may go while the box is open.
        const std::weak_ptr<bool> alive = alive_;
        const int chosen =
            MessageBoxW(handle_,
                        L"The page is not responding.\n\n"
                        L"Reload it? What it holds that has not been saved is lost. "
                        L"Choose No to wait for it.",
                        L"Page not responding", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
        if (const auto flag = alive.lock(); !flag || !*flag)
            return;
        if (chosen == IDYES && web_view_) {
            unresponsive_.recovered();
            web_view_->Reload();
            return;
        }
        unresponsive_.waited(clock_.now());
    }

    void close_controller() {
        downloads_.reset();
        close_.reset();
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
    std::function<std::function<void()>(unsigned, std::uintptr_t, std::intptr_t)> shortcut_key_;
    win32::PageCloseEvents* close_events_;
    std::unique_ptr<WebView2Close> close_;
    std::unique_ptr<WebView2Downloads> downloads_;
    CreateEnvironment create_environment_;
    std::u16string user_data_folder_;
    std::string first_page_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> web_view_;
    RECT bounds_{0, 0, 0, 0};
    std::size_t scripts_pending_ = 0;
    DocumentHandle document_ = 1;
    int restarts_ = 0;
    // The address of the navigation under way, which a failure names.
    std::string navigating_;
    bool watching_first_frame_ = false;
    // The navigation under way has committed a document of its own.
    bool document_began_ = false;
    // The runtime's number of the navigation under way.
    UINT64 navigation_id_ = 0;
    // The number of the last try of an address without the view; a later navigation or try
    // makes the answer of an earlier one moot.
    unsigned tries_ = 0;
    bool started_ = false;
    WindowClock& clock_;
    UnresponsivePage unresponsive_;
    WindowLifecycle lifecycle_;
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
