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

// An account of its own for a test that plays a second local user, made with useradd and
// removed again with the object. Only the administrator can make one; `made()` is false, with
// `why_not()` saying why, when it could not be made.
class SecondAccount {
  public:
    SecondAccount();
    ~SecondAccount();
    SecondAccount(const SecondAccount&) = delete;
    SecondAccount& operator=(const SecondAccount&) = delete;

    bool made() const { return made_; }
    const std::string& why_not() const { return why_not_; }
    unsigned uid() const { return uid_; }
    unsigned gid() const { return gid_; }

  private:
    std::string name_;
    bool made_ = false;
    std::string why_not_;
    unsigned uid_ = 0;
    unsigned gid_ = 0;
};

} // namespace pelmarin::testing
