#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace pelmarin::testing {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TemporaryDirectory {
  public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, std::string_view contents);

// Runs `body` in a forked child, so that what it does to the process environment, the working
// directory or its own privileges stays there, and returns the text that it returned. A child
// that dies or exits otherwise gives a text that says so.
std::string run_in_child(const std::function<std::string()>& body);

} // namespace pelmarin::testing
