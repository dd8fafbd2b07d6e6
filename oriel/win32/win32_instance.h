#pragma once

#include "oriel/core/backend.h"
#include "oriel/core/expected.h"
#include "oriel/win32/win32_handles.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace oriel::win32 {

// The name that one application's instance has for one user: `identifier` (any "\" made "_",
// as names may hold none past their namespace) and the user's security identifier, in the
// namespace of the logon session. Another session (another user logged on, a remote desktop)
// and another account started in the same session (runas) each run their own instance.
std::u16string instance_name(std::string_view identifier, std::u16string_view user_sid);

// Being the one instance for the user in the logon session, held for the life of the process:
// a named mutex that the instance owns until the process ends, and a message-only window of the
// same name through which a later start asks it to bring its windows forward.
class SingleInstance {
  public:
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Claims the instance of `identifier` for the user of the program's token. If another
    // process holds it, that process runs `on_activate` (from its message loop) and this one
    // is `forwarded`; it may then take the foreground. If that process has stepped aside, or
    // is still starting, this waits until it ends (and this one is `primary`) or answers, for
    // instance_leaving_wait at most. `on_activate` runs on the calling thread, whose message
    // loop must run for later starts to be answered.
    static Expected<std::unique_ptr<SingleInstance>> claim(std::string_view identifier,
                                                           std::function<void()> on_activate);

    InstanceRole role() const { return role_; }

    // The process is on its way out: a later start no longer asks it to come forward, and
    // waits for it to end instead, so that it never shares the data folder with this process.
    void step_aside();

    LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam);

  private:
    SingleInstance() = default;

    KernelHandle mutex_;
    WindowHandle window_;
    std::function<void()> on_activate_;
    InstanceRole role_ = InstanceRole::primary;
};

} // namespace oriel::win32
