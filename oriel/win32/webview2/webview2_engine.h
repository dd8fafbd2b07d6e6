#pragma once

#include "oriel/core/expected.h"
#include "oriel/win32/web_engine.h"
#include "oriel/win32/webview2/webview2_interfaces.h"

#include <functional>
#include <memory>
#include <string>

namespace oriel::webview2 {

// Starts the creation of an environment, as the loader's CreateCoreWebView2EnvironmentWithOptions
// does: the browser folder is always the installed runtime's.
using CreateEnvironment =
    std::function<HRESULT(PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)>;

// Finds the runtime when the first window needs it; fails with a message for the user.
using EnvironmentSource = std::function<Expected<CreateEnvironment>()>;

// The WebView2 engine behind the Win32 window backend's seam.
std::unique_ptr<win32::WebEngine> make_webview2_engine(EnvironmentSource source);

// The runtime as this machine has it: the loader beside the program, else the installed
// runtime's own library.
Expected<CreateEnvironment> installed_runtime();

// What the user reads when no runtime is installed.
inline constexpr const char* missing_runtime_message =
    "the WebView2 runtime is not installed; install the WebView2 Runtime "
    "(https://go.microsoft.com/fwlink/p/?LinkId=2124703) and start the program again";

} // namespace oriel::webview2
