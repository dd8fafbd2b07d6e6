#pragma once

#include "commands/opener/desktop.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelmarin::opener {

// A desktop layer that opens nothing: it records what it is asked to do and answers from
// what the test has set up. Safe to use from several tasks at once.
class RecordingDesktop final : public Desktop {
  public:
    struct Call {
        enum class Kind { open_address, open_default, open_with, reveal };
        Kind kind = Kind::open_default;
        std::string program;
        std::string target;
        std::vector<RevealGroup> groups;
    };

    explicit RecordingDesktop(PathStyle style = PathStyle::posix) : style_(style) {}

    // `path` is canonical as `canonical`; every other path fails to be made canonical.
    void add_path(std::string path, std::string canonical);
    // `path` fails to be made canonical with `text`.
    void fail_path(std::string path, std::string text);
    // The failure text of a path that was neither added nor set to fail.
    void set_missing_path_error(std::string text);
    // Every opening fails with `text` from now on.
    void set_open_failure(std::string text);
    void set_folders(PlatformFolders folders);
    void set_current_directory(std::string directory);

    std::vector<Call> calls() const;

    oriel::Expected<void> open_address(const std::string& address) override;
    oriel::Expected<void> open_default(const std::string& target) override;
    oriel::Expected<void> open_with(const std::string& program, const std::string& target) override;
    oriel::Expected<std::string> canonicalize(const std::string& path) override;
    oriel::Expected<void> reveal(const std::vector<RevealGroup>& groups) override;
    PathStyle path_style() const override { return style_; }
    PlatformFolders folders() override;
    std::string current_directory() override;

  private:
    oriel::Expected<void> record(Call call);

    const PathStyle style_;
    mutable std::mutex mutex_;
    std::map<std::string, oriel::Expected<std::string>> canonical_;
    std::string missing_path_error_ = "No such file or directory (os error 2)";
    std::optional<std::string> open_failure_;
    PlatformFolders folders_;
    std::string current_directory_ = "/";
    std::vector<Call> calls_;
};

} // namespace pelmarin::opener
