#pragma once

#include "oriel/core/backend.h"
#include "oriel/core/expected.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace oriel::gtk {

// Being the one instance in the user's session, held for the life of the process.
class SingleInstance {
  public:
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Registers `identifier` on the session bus. If another instance holds it, that instance
    // brings its windows to the front and this one is `forwarded`. Without a session bus this
    // process is `primary`, and only the data folder's lock keeps a second one out.
    static Expected<std::unique_ptr<SingleInstance>> claim(std::string_view identifier);

    InstanceRole role() const { return role_; }

    // Locks the data folder for this process, so that a second process that could not meet
    // this one on a session bus does not open the same storage. Fails when another holds it,
    // unless that one has stepped aside: then waits, for a few seconds at most, until it ends.
    Expected<void> lock_data_folder(const std::filesystem::path& folder);

    // The process is on its way out: its windows are going. A new start of the program then
    // becomes the one instance itself, instead of asking this one to bring forward windows
    // that go, and waits for the data folder until this process lets it go.
    void step_aside();

  private:
    SingleInstance() = default;

    struct Application;
    std::unique_ptr<Application> application_;
    InstanceRole role_ = InstanceRole::primary;
    int lock_ = -1;
    bool stepped_aside_ = false;
};

} // namespace oriel::gtk
