#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <windows.h>

// Owners of the Win32 handles that the backend creates.
namespace oriel::win32 {

struct KernelHandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
// A kernel object's handle (a mutex, an event, a process); never INVALID_HANDLE_VALUE.
using KernelHandle = std::unique_ptr<void, KernelHandleCloser>;

struct WindowDestroyer {
    void operator()(HWND window) const noexcept { DestroyWindow(window); }
};
using WindowHandle = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

struct IconDestroyer {
    void operator()(HICON icon) const noexcept { DestroyIcon(icon); }
};
using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroyer>;

struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const noexcept { DeleteObject(object); }
};
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectDeleter>;

// An owned reference to a system COM object: Release() when it goes. Move-only, as nothing
// here shares one.
template <class T> class ComPointer {
  public:
    ComPointer() = default;
    ComPointer(ComPointer&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComPointer& operator=(ComPointer other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ComPointer(const ComPointer&) = delete;
    ~ComPointer() { reset(); }

    void reset() {
        if (T* object = std::exchange(object_, nullptr))
            object->Release();
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // For an out-parameter: drops what is held and gives the slot to fill.
    T** put() {
        reset();
        return &object_;
    }

  private:
    T* object_ = nullptr;
};

struct AcceleratorDestroyer {
    void operator()(HACCEL table) const noexcept { DestroyAcceleratorTable(table); }
};
using AcceleratorHandle = std::unique_ptr<std::remove_pointer_t<HACCEL>, AcceleratorDestroyer>;

} // namespace oriel::win32
