#pragma once

#include <functional>

namespace oriel {

// The asynchronous task run-time: detached tasks on worker threads.
class TaskRuntime {
  public:
    virtual ~TaskRuntime() = default;
    virtual void spawn(std::function<void()> task) = 0;
};

} // namespace oriel
