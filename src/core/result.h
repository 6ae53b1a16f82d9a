#pragma once
// Errors are values that carry the one message the user sees. A wrapped error
// keeps its cause attached ("%w"), so callers can still ask what went wrong
// underneath (for example whether a file was missing).
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace orvane {

enum class ErrorKind { Other, NotFound };

class Error {
public:
    Error() = default;
    explicit Error(std::string message, ErrorKind kind = ErrorKind::Other)
        : message_(std::move(message)), kind_(kind) {}

    // "%w": prefix + cause's text, the cause kept attached.
    static Error wrap(std::string prefix, Error cause) {
        Error e(std::move(prefix) + cause.message_, ErrorKind::Other);
        e.cause_ = std::make_shared<Error>(std::move(cause));
        return e;
    }

    const std::string& message() const { return message_; }
    const Error* cause() const { return cause_.get(); }

    // True when this error or any error it wraps reports a missing file.
    bool notFound() const {
        for (const Error* e = this; e; e = e->cause())
            if (e->kind_ == ErrorKind::NotFound) return true;
        return false;
    }

private:
    std::string message_;
    ErrorKind kind_ = ErrorKind::Other;
    std::shared_ptr<const Error> cause_;
};

// The outcome of an operation that returns nothing: an error, or none on
// success. Always read it by naming the error, so the branch says what it
// handles:
//     if (auto err = Save(path, events)) return err;
// and a Result by asking for its value:
//     auto loaded = Load(path);
//     if (!loaded) return loaded.error();
using Status = std::optional<Error>;

template <class T>
class Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    const Error& error() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

}  // namespace orvane
