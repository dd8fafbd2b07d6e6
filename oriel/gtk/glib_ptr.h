#pragma once

#include <glib-object.h>
#include <memory>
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

} // namespace oriel::gtk
