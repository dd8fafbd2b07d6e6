#pragma once

#include "oriel/win32/webview2/com_ptr.h"

#include <exception>
#include <functional>
#include <utility>

namespace oriel::webview2 {

template <class Interface, class Method> class HandlerObject;

// An event or completion handler of the engine, whose Invoke runs a function. Nothing may
// unwind into the engine's frames, so an exception is caught here and handed to `on_error`.
template <class Interface, class... Args>
class HandlerObject<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final
    : public ComObject<Interface> {
  public:
    using Body = std::function<HRESULT(Args...)>;
    using OnError = std::function<void(std::exception_ptr)>;
    HandlerObject(Body body, OnError on_error)
        : body_(std::move(body)), on_error_(std::move(on_error)) {}

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        try {
            return body_(args...);
        } catch (...) {
            if (on_error_)
                on_error_(std::current_exception());
            return static_cast<HRESULT>(0x80004005L); // E_FAIL
        }
    }

  private:
    Body body_;
    OnError on_error_;
};

template <class Interface> using Handler = HandlerObject<Interface, decltype(&Interface::Invoke)>;

template <class Interface, class Body>
ComPtr<Interface> make_handler(Body body, typename Handler<Interface>::OnError on_error) {
    return ComPtr<Interface>::adopt(new Handler<Interface>(std::move(body), std::move(on_error)));
}

} // namespace oriel::webview2
