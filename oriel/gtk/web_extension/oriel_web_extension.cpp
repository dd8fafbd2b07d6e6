// The shell's web-process extension. For every new document it installs the bridge's native
// entry point, bound to the origin of that document as the engine loaded it and to the
// origins of the frames above it. Page script can call the entry point but cannot choose the
// origins it reports: a document that is being replaced keeps its own binding to the end,
// whatever the web view navigates to meanwhile.

#include "oriel/core/bridge_limits.h"
#include "oriel/core/origin.h"
#include "oriel/core/own_origin.h"
#include "oriel/core/transport_envelope.h"
#include "oriel/core/wire_names.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>
#include <webkit2/webkit-web-extension.h>

namespace {

namespace wire = oriel::wire;

constexpr const char* generation_key = "oriel-document-generation";
// Set on a page while its main frame holds a document of the application's own origin. The
// page's own address will not do: it names a load that has only started.
constexpr const char* own_document_key = "oriel-own-document";

WebKitWebExtension* extension = nullptr;

// The origin by which the shell judges the document at `address`; the engine gives no
// address for a frame that has not loaded one.
std::string document_origin(const char* address) {
    return oriel::document_origin(address ? address : "");
}

// The origins of the frames above `frame`, nearest first, and whether the document's own
// origin is opaque (a sandboxed frame's is). Read when the document's window object is made,
// before any script of the page has run, so nothing of the page stands between the engine's
// answer and this code.
struct FrameOrigins {
    bool opaque = false;
    std::vector<std::string> ancestors;
};

FrameOrigins frame_origins(JSCContext* context) {
    FrameOrigins origins;
    JSCValue* result = jsc_context_evaluate(
        context,
        "(() => { const a = location.ancestorOrigins, o = [String(self.origin)];"
        " if (a) for (let i = 0; i < a.length; ++i) o.push(String(a.item(i)));"
        " return o.join('\\n'); })()",
        -1);
    if (result && jsc_value_is_string(result)) {
        char* text = jsc_value_to_string(result);
        std::string all = text;
        g_free(text);
        std::size_t start = 0;
        bool first = true;
        for (;;) {
            const std::size_t end = all.find('\n', start);
            std::string item = all.substr(start, end == std::string::npos ? end : end - start);
            if (first)
                origins.opaque = item == "null";
            else
                origins.ancestors.push_back(std::move(item));
            first = false;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    } else {
        // Without an answer the document cannot show that every frame above it is the
        // application's own, so it counts as framed by an unknown origin.
        origins.ancestors.push_back("null");
        jsc_context_clear_exception(context);
    }
    g_clear_object(&result);
    return origins;
}

// What the native entry point of one document knows about it. Its calls share it rather
// than each holding a weak reference to the frame: GLib keeps an object's weak references in a
// list that every new and every cleared reference walks, which with thousands of calls in
// flight made each call cost more than the one before.
struct Document {
    guint64 page_id;
    // Tells the document apart from every other of this view, in every web process the view
    // has had: a random half of this process's own and a count.
    guint64 number;
    std::string origin;
    // The origins of the frames above, as the "as" part of every call's message.
    GVariant* ancestors;
    guint64 generation;
    GWeakRef frame;
    // Its calls that wait for their answers, and the bytes of their messages.
    std::size_t in_flight = 0;
    std::size_t bytes_in_flight = 0;

    Document(guint64 page, std::string address_origin, const std::vector<std::string>& above,
             guint64 generation_number, WebKitFrame* loaded)
        : page_id(page), number(next_number()), origin(std::move(address_origin)),
          generation(generation_number) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE_STRING_ARRAY);
        for (const std::string& ancestor : above)
            g_variant_builder_add(&builder, "s", ancestor.c_str());
        ancestors = g_variant_ref_sink(g_variant_builder_end(&builder));
        g_weak_ref_init(&frame, loaded);
    }
    ~Document() {
        g_variant_unref(ancestors);
        g_weak_ref_clear(&frame);
    }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    static guint64 next_number() {
        static const guint64 process_part = static_cast<guint64>(g_random_int()) << 32;
        static guint32 count = 0;
        return process_part | ++count;
    }
};

struct Binding {
    std::shared_ptr<Document> document;
};

void free_binding(gpointer data) {
    delete static_cast<Binding*>(data);
}

guint64 generation_of(WebKitFrame* frame) {
    return GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(frame), generation_key));
}

void warn_in_frame(WebKitFrame* frame, const std::string& text) {
    JSCContext* context = webkit_frame_get_js_context(frame);
    JSCValue* console = jsc_context_get_value(context, "console");
    if (jsc_value_is_object(console)) {
        JSCValue* result = jsc_value_object_invoke_method(console, "warn", G_TYPE_STRING,
                                                          text.c_str(), G_TYPE_NONE);
        g_clear_object(&result);
    }
    g_object_unref(console);
    g_object_unref(context);
}

// Calls travel in batches: the first call a page makes in a task of its main thread goes to
// the view at once, and those that follow it in the same task go together in one message when
// the task is over; the view sends answers back the same way, as messages of their own rather
// than replies. So the web process's main thread builds and sends one message, and is woken
// once, for many calls, where a message and a reply each would cost an asynchronous task, two
// message objects and a wake-up per call. A call is known to the view by a number that only
// this process gives out; the answer finds its call, and through it the document that made
// it, only here.
struct PendingCall {
    JSCValue* callback;
    std::shared_ptr<Document> document;
    std::size_t size;
};

void forget(const PendingCall& call) {
    --call.document->in_flight;
    call.document->bytes_in_flight -= call.size;
}

std::unordered_map<guint64, PendingCall> pending_calls;
guint64 next_call = 1;

// The calls of each page waiting for the end of the current task.
std::unordered_map<guint64, GVariantBuilder*> outgoing;
guint flush_source = 0;

gboolean end_of_task(gpointer);
void post(const char* message, JSCValue* callback, gpointer data);

void send_outgoing() {
    for (auto& [page_id, builder] : std::exchange(outgoing, {})) {
        GVariant* calls = g_variant_builder_end(builder);
        g_variant_builder_unref(builder);
        WebKitWebPage* page = webkit_web_extension_get_page(extension, page_id);
        if (!page) {
            // The page is gone with the documents that made the calls.
            GVariantIter iter;
            g_variant_iter_init(&iter, calls);
            guint64 call = 0;
            while (g_variant_iter_next(&iter, "(tt&s@as&s)", &call, nullptr, nullptr, nullptr,
                                       nullptr)) {
                if (auto found = pending_calls.find(call); found != pending_calls.end()) {
                    forget(found->second);
                    g_object_unref(found->second.callback);
                    pending_calls.erase(found);
                }
            }
            g_variant_unref(g_variant_ref_sink(calls));
            continue;
        }
        webkit_web_page_send_message_to_view(
            page, webkit_user_message_new(wire::invoke_message.data(), calls), nullptr, nullptr,
            nullptr);
    }
}

// Fails a call that its document may not make now, at once and here: a page that floods the
// bridge then costs its own process the work, never the view's main loop or its memory.
void fail_at_once(const char* message, JSCValue* callback, const std::string& reason) {
    const auto envelope = oriel::read_transport_envelope(message);
    if (!envelope || envelope->error == 0)
        return;
    JSCContext* context = jsc_value_get_context(callback);
    std::string quoted = "\"";
    for (const char c : reason) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    JSCValue* id_value = jsc_value_new_number(context, envelope->error);
    JSCValue* type_value = jsc_value_new_string(context, wire::json_content_type.data());
    JSCValue* value = jsc_value_new_string(context, quoted.c_str());
    JSCValue* returned = jsc_value_function_call(callback, JSC_TYPE_VALUE, id_value, JSC_TYPE_VALUE,
                                                 type_value, JSC_TYPE_VALUE, value, G_TYPE_NONE);
    g_clear_object(&returned);
    g_object_unref(id_value);
    g_object_unref(type_value);
    g_object_unref(value);
}

void send_call(const char* message, JSCValue* callback, gpointer data) {
    const std::shared_ptr<Document>& document = static_cast<Binding*>(data)->document;
    if (!message || !jsc_value_is_function(callback))
        return;
    const std::size_t size = std::strlen(message);
    if (size > oriel::max_bridge_message_bytes) {
        fail_at_once(message, callback, oriel::message_too_large_text());
        return;
    }
    if (document->in_flight >= oriel::max_calls_in_flight) {
        fail_at_once(message, callback, oriel::too_many_calls_text());
        return;
    }
    if (document->bytes_in_flight + size > oriel::max_bytes_in_flight) {
        fail_at_once(message, callback, oriel::too_much_in_flight_text());
        return;
    }
    ++document->in_flight;
    document->bytes_in_flight += size;
    const guint64 call = next_call++;
    pending_calls.emplace(call, PendingCall{JSC_VALUE(g_object_ref(callback)), document, size});
    GVariantBuilder*& builder = outgoing[document->page_id];
    if (!builder)
        builder = g_variant_builder_new(G_VARIANT_TYPE(wire::invoke_batch_type.data()));
    g_variant_builder_add(builder, "(tts@ass)", call, document->number, document->origin.c_str(),
                          document->ancestors, message);
    // The first call of a task goes at once, so that a call made alone waits for nothing;
    // those that follow it in the same task go together when the task is over.
    if (!flush_source) {
        send_outgoing();
        flush_source = g_idle_add_full(G_PRIORITY_HIGH, end_of_task, nullptr, nullptr);
    }
}

void answer(guint64 call_number, guint32 id, const char* content_type, GVariant* payload) {
    auto found = pending_calls.find(call_number);
    if (found == pending_calls.end())
        return;
    PendingCall call = found->second;
    pending_calls.erase(found);
    forget(call);
    auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&call.document->frame));
    // An empty content type: the view is done with the call and sends nothing for it.
    if (frame && *content_type) {
        gsize size = 0;
        const void* bytes = g_variant_get_fixed_array(payload, &size, 1);
        if (generation_of(frame) != call.document->generation) {
            // The document that made the call has been replaced; its callbacks are gone.
            warn_in_frame(frame, "[oriel] the answer to call " + std::to_string(id) +
                                     " arrived after its page was replaced; dropped");
        } else {
            JSCContext* context = jsc_value_get_context(call.callback);
            JSCValue* value;
            if (content_type == wire::bytes_content_type) {
                // The engine's own buffer, filled here: a buffer over memory of ours would need
                // the engine to give up its guarded heap, which ends the web process.
                JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
                if (size > 0)
                    std::memcpy(jsc_value_typed_array_get_data(array, nullptr), bytes, size);
                value = jsc_value_typed_array_get_buffer(array);
                g_object_unref(array);
            } else {
                GBytes* text = g_bytes_new(bytes, size);
                value = jsc_value_new_string_from_bytes(context, text);
                g_bytes_unref(text);
            }
            JSCValue* id_value = jsc_value_new_number(context, id);
            JSCValue* type_value = jsc_value_new_string(context, content_type);
            JSCValue* returned =
                jsc_value_function_call(call.callback, JSC_TYPE_VALUE, id_value, JSC_TYPE_VALUE,
                                        type_value, JSC_TYPE_VALUE, value, G_TYPE_NONE);
            g_clear_object(&returned);
            g_object_unref(id_value);
            g_object_unref(type_value);
            g_object_unref(value);
        }
    }
    if (frame)
        g_object_unref(frame);
    g_object_unref(call.callback);
}

void receive_answers(WebKitUserMessage* message) {
    GVariant* answers = webkit_user_message_get_parameters(message);
    if (!answers || !g_variant_is_of_type(answers, G_VARIANT_TYPE(wire::answer_batch_type.data())))
        return;
    GVariantIter iter;
    g_variant_iter_init(&iter, answers);
    guint64 call = 0;
    guint32 id = 0;
    const char* content_type = nullptr;
    GVariant* payload = nullptr;
    while (g_variant_iter_next(&iter, "(tu&s@ay)", &call, &id, &content_type, &payload)) {
        answer(call, id, content_type, payload);
        g_variant_unref(payload);
    }
}

void bind_document(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame) {
    guint64 generation = generation_of(frame) + 1;
    g_object_set_data(G_OBJECT(frame), generation_key, GSIZE_TO_POINTER(generation));

    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    const FrameOrigins origins = frame_origins(context);
    auto* binding = new Binding{std::make_shared<Document>(
        webkit_web_page_get_id(page),
        origins.opaque ? std::string("null") : document_origin(webkit_frame_get_uri(frame)),
        origins.ancestors, generation, frame)};

    JSCValue* function =
        jsc_value_new_function(context, wire::entry_point.data(), G_CALLBACK(post), binding,
                               free_binding, G_TYPE_NONE, 2, G_TYPE_STRING, JSC_TYPE_VALUE);
    JSCValue* global = jsc_context_get_global_object(context);
    // Configurable, so that the bridge script can take it out of the page's reach.
    jsc_value_object_define_property_data(global, wire::entry_point.data(),
                                          JSC_VALUE_PROPERTY_CONFIGURABLE, function);
    g_object_unref(global);
    g_object_unref(function);
    g_object_unref(context);
}

// Nothing may unwind into the engine. What can throw here is the memory running out; the one
// call or document concerned is then given up, with a warning.
template <class Body> void guarded(const char* what, Body&& body) noexcept {
    try {
        body();
    } catch (const std::exception& failure) {
        g_warning("oriel: %s failed: %s", what, failure.what());
    } catch (...) {
        g_warning("oriel: %s failed", what);
    }
}

gboolean on_page_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), wire::answer_message.data()) != 0)
        return FALSE;
    guarded("delivering answers", [&] { receive_answers(message); });
    return TRUE;
}

// The engine refuses some ways out of a page without any load starting, and so without any
// failure the view could see: a script going to a file, a data address or a port or host that
// web views never connect to. Its only word is a security error on the page's console. On the
// application's own pages, whose only way on is where the shell sends them, the view is told.
void on_console_message(WebKitWebPage* page, WebKitConsoleMessage* message, gpointer) {
    if (webkit_console_message_get_source(message) != WEBKIT_CONSOLE_MESSAGE_SOURCE_SECURITY ||
        webkit_console_message_get_level(message) != WEBKIT_CONSOLE_MESSAGE_LEVEL_ERROR)
        return;
    if (!g_object_get_data(G_OBJECT(page), own_document_key))
        return;
    const char* text = webkit_console_message_get_text(message);
    webkit_web_page_send_message_to_view(
        page,
        webkit_user_message_new(wire::security_refusal_message.data(),
                                g_variant_new_string(text ? text : "")),
        nullptr, nullptr, nullptr);
}

gboolean end_of_task(gpointer) {
    flush_source = 0;
    guarded("sending calls", [&] { send_outgoing(); });
    return G_SOURCE_REMOVE;
}

void post(const char* message, JSCValue* callback, gpointer data) {
    guarded("sending a call", [&] { send_call(message, callback, data); });
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
    if (webkit_frame_is_main_frame(frame)) {
        const char* address = webkit_frame_get_uri(frame);
        const bool is_own =
            oriel::is_own_document(address ? address : "", oriel::custom_scheme_own_origin);
        g_object_set_data(G_OBJECT(page), own_document_key, GINT_TO_POINTER(is_own));
    }
    guarded("binding the bridge to a document", [&] { bind_document(world, page, frame); });
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* web_extension) {
    extension = web_extension;
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
    g_signal_connect(
        web_extension, "page-created",
        G_CALLBACK(+[](WebKitWebExtension*, WebKitWebPage* page, gpointer) {
            g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
            g_signal_connect(page, "console-message-sent", G_CALLBACK(on_console_message), nullptr);
        }),
        nullptr);
}
