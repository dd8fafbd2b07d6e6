#pragma once

#include "oriel/core/close_sequence.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

namespace oriel::win32 {

// The question a window asks before it closes while its downloads are being written, as a task
// dialog over the window: cancel the downloads and close, or keep both (the default, and what
// Escape and the dialog's close button answer).
class DownloadQuestion {
  public:
    DownloadQuestion() = default;
    DownloadQuestion(const DownloadQuestion&) = delete;
    DownloadQuestion& operator=(const DownloadQuestion&) = delete;
    // A question still up is answered Cancel, and its answer is dropped.
    ~DownloadQuestion();

    // Shows the question about `names` over `owner`. The dialog runs a message loop of its own,
    // so it is shown from a task that `post` queues, never inside the call that asks; the
    // answer comes through `answered`, unless the question was dismissed first.
    void ask(HWND owner, const std::vector<std::string>& names,
             const std::function<void(std::function<void()>)>& post,
             std::function<void(DownloadsAnswer)> answered);
    void bring_forward();
    void dismiss();

  private:
    struct Shown;
    std::shared_ptr<Shown> shown_;
};

} // namespace oriel::win32
