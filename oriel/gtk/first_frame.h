#pragma once

#include <chrono>
#include <functional>
#include <memory>

typedef struct _WebKitWebView WebKitWebView;

namespace oriel::gtk {

// Tells when a frame of the page a web view has just committed has reached the screen.
//
// The page's own first rendering update is not enough: the engine paints it in the web
// process, composites it and hands the frame to this process, which draws it at a later tick
// of the window's frame clock, and until then the window still shows whatever it showed
// before. So the watch waits for the page to finish its first rendering update, then for the
// next time this process draws the view, and reports once that frame has been painted. A
// window that never presents (hidden, or on a display that draws nothing) is reported after
// `bound`, so that nothing waits for ever.
class FirstFrameWatch {
  public:
    // Calls `shown` once, from the main loop; at once if the view's window is not on screen.
    // The watch must not outlive the view; destroying it earlier cancels the call.
    static std::unique_ptr<FirstFrameWatch>
    start(WebKitWebView* view, std::chrono::milliseconds bound, std::function<void()> shown);
    ~FirstFrameWatch();
    FirstFrameWatch(const FirstFrameWatch&) = delete;
    FirstFrameWatch& operator=(const FirstFrameWatch&) = delete;

  private:
    struct State;
    explicit FirstFrameWatch(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace oriel::gtk
