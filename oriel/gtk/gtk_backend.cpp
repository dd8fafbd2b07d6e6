#include "oriel/gtk/gtk_backend.h"

#include "oriel/core/fatal.h"
#include "oriel/core/install_layout.h"
#include "oriel/core/own_origin.h"
#include "oriel/core/platform.h"
#include "oriel/gtk/callback_guard.h"
#include "oriel/gtk/glib_ptr.h"
#include "oriel/gtk/gtk_automation.h"
#include "oriel/gtk/gtk_downloads.h"
#include "oriel/gtk/gtk_instance.h"
#include "oriel/gtk/gtk_website_data.h"
#include "oriel/gtk/gtk_window.h"
#include "oriel/gtk/painting_path.h"
#include "oriel/gtk/webkit_scheme.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <thread>
#include <webkit2/webkit2.h>

namespace oriel::gtk {

namespace {

using Task = std::function<void()>;

std::thread::id engine_thread;

struct PostedTask {
    GtkBackend* backend;
    Task task;
};

gboolean run_posted(gpointer data) {
    auto* posted = static_cast<PostedTask*>(data);
    posted->backend->guarded(posted->task);
    return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) {
    delete static_cast<PostedTask*>(data);
}

// A task that throws on a worker has nowhere to go but the main loop, which stops with it;
// the entry point then reports it and ends the program with the fatal exit code.
void run_pooled(gpointer data, gpointer pool_user_data) {
    auto* backend = static_cast<GtkBackend*>(pool_user_data);
    try {
        std::unique_ptr<Task> task(static_cast<Task*>(data));
        (*task)();
    } catch (...) {
        backend->post_to_main(
            [error = std::current_exception()] { std::rethrow_exception(error); });
    }
}

// The program's own extension: in its private folder once installed, beside it in a build.
// Both are found from the program's own file, so a copied or installed build never loads
// another build's extension.
std::string extension_directory() {
    const std::string program = platform::program_directory();
    for (const std::string& base : {platform::private_directory(program), program}) {
        std::string folder = base + "/oriel-web-extension";
        if (!base.empty() && g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR))
            return folder;
    }
    return program + "/oriel-web-extension";
}

} // namespace

namespace {
GtkBackend* running_backend = nullptr;
}

void fail_running_loop(std::exception_ptr error) noexcept {
    if (running_backend) {
        running_backend->guarded([&] { std::rethrow_exception(error); });
        return;
    }
    // The terminate handler that the entry point installs writes the report and exits.
    try {
        std::rethrow_exception(error);
    } catch (...) {
        std::terminate();
    }
}

bool on_engine_thread() noexcept {
    return std::this_thread::get_id() == engine_thread;
}

void report_release_off_engine_thread(const char* type_name) noexcept {
    // One write, so that reports from several threads stay whole lines.
    char line[256];
    const int length = std::snprintf(
        line, sizeof line,
        "oriel: a %s was released off the main thread; the engine expects it there\n", type_name);
    if (length > 0)
        write_stderr(
            std::string_view(line, std::min<std::size_t>(std::size_t(length), sizeof line - 1)));
#ifndef NDEBUG
    std::abort();
#endif
}

GtkBackend::GtkBackend() {
    engine_thread = std::this_thread::get_id();
}

GtkBackend::~GtkBackend() {
    if (pool_)
        g_thread_pool_free(pool_, FALSE, FALSE);
    downloads_.reset();
    if (context_)
        g_object_unref(context_);
}

Expected<InstanceRole> GtkBackend::initialise(const Identity& identity) {
    // Where GL renders in software, the engine's GPU painting runs through the CPU at a high
    // price in start-up time and memory; the choice must be made before the engine starts.
    std::optional<std::string_view> forced;
    if (const char* value = g_getenv(software_painting_variable))
        forced = value;
    PaintingChoice painting = choose_painting_path(forced, read_gl_facts);
    if (!painting.warning.empty())
        write_stderr("oriel: " + painting.warning + "\n");
    take_painting_path(painting.path);

    // GTK would otherwise read options from the command line; this program takes none, so
    // it is handed an empty one.
    if (!gtk_init_check(nullptr, nullptr))
        return fail("cannot open the display (is DISPLAY set?)");
    // The one instance is settled before any website data is touched, so that a second
    // start never opens the storage that the first one is using.
    auto instance = SingleInstance::claim(identity.identifier);
    if (!instance)
        return fail(instance.error().message);
    instance_ = std::move(*instance);
    if (instance_->role() == InstanceRole::forwarded)
        return InstanceRole::forwarded;
    auto folders = prepare_website_data(identity.identifier);
    if (!folders)
        return fail(folders.error().message);
    website_data_ = std::move(*folders);
    if (auto locked = instance_->lock_data_folder(website_data_.data); !locked)
        return fail(locked.error().message);
    GError* error = nullptr;
    engine_thread = std::this_thread::get_id();
    pool_ = g_thread_pool_new(run_pooled, this,
                              static_cast<gint>(std::max(4u, std::thread::hardware_concurrency())),
                              FALSE, &error);
    if (!pool_) {
        GErrorPtr owned(error);
        return fail(std::string("cannot start the task pool: ") + owned->message);
    }
    web_context();
    return InstanceRole::primary;
}

WebKitWebContext* GtkBackend::web_context() {
    if (!context_) {
        context_ = new_persistent_web_context(website_data_);
        downloads_ = std::make_unique<GtkDownloads>(context_);
        webkit_web_context_set_web_extensions_directory(context_, extension_directory().c_str());
        register_app_scheme(context_);
        allow_automation(context_);
    }
    return context_;
}

GtkDownloads& GtkBackend::downloads() {
    web_context();
    return *downloads_;
}

int GtkBackend::run(std::function<void()> on_ready) {
    struct Ready {
        GtkBackend* backend;
        std::function<void()> on_ready;
    };
    auto ready = std::make_unique<Ready>(Ready{this, std::move(on_ready)});
    // The ready event comes before any other event of the loop.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* ready = static_cast<Ready*>(data);
            ready->backend->guarded([&] { ready->on_ready(); });
            return G_SOURCE_REMOVE;
        },
        ready.get(), nullptr);
    // A termination signal closes every window as its close button would, except that no page
    // may keep it: the process still ends with 0 once the pages have gone.
    guint signal_sources[3] = {};
    const int signals[3] = {SIGTERM, SIGINT, SIGHUP};
    for (int i = 0; i < 3; ++i)
        signal_sources[i] = g_unix_signal_add(
            signals[i],
            [](gpointer data) -> gboolean {
                auto* backend = static_cast<GtkBackend*>(data);
                backend->guarded([&] { backend->close_for_signal(); });
                return G_SOURCE_CONTINUE;
            },
            this);
    loop_running_ = true;
    running_backend = this;
    if (!failure_)
        gtk_main();
    running_backend = nullptr;
    loop_running_ = false;
    // Nobody is left to ask: what is still downloading is cancelled, and no partial file
    // stays behind in the user's folder.
    if (downloads_)
        downloads_->cancel_all();
    for (guint source : signal_sources)
        g_source_remove(source);
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
    return 0;
}

void GtkBackend::fail_loop(std::exception_ptr error) noexcept {
    if (!failure_)
        failure_ = error;
    if (gtk_main_level() > 0)
        gtk_main_quit();
}

Expected<std::unique_ptr<BackendWindow>> GtkBackend::create_window(const WindowSpec& window_spec,
                                                                   WindowServices services) {
    auto window = GtkShellWindow::create(*this, window_spec, std::move(services));
    if (!window)
        return fail(window.error().message);
    ++open_windows_;
    windows_.push_back(window->get());
    return std::unique_ptr<BackendWindow>(std::move(window).value());
}

void GtkBackend::window_destroyed(GtkShellWindow* window) {
    windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
    if (--open_windows_ == 0 && gtk_main_level() > 0)
        gtk_main_quit();
}

void GtkBackend::window_leaving() {
    if (instance_ && std::all_of(windows_.begin(), windows_.end(),
                                 [](GtkShellWindow* window) { return window->leaving(); }))
        instance_->step_aside();
}

void GtkBackend::close_for_signal() {
    if (windows_.empty() && gtk_main_level() > 0) {
        gtk_main_quit();
        return;
    }
    for (GtkShellWindow* window : std::vector<GtkShellWindow*>(windows_))
        window->close_for_signal();
}

void GtkBackend::post_to_main(std::function<void()> task) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new PostedTask{this, std::move(task)},
                    delete_posted);
}

void GtkBackend::spawn(std::function<void()> task) {
    g_thread_pool_push(pool_, new Task(std::move(task)), nullptr);
}

std::string GtkBackend::own_origin(const WindowSpec&) const {
    return std::string(custom_scheme_own_origin);
}

void GtkBackend::random_bytes(std::span<std::uint8_t> out) {
    platform::random_bytes(out);
}

} // namespace oriel::gtk
