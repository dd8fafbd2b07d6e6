#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace oriel {

// The error half of a fallible call: one human-readable text, as every failure of the
// shell is reported to pages and to standard error as plain text.
struct Error {
    std::string message;
};

template <class E> struct Unexpected { E error; };

inline Unexpected<Error> fail(std::string message) {
    return {Error{std::move(message)}};
}

// A small stand-in for std::expected, which C++20 does not have.
template <class T, class E = Error> class Expected {
  public:
    Expected(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
    Expected(Unexpected<E> unexpected)
        : storage_(std::in_place_index<1>, std::move(unexpected.error)) {}

    bool has_value() const { return storage_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & {
        assert(has_value());
        return std::get<0>(storage_);
    }
    const T& value() const& {
        assert(has_value());
        return std::get<0>(storage_);
    }
    T&& value() && {
        assert(has_value());
        return std::get<0>(std::move(storage_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const {
        assert(!has_value());
        return std::get<1>(storage_);
    }

  private:
    std::variant<T, E> storage_;
};

template <class E> class Expected<void, E> {
  public:
    Expected() = default;
    Expected(Unexpected<E> unexpected) : error_(std::move(unexpected.error)), ok_(false) {}

    bool has_value() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const E& error() const {
        assert(!ok_);
        return error_;
    }

  private:
    E error_{};
    bool ok_ = true;
};

} // namespace oriel
