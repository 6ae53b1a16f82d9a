#pragma once
// A shared library the system may or may not have, opened at run time so that
// one Linux build runs with and without it. Every symbol the caller needs is
// looked up when the library opens: all of them, or the library counts as
// absent. The library is closed when its owner goes.
#include <initializer_list>
#include <span>
#include <string>

#include "core/result.h"

namespace orvane::wayland {

class DynamicLibrary {
public:
    // One needed symbol and where its address goes.
    struct Symbol {
        const char* name;
        void** address;
    };

    DynamicLibrary() = default;
    // The first of `names` that opens (sonames such as "libei.so.1") with
    // every one of `symbols`. Error: which library is missing, or the first
    // symbol it lacks; no address is written then.
    static Result<DynamicLibrary> open(std::initializer_list<const char*> names,
                                       std::span<const Symbol> symbols);
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }

private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

// The symbol table entry for a function pointer of the library's own type
// (declared from its real header with decltype).
template <class F>
DynamicLibrary::Symbol symbol(const char* name, F*& address) {
    return {name, reinterpret_cast<void**>(&address)};
}

}  // namespace orvane::wayland
