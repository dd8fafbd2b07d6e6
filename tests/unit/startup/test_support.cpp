#include "test_support.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace pelmarin::testing {

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmarin-env-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // Give back permissions that a test took away, so that the tree can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, std::string_view contents) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!stream) {
        throw std::runtime_error("could not write " + path.string());
    }
}

std::string run_in_child(const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return "<pipe failed>";
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return "<fork failed>";
    }
    if (child == 0) {
        ::close(channel[0]);
        std::string result;
        try {
            result = body();
        } catch (const std::exception& exception) {
            result = std::string("<exception: ") + exception.what() + ">";
        }
        std::string_view rest = result;
        while (!rest.empty()) {
            const ssize_t written = ::write(channel[1], rest.data(), rest.size());
            if (written <= 0) {
                ::_exit(1);
            }
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(channel[0], buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        result.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "<child failed with status " + std::to_string(status) + ">";
    }
    return result;
}

SecondAccount::SecondAccount() {
    if (::geteuid() != 0) {
        why_not_ = "making a second account needs the administrator";
        return;
    }
    // A name of this process's own, so that tests running side by side never share one.
    name_ = "pelmarin-probe-" + std::to_string(::getpid());
    const std::string command =
        "useradd --system --no-create-home --shell /usr/sbin/nologin " + name_ + " >/dev/null 2>&1";
    // useradd gives up at once when another one holds the account files (tests run side by
    // side), and says so with its exit code 10; it is asked again then.
    int status = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
        status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 10)
            break;
        ::usleep(100 * 1000);
    }
    if (status != 0) {
        why_not_ = "useradd could not make the account " + name_;
        name_.clear();
        return;
    }
    const struct passwd* entry = ::getpwnam(name_.c_str());
    if (!entry) {
        why_not_ = "the account " + name_ + " was made but cannot be found";
        return;
    }
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
    made_ = true;
}

SecondAccount::~SecondAccount() {
    if (name_.empty())
        return;
    const std::string command = "userdel " + name_ + " >/dev/null 2>&1";
    (void)std::system(command.c_str());
}

} // namespace pelmarin::testing
