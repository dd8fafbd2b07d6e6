// The least program that does what the shell does on the same engine: a 600 x 700 window
// with one web view on the address given on the command line, and a greeting answered through
// the engine's own reply channel. The benchmarks measure the shell against it.
//
//   pelmarin_floor ADDRESS [PAGE_DIR]
//
// PELMARIN_FLOOR_ACCELERATION=never turns the engine's hardware acceleration off.
//
// With PAGE_DIR, the files of that directory are read into memory at start and served under
// floor://localhost/, registered like the shell's own scheme (secure, CORS-enabled), so that
// fetching page files can be compared with the least custom-scheme serving there is.

#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <string>
#include <webkit2/webkit2.h>

namespace {

struct GFreeDeleter {
    void operator()(void* pointer) const { g_free(pointer); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct ObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using JscValuePtr = std::unique_ptr<JSCValue, ObjectDeleter>;
using StreamPtr = std::unique_ptr<GInputStream, ObjectDeleter>;

struct BytesDeleter {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using BytesPtr = std::unique_ptr<GBytes, BytesDeleter>;

// Answers window.webkit.messageHandlers.greet.postMessage({name}) with the same text as the
// shell's greet command.
gboolean on_greet(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                  gpointer) {
    JSCContext* context = jsc_value_get_context(message);
    std::string name;
    if (jsc_value_is_object(message)) {
        JscValuePtr member(jsc_value_object_get_property(message, "name"));
        if (jsc_value_is_string(member.get()))
            name = GCharPtr(jsc_value_to_string(member.get())).get();
    } else if (jsc_value_is_string(message)) {
        name = GCharPtr(jsc_value_to_string(message)).get();
    }
    std::string text = "Hello, " + name + "! You've been greeted from C++!";
    JscValuePtr answer(jsc_value_new_string(context, text.c_str()));
    webkit_script_message_reply_return_value(reply, answer.get());
    return TRUE;
}

struct PageFile {
    BytesPtr bytes;
    const char* content_type;
};
std::map<std::string, PageFile> page_files;

const char* content_type_of(const std::string& path) {
    auto ends_with = [&](const char* suffix) { return g_str_has_suffix(path.c_str(), suffix); };
    if (ends_with(".html"))
        return "text/html";
    if (ends_with(".css"))
        return "text/css";
    if (ends_with(".js"))
        return "text/javascript";
    if (ends_with(".svg"))
        return "image/svg+xml";
    return "application/octet-stream";
}

void read_page_files(const std::string& root, const std::string& relative) {
    std::string directory = root + relative;
    GDir* dir = g_dir_open(directory.c_str(), 0, nullptr);
    if (!dir)
        return;
    while (const char* entry = g_dir_read_name(dir)) {
        std::string path = directory + "/" + entry;
        std::string key = relative + "/" + entry;
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
            read_page_files(root, key);
            continue;
        }
        char* contents = nullptr;
        gsize length = 0;
        if (g_file_get_contents(path.c_str(), &contents, &length, nullptr))
            page_files[key] = {BytesPtr(g_bytes_new_take(contents, length)), content_type_of(key)};
    }
    g_dir_close(dir);
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    auto found = page_files.find(path == "/" ? "/index.html" : path);
    if (found == page_files.end()) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page file");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GBytes* bytes = found->second.bytes.get();
    StreamPtr stream(g_memory_input_stream_new_from_bytes(bytes));
    webkit_uri_scheme_request_finish(request, stream.get(),
                                     static_cast<gint64>(g_bytes_get_size(bytes)),
                                     found->second.content_type);
}

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 2) {
        g_printerr("usage: %s ADDRESS [PAGE_DIR]\n", argv[0]);
        return 2;
    }
    if (argc > 2) {
        read_page_files(argv[2], "");
        WebKitWebContext* context = webkit_web_context_get_default();
        webkit_web_context_register_uri_scheme(context, "floor", serve_page_file, nullptr, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        webkit_security_manager_register_uri_scheme_as_secure(security, "floor");
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "floor");
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-with-reply-received::greet", G_CALLBACK(on_greet),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "greet",
                                                                           nullptr);

    GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
    g_object_unref(content);
    // The suite compares painting paths on the floor too; the others are the engine's own
    // environment variables.
    if (g_strcmp0(g_getenv("PELMARIN_FLOOR_ACCELERATION"), "never") == 0)
        webkit_settings_set_hardware_acceleration_policy(
            webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Pelmarin floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 600, 700);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
