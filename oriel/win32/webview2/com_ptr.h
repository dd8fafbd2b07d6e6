#pragma once

#include "oriel/win32/webview2/com_types.h"

#include <atomic>
#include <utility>

namespace oriel::webview2 {

// An owned reference to a COM object: Release() on destruction, AddRef() on copy.
template <class T> class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over a reference that the caller already holds (an out-parameter's).
    static ComPtr adopt(T* object) {
        ComPtr owned;
        owned.object_ = object;
        return owned;
    }
    // Adds a reference of its own.
    static ComPtr share(T* object) {
        if (object)
            object->AddRef();
        return adopt(object);
    }
    ComPtr(const ComPtr& other) : object_(other.object_) {
        if (object_)
            object_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset() {
        if (T* object = std::exchange(object_, nullptr))
            object->Release();
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // For an out-parameter: drops what is held and gives the slot to fill.
    T** put() {
        reset();
        return &object_;
    }

    // The same object as interface U, when it has it.
    template <class U> ComPtr<U> query() const {
        ComPtr<U> other;
        if (object_ && object_->QueryInterface(U::iid, reinterpret_cast<void**>(other.put())) < 0)
            other.reset();
        return other;
    }

  private:
    T* object_ = nullptr;
};

inline bool same_iid(const IID& a, const IID& b) {
    const auto* x = reinterpret_cast<const unsigned char*>(&a);
    const auto* y = reinterpret_cast<const unsigned char*>(&b);
    for (unsigned i = 0; i < sizeof(IID); ++i)
        if (x[i] != y[i])
            return false;
    return true;
}

inline constexpr IID unknown_iid = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The reference counting and QueryInterface of an object that implements one interface, for
// the objects the host hands to the engine (its event and completion handlers) and the ones a
// stand-in engine hands back.
template <class Interface> class ComObject : public Interface {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return static_cast<HRESULT>(0x80004003L); // E_POINTER
        if (same_iid(iid, Interface::iid) || same_iid(iid, unknown_iid)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return 0;
        }
        *object = nullptr;
        return static_cast<HRESULT>(0x80004002L); // E_NOINTERFACE
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

  protected:
    virtual ~ComObject() = default;

  private:
    std::atomic<ULONG> references_{1};
};

} // namespace oriel::webview2
