#pragma once

#include <glib-object.h>
#include <memory>
#include <thread>
#include <utility>

namespace oriel::gtk {

struct GFreeDeleter {
    void operator()(void* p) const noexcept { g_free(p); }
};
template <class T> using GUniquePtr = std::unique_ptr<T, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* e) const noexcept { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesDeleter {
    void operator()(GBytes* b) const noexcept { g_bytes_unref(b); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

struct GVariantDeleter {
    void operator()(GVariant* v) const noexcept { g_variant_unref(v); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;

// Owns one reference to a GObject.
template <class T> class GRef {
  public:
    GRef() = default;
    // Takes over a reference the caller already owns (a "transfer full" return value).
    static GRef adopt(T* object) {
        GRef ref;
        ref.object_ = object;
        return ref;
    }
    // Adds a reference of its own.
    static GRef retain(T* object) {
        if (object)
            g_object_ref(object);
        return adopt(object);
    }
    GRef(const GRef& other) : object_(other.object_) {
        if (object_)
            g_object_ref(object_);
    }
    GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GRef& operator=(GRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GRef() {
        if (object_)
            g_object_unref(object_);
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    T* release() { return std::exchange(object_, nullptr); }

  private:
    T* object_ = nullptr;
};

// The thread that runs the event loop, where the engine's objects live.
bool on_engine_thread() noexcept;
// Reports an engine object released on another thread: a line on standard error always, and
// a stop in debug builds, where a test of many calls then fails at the faulty release.
void report_release_off_engine_thread(const char* type_name) noexcept;

// Owns one reference to an engine object (a message, a view, a frame) that the engine
// expects to be released on the main thread only. Releasing it elsewhere is reported.
template <class T> class EngineRef {
  public:
    EngineRef() = default;
    static EngineRef retain(T* object) {
        EngineRef ref;
        ref.object_ = GRef<T>::retain(object);
        return ref;
    }
    EngineRef(EngineRef&&) noexcept = default;
    EngineRef& operator=(EngineRef&& other) noexcept {
        EngineRef gone(std::move(*this));
        object_ = std::move(other.object_);
        return *this;
    }
    EngineRef(const EngineRef&) = delete;
    EngineRef& operator=(const EngineRef&) = delete;
    ~EngineRef() {
        if (object_ && !on_engine_thread())
            report_release_off_engine_thread(G_OBJECT_TYPE_NAME(object_.get()));
    }

    T* get() const { return object_.get(); }
    explicit operator bool() const { return bool(object_); }

  private:
    GRef<T> object_;
};

} // namespace oriel::gtk
