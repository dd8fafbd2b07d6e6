#include "oriel/gtk/webkit_scheme.h"

#include "oriel/gtk/glib_ptr.h"
#include "oriel/gtk/gtk_window.h"

#include <webkit2/webkit2.h>

namespace oriel::gtk {

namespace {

void finish_with_error(WebKitURISchemeRequest* request, const char* text) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve(WebKitURISchemeRequest* request, GtkShellWindow& window) {
    AssetResponse response =
        window.assets()->serve(webkit_uri_scheme_request_get_uri(request), window.own_origin());

    auto* body = new std::vector<std::uint8_t>(std::move(response.body));
    GBytesPtr bytes(g_bytes_new_with_free_func(
        body->data(), body->size(),
        [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, body));
    GRef<GInputStream> stream =
        GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    GRef<WebKitURISchemeResponse> reply =
        GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(
            stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status),
                                          nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(reply.get(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

void answer(WebKitURISchemeRequest* request, gpointer) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    GtkShellWindow* window = view ? GtkShellWindow::from_view(view) : nullptr;
    if (!window || !window->assets()) {
        finish_with_error(request, "no page files for this web view");
        return;
    }
    // Nothing may unwind into the engine; a request that could not be answered (the memory
    // for its body ran out) fails alone.
    try {
        serve(request, *window);
    } catch (const std::exception& failure) {
        finish_with_error(request, failure.what());
    } catch (...) {
        finish_with_error(request, "the page file could not be served");
    }
}

} // namespace

void register_app_scheme(WebKitWebContext* context) {
    std::string scheme(app_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace oriel::gtk
