#include "support/opener/recording_desktop.h"

namespace pelmarin::opener {

void RecordingDesktop::add_path(std::string path, std::string canonical) {
    std::lock_guard lock(mutex_);
    canonical_.insert_or_assign(std::move(path),
                                oriel::Expected<std::string>(std::move(canonical)));
}

void RecordingDesktop::fail_path(std::string path, std::string text) {
    std::lock_guard lock(mutex_);
    canonical_.insert_or_assign(std::move(path),
                                oriel::Expected<std::string>(oriel::fail(std::move(text))));
}

void RecordingDesktop::set_missing_path_error(std::string text) {
    std::lock_guard lock(mutex_);
    missing_path_error_ = std::move(text);
}

void RecordingDesktop::set_open_failure(std::string text) {
    std::lock_guard lock(mutex_);
    open_failure_ = std::move(text);
}

void RecordingDesktop::set_folders(PlatformFolders folders) {
    std::lock_guard lock(mutex_);
    folders_ = std::move(folders);
}

void RecordingDesktop::set_current_directory(std::string directory) {
    std::lock_guard lock(mutex_);
    current_directory_ = std::move(directory);
}

std::vector<RecordingDesktop::Call> RecordingDesktop::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

oriel::Expected<void> RecordingDesktop::record(Call call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    if (open_failure_ && calls_.back().kind != Call::Kind::reveal)
        return oriel::fail(*open_failure_);
    return {};
}

oriel::Expected<void> RecordingDesktop::open_address(const std::string& address) {
    return record({Call::Kind::open_address, {}, address, {}});
}

oriel::Expected<void> RecordingDesktop::open_default(const std::string& target) {
    return record({Call::Kind::open_default, {}, target, {}});
}

oriel::Expected<void> RecordingDesktop::open_with(const std::string& program,
                                                  const std::string& target) {
    return record({Call::Kind::open_with, program, target, {}});
}

oriel::Expected<std::string> RecordingDesktop::canonicalize(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto found = canonical_.find(path);
    if (found == canonical_.end())
        return oriel::fail(missing_path_error_);
    return found->second;
}

oriel::Expected<void> RecordingDesktop::reveal(const std::vector<RevealGroup>& groups) {
    return record({Call::Kind::reveal, {}, {}, groups});
}

PlatformFolders RecordingDesktop::folders() {
    std::lock_guard lock(mutex_);
    return folders_;
}

std::string RecordingDesktop::current_directory() {
    std::lock_guard lock(mutex_);
    return current_directory_;
}

} // namespace pelmarin::opener
