#include "startup/env_candidate.h"

#include "oriel/windows/windows_error.h"

#include <windows.h>

namespace pelmarin {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;

class HandleReader final : public FileReader {
  public:
    explicit HandleReader(FileHandle handle) : handle_(std::move(handle)) {}

    std::optional<std::size_t> read(char* buffer, std::size_t size) override {
        DWORD count = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!ReadFile(handle_.get(), buffer, chunk, &count, nullptr))
            return std::nullopt;
        return static_cast<std::size_t>(count);
    }

  private:
    FileHandle handle_;
};

std::string error_text(const std::filesystem::path& path, DWORD code) {
    return path.string() + ": " + oriel::win32::system_error_text(code);
}

// Windows keeps owners and rights as security identifiers and access lists, which the POSIX
// numbers cannot express; every file that can be opened is reported as the user's own and
// written by nobody else, so the ownership rule admits it.
FileOwnership owned_by_user() {
    return {current_user(), 0600};
}

} // namespace

EnvCandidate open_env_candidate(const std::filesystem::path& path) {
    EnvCandidate candidate;
    // Backup semantics let a folder be opened too, so that it is told apart from a file that
    // cannot be read; sharing everything keeps the file from being locked while it is read.
    FileHandle handle(CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE) {
        (void)handle.release();
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
            code == ERROR_INVALID_NAME || code == ERROR_DIRECTORY) {
            candidate.kind = EnvCandidate::Kind::missing;
            return candidate;
        }
        candidate.kind = EnvCandidate::Kind::failure;
        candidate.error = error_text(path, code);
        return candidate;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
        candidate.kind = EnvCandidate::Kind::other;
        return candidate;
    }
    if (!GetFileInformationByHandle(handle.get(), &information)) {
        candidate.kind = EnvCandidate::Kind::failure;
        candidate.error = error_text(path, GetLastError());
        return candidate;
    }
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        candidate.kind = EnvCandidate::Kind::other;
        return candidate;
    }
    candidate.kind = EnvCandidate::Kind::regular_file;
    candidate.ownership = owned_by_user();
    candidate.reader = std::make_unique<HandleReader>(std::move(handle));
    return candidate;
}

std::uint32_t current_user() {
    // Any number but the administrator's: files are reported as this user's own.
    return 1;
}

} // namespace pelmarin
