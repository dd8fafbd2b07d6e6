// The Linux layer against real GIO and a real session bus: a private HOME whose default
// handler for addresses, text files and folders records what it is asked to open, a private
// dbus-daemon, and a stand-in file manager that records ShowItems.
#include "commands/opener/commands.h"
#include "commands/opener/linux/gio_desktop.h"
#include "support/case_name.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmarin::opener {
namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& text, bool executable = false) {
    std::ofstream(path) << text;
    if (executable)
        chmod(path.c_str(), 0755);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A process that the test started, ended when the owner goes.
class Child {
  public:
    Child() = default;
    explicit Child(std::vector<std::string> argv) {
        std::vector<const char*> args;
        for (const auto& a : argv)
            args.push_back(a.c_str());
        args.push_back(nullptr);
        GError* error = nullptr;
        GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
        // The child goes with this process even when it ends without unwinding (a sanitizer
        // halting it), since a child left behind holds the test runner's output pipe open.
        g_subprocess_launcher_set_child_setup(
            launcher, [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); }, nullptr, nullptr);
        process_ = g_subprocess_launcher_spawnv(launcher, args.data(), &error);
        g_object_unref(launcher);
        if (!process_) {
            ADD_FAILURE() << "cannot start " << argv[0] << ": " << error->message;
            g_error_free(error);
            return;
        }
        stdout_ = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
    }
    Child(Child&& other) noexcept
        : process_(std::exchange(other.process_, nullptr)),
          stdout_(std::exchange(other.stdout_, nullptr)) {}
    Child& operator=(Child&& other) noexcept {
        stop();
        process_ = std::exchange(other.process_, nullptr);
        stdout_ = std::exchange(other.stdout_, nullptr);
        return *this;
    }
    ~Child() { stop(); }

    // Blocks until the process writes a line, and returns it (empty when it ended).
    std::string read_line() {
        if (!stdout_)
            return {};
        gsize length = 0;
        char* line = g_data_input_stream_read_line(stdout_, &length, nullptr, nullptr);
        std::string text = line ? std::string(line, length) : std::string();
        g_free(line);
        return text;
    }

    void stop() {
        if (stdout_)
            g_object_unref(stdout_);
        stdout_ = nullptr;
        if (process_) {
            g_subprocess_force_exit(process_);
            g_subprocess_wait(process_, nullptr, nullptr);
            g_object_unref(process_);
        }
        process_ = nullptr;
    }

  private:
    GSubprocess* process_ = nullptr;
    GDataInputStream* stdout_ = nullptr;
};

// The private desktop: made once per test program, before GLib reads the environment.
class PrivateDesktop : public testing::Environment {
  public:
    static inline std::string root;
    static inline std::string home;
    static inline std::string opened; // the default handler's record
    static inline std::string shown;  // the file manager's record
    static inline std::string bin;

    void SetUp() override {
        char pattern[] = "/tmp/pelmarin-opener-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        home = root + "/home";
        bin = root + "/bin";
        opened = root + "/opened";
        shown = root + "/shown";
        for (const std::string& dir :
             {home, bin, root + "/data", root + "/data/applications", root + "/config",
              root + "/cache", root + "/config-dirs", root + "/runtime"})
            mkdir(dir.c_str(), 0700);

        // The handler writes its argument count and arguments, one a line. It is a test
        // fixture: the shell here only expands "$@", never evaluates what it holds.
        write_file(bin + "/record-opened",
                   "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + opened + "'\n", true);
        write_file(bin + "/pelmarin-test-program",
                   "#!/bin/sh\nprintf '%s\\n' program \"$#\" \"$@\" >> '" + opened + "'\n", true);
        const std::string types = "x-scheme-handler/https;x-scheme-handler/http;x-scheme-handler/"
                                  "mailto;x-scheme-handler/tel;inode/directory;text/plain;";
        write_file(root + "/data/applications/pelmarin-recorder.desktop",
                   "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\nExec=" + bin +
                       "/record-opened %u\nMimeType=" + types + "\n");
        std::string defaults = "[Default Applications]\n";
        std::string type;
        for (char c : types) {
            if (c == ';') {
                defaults += type + "=pelmarin-recorder.desktop\n";
                type.clear();
            } else {
                type += c;
            }
        }
        write_file(root + "/config/mimeapps.list", defaults);

        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root + "/config-dirs").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
        // The system's MIME database tells text files by their name.
        setenv("XDG_DATA_DIRS", (root + "/data:/usr/share").c_str(), 1);
        setenv("GIO_USE_VFS", "local", 1);
        setenv("TMPDIR", root.c_str(), 1);
        const char* path = getenv("PATH");
        setenv("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);

        write_file(root + "/bus.conf",
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                   "busconfig.dtd\">\n<busconfig><type>session</type><listen>unix:path=" +
                       root +
                       "/bus</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow "
                       "eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        bus_ = Child({PELMARIN_DBUS_DAEMON, "--config-file=" + root + "/bus.conf", "--nofork",
                      "--print-address=1"});
        const std::string address = bus_.read_line();
        ASSERT_FALSE(address.empty()) << "the private bus did not start";
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        // GIO announces launches on its shared connection, which would end this process
        // when the private bus goes away at the end.
        if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(shared, FALSE);
            g_object_unref(shared);
        }
    }

    void TearDown() override {
        bus_.stop();
        if (!root.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        }
    }

  private:
    Child bus_;
};

testing::Environment* const private_desktop = testing::AddGlobalTestEnvironment(new PrivateDesktop);

// Waits until `path` holds at least `count` lines. The handlers run on their own, so their
// records come later; the limit only keeps a broken handler from hanging the test.
std::vector<std::string> wait_for_lines(const std::string& path, std::size_t count) {
    for (int i = 0; i < 6000; ++i) {
        auto lines = lines_of(read_file(path));
        if (lines.size() >= count)
            return lines;
        g_usleep(10000);
    }
    return lines_of(read_file(path));
}

class GioDesktopTest : public testing::Test {
  protected:
    void SetUp() override {
        std::remove(PrivateDesktop::opened.c_str());
        std::remove(PrivateDesktop::shown.c_str());
        desktop = make_gio_desktop();
    }

    std::string file_uri(const std::string& path) {
        GFile* file = g_file_new_for_path(path.c_str());
        char* uri = g_file_get_uri(file);
        std::string text = uri;
        g_free(uri);
        g_object_unref(file);
        return text;
    }

    // GIO gives a handler a local file either as a file URI or, as it does for "%u" today,
    // as the path itself; both name the file.
    void expect_opened(const std::string& path) {
        const auto lines = wait_for_lines(PrivateDesktop::opened, 2);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "1");
        EXPECT_TRUE(lines[1] == path || lines[1] == file_uri(path))
            << lines[1] << " names neither " << path << " nor " << file_uri(path);
    }

    std::shared_ptr<Desktop> desktop;
};

struct AddressCase {
    const char* address;
};

class DefaultHandler : public GioDesktopTest, public testing::WithParamInterface<AddressCase> {};

TEST_P(DefaultHandler, receives_the_address_unchanged_as_one_argument) {
    const std::string address = GetParam().address;
    auto result = desktop->open_address(address);
    ASSERT_TRUE(result) << result.error().message;
    const auto lines = wait_for_lines(PrivateDesktop::opened, 2);
    EXPECT_EQ(lines, (std::vector<std::string>{"1", address}));
}

INSTANTIATE_TEST_SUITE_P(Table, DefaultHandler,
                         testing::Values(AddressCase{"https://example.com/a?b=c#d"},
                                         AddressCase{"http://127.0.0.1:3000/"},
                                         AddressCase{"mailto:someone@example.com?subject=Hi"},
                                         AddressCase{"tel:+15550100"}),
                         ::testing_support::case_names([](const AddressCase& c) {
                             return c.address;
                         }));

TEST_F(GioDesktopTest, shell_metacharacters_in_an_address_run_nothing) {
    const std::string marker = PrivateDesktop::root + "/ran";
    const std::string address = "https://example.com/$(touch " + marker + ")`touch " + marker +
                                "`;touch " + marker + "&'\"|x";
    ASSERT_TRUE(desktop->open_address(address));
    const auto lines = wait_for_lines(PrivateDesktop::opened, 2);
    EXPECT_EQ(lines, (std::vector<std::string>{"1", address}));
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "something ran the address";
}

// A folder "https:" or a file "mailto:payload.sh" in the working directory is what the text
// of an address would name as a relative path; it must stay an address all the same.
TEST_F(GioDesktopTest, an_address_is_never_taken_for_a_local_path_of_the_same_name) {
    const std::string work = PrivateDesktop::home + "/work/one/two/three";
    std::filesystem::create_directories(work + "/https:");
    write_file(work + "/mailto:payload.sh", "#!/bin/sh\n");
    const std::string before = std::filesystem::current_path();
    std::filesystem::current_path(work);
    for (const std::string address : {"https://../../../../etc/hostname", "mailto:payload.sh"}) {
        std::remove(PrivateDesktop::opened.c_str());
        ASSERT_TRUE(desktop->open_address(address));
        EXPECT_EQ(wait_for_lines(PrivateDesktop::opened, 2),
                  (std::vector<std::string>{"1", address}));
    }
    std::filesystem::current_path(before);
}

TEST_F(GioDesktopTest, a_file_opens_by_its_content_type_as_a_file_uri) {
    const std::string file = PrivateDesktop::home + "/notes with blank.txt";
    write_file(file, "hello\n");
    ASSERT_TRUE(desktop->open_default(file));
    expect_opened(file);
}

TEST_F(GioDesktopTest, a_folder_opens_in_the_folder_handler) {
    const std::string folder = PrivateDesktop::home + "/Folder";
    mkdir(folder.c_str(), 0700);
    ASSERT_TRUE(desktop->open_default(folder));
    expect_opened(folder);
}

TEST_F(GioDesktopTest, a_missing_path_answers_the_system_error) {
    auto result = desktop->open_default(PrivateDesktop::home + "/missing.txt");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "No such file or directory (os error 2)");
}

TEST_F(GioDesktopTest, a_scheme_without_a_handler_fails) {
    auto result = desktop->open_address("pelmarin-nothing-handles-this:x");
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().message.empty());
}

TEST_F(GioDesktopTest, a_named_program_gets_the_target_as_exactly_one_argument) {
    const std::string marker = PrivateDesktop::root + "/ran-program";
    const std::string target = "a b;$(touch " + marker + ") `touch " + marker + "` | x";
    ASSERT_TRUE(desktop->open_with("pelmarin-test-program", target));
    const auto lines = wait_for_lines(PrivateDesktop::opened, 3);
    EXPECT_EQ(lines, (std::vector<std::string>{"program", "1", target}));
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

TEST_F(GioDesktopTest, a_missing_program_answers_the_system_error) {
    auto result = desktop->open_with("pelmarin-no-such-program", "x");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "No such file or directory (os error 2)");
}

TEST_F(GioDesktopTest, canonical_paths_resolve_links_and_dots) {
    const std::string target = PrivateDesktop::home + "/target.txt";
    const std::string link = PrivateDesktop::home + "/link.txt";
    write_file(target, "x");
    (void)symlink(target.c_str(), link.c_str());
    char* real_home = realpath(PrivateDesktop::home.c_str(), nullptr);
    const std::string canonical_target = std::string(real_home) + "/target.txt";
    std::free(real_home);
    EXPECT_EQ(*desktop->canonicalize(link), canonical_target);
    EXPECT_EQ(*desktop->canonicalize(PrivateDesktop::home + "/../home/./target.txt"),
              canonical_target);
    auto missing = desktop->canonicalize(PrivateDesktop::home + "/nope");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
    auto not_a_folder = desktop->canonicalize(target + "/x");
    ASSERT_FALSE(not_a_folder);
    EXPECT_EQ(not_a_folder.error().message, "Not a directory (os error 20)");
}

TEST_F(GioDesktopTest, folders_come_from_the_environment) {
    const PlatformFolders folders = desktop->folders();
    char* real_root = realpath(PrivateDesktop::root.c_str(), nullptr);
    const std::string root = real_root;
    std::free(real_root);
    EXPECT_EQ(folders.home, root + "/home");
    EXPECT_EQ(folders.temp, root);
    EXPECT_EQ(folders.data, root + "/data");
    EXPECT_EQ(folders.config, root + "/config");
    EXPECT_EQ(folders.cache, root + "/cache");
    EXPECT_EQ(desktop->path_style(), PathStyle::posix);
}

class RevealTest : public GioDesktopTest {
  protected:
    void SetUp() override {
        GioDesktopTest::SetUp();
        for (const char* folder : {"/one", "/two"})
            mkdir((PrivateDesktop::home + folder).c_str(), 0700);
        for (const char* file : {"/one/a.txt", "/one/b.txt", "/two/c.txt"})
            write_file(PrivateDesktop::home + file, "x");
    }

    void start_file_manager() {
        file_manager_ =
            Child({PELMARIN_SYSTEM_PYTHON, PELMARIN_FAKE_FILE_MANAGER, PrivateDesktop::shown});
        ASSERT_EQ(file_manager_.read_line(), "ready");
    }

    std::string canonical(const std::string& path) {
        char* resolved = realpath(path.c_str(), nullptr);
        std::string text = resolved ? resolved : path;
        std::free(resolved);
        return text;
    }

    Child file_manager_;
};

TEST_F(RevealTest, one_file_is_shown_selected_in_its_folder) {
    start_file_manager();
    ASSERT_TRUE(reveal_paths({PrivateDesktop::home + "/one/a.txt"}, *desktop));
    const auto calls = wait_for_lines(PrivateDesktop::shown, 1);
    ASSERT_EQ(calls.size(), 1u);
    const auto call = nlohmann::json::parse(calls[0]);
    EXPECT_EQ(call["uris"],
              nlohmann::json::array({file_uri(canonical(PrivateDesktop::home + "/one/a.txt"))}));
    EXPECT_EQ(call["startup_id"], "");
}

TEST_F(RevealTest, files_in_two_folders_make_two_calls) {
    start_file_manager();
    ASSERT_TRUE(
        reveal_paths({PrivateDesktop::home + "/one/a.txt", PrivateDesktop::home + "/two/c.txt",
                      PrivateDesktop::home + "/one/b.txt"},
                     *desktop));
    const auto calls = wait_for_lines(PrivateDesktop::shown, 2);
    ASSERT_EQ(calls.size(), 2u);
    std::set<nlohmann::json> seen;
    for (const auto& line : calls)
        seen.insert(nlohmann::json::parse(line)["uris"]);
    const std::set<nlohmann::json> expected = {
        nlohmann::json::array({file_uri(canonical(PrivateDesktop::home + "/one/a.txt")),
                               file_uri(canonical(PrivateDesktop::home + "/one/b.txt"))}),
        nlohmann::json::array({file_uri(canonical(PrivateDesktop::home + "/two/c.txt"))})};
    EXPECT_EQ(seen, expected);
}

TEST_F(RevealTest, without_a_file_manager_the_folder_opens_and_the_call_succeeds) {
    ASSERT_TRUE(reveal_paths({PrivateDesktop::home + "/two/c.txt"}, *desktop));
    expect_opened(canonical(PrivateDesktop::home + "/two"));
}

TEST_F(RevealTest, a_missing_file_fails_and_shows_nothing) {
    start_file_manager();
    auto result = reveal_paths(
        {PrivateDesktop::home + "/one/a.txt", PrivateDesktop::home + "/gone.txt"}, *desktop);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "No such file or directory (os error 2)");
    // A later call is answered before its record is checked, so nothing can be pending.
    ASSERT_TRUE(reveal_paths({PrivateDesktop::home + "/two/c.txt"}, *desktop));
    const auto calls = wait_for_lines(PrivateDesktop::shown, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(calls[0])["uris"],
              nlohmann::json::array({file_uri(canonical(PrivateDesktop::home + "/two/c.txt"))}));
}

TEST_F(RevealTest, an_empty_list_shows_nothing) {
    start_file_manager();
    ASSERT_TRUE(reveal_paths({}, *desktop));
    ASSERT_TRUE(reveal_paths({PrivateDesktop::home + "/two/c.txt"}, *desktop));
    EXPECT_EQ(wait_for_lines(PrivateDesktop::shown, 1).size(), 1u);
}

TEST_F(RevealTest, the_root_has_no_parent) {
    auto result = reveal_paths({"/"}, *desktop);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Path doesn't have a parent: /");
}

} // namespace
} // namespace pelmarin::opener
