#include "oriel/win32/webview2/webview2_engine.h"

// The engine of the Windows program: WebView2, from the runtime that the machine has.
namespace oriel::win32 {
std::unique_ptr<WebEngine> make_web_engine() {
    return webview2::make_webview2_engine(&webview2::installed_runtime);
}
} // namespace oriel::win32
