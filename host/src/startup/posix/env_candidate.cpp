#include "startup/env_candidate.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmarin {
namespace {

class DescriptorReader final : public FileReader {
  public:
    explicit DescriptorReader(int descriptor) : descriptor_(descriptor) {}
    ~DescriptorReader() override { ::close(descriptor_); }
    DescriptorReader(const DescriptorReader&) = delete;
    DescriptorReader& operator=(const DescriptorReader&) = delete;

    std::optional<std::size_t> read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t count = ::read(descriptor_, buffer, size);
            if (count >= 0)
                return static_cast<std::size_t>(count);
            if (errno != EINTR)
                return std::nullopt;
        }
    }

  private:
    int descriptor_;
};

std::string error_text(const std::filesystem::path& path, int code) {
    char buffer[256];
    return path.string() + ": " + strerror_r(code, buffer, sizeof buffer);
}

FileOwnership ownership_of(const struct stat& status) {
    return {static_cast<std::uint32_t>(status.st_uid),
            static_cast<std::uint32_t>(status.st_mode & 07777)};
}

} // namespace

EnvCandidate open_env_candidate(const std::filesystem::path& path) {
    EnvCandidate candidate;
    // O_NONBLOCK keeps a named pipe from holding up start-up until someone writes to it; it
    // changes nothing for a regular file. O_NOFOLLOW: a link named ".env" is what another user
    // can plant in a shared folder, pointing at a file that passes the ownership check, and the
    // check can only judge the file that is opened.
    const int descriptor =
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (descriptor < 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR) {
            candidate.kind = EnvCandidate::Kind::missing;
            return candidate;
        }
        struct stat link {};
        if (code == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            candidate.kind = EnvCandidate::Kind::other;
            return candidate;
        }
        candidate.kind = EnvCandidate::Kind::failure;
        candidate.error = error_text(path, code);
        struct stat status {};
        if (code == EACCES && ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            candidate.ownership = ownership_of(status);
        return candidate;
    }
    auto reader = std::make_unique<DescriptorReader>(descriptor);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        candidate.kind = EnvCandidate::Kind::failure;
        candidate.error = error_text(path, errno);
        return candidate;
    }
    if (!S_ISREG(status.st_mode)) {
        candidate.kind = EnvCandidate::Kind::other;
        return candidate;
    }
    candidate.kind = EnvCandidate::Kind::regular_file;
    candidate.ownership = ownership_of(status);
    candidate.reader = std::move(reader);
    return candidate;
}

std::uint32_t current_user() {
    return static_cast<std::uint32_t>(::geteuid());
}

} // namespace pelmarin
