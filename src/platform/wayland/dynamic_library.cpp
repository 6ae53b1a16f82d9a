/*
 * Loads the first library of a list that opens, resolves its symbols and closes it when the owning
 * object goes.
 */
#include "platform/wayland/dynamic_library.h"

#include <dlfcn.h>

#include <utility>
#include <vector>

namespace orvane::wayland {

Result<DynamicLibrary> DynamicLibrary::open(std::initializer_list<const char*> names,
                                            std::span<const Symbol> symbols) {
    std::string tried;
    for (const char* name : names) {
        // Local: the library's names never meet another copy's in the process.
        void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            tried += tried.empty() ? name : std::string(", ") + name;
            continue;
        }
        // Owns the handle from here on, so the error return below closes the library too.
        DynamicLibrary lib(handle);
        std::vector<void*> found;
        found.reserve(symbols.size());
        for (const Symbol& s : symbols) {
            void* address = ::dlsym(handle, s.name);
            // A missing symbol ends the search; later names are not tried.
            if (!address) return Error(std::string(name) + " lacks " + s.name);
            found.push_back(address);
        }
        // Written only once all are found. The addresses hold only while the returned object, or
        // one moved from it, keeps the library open.
        for (size_t i = 0; i < symbols.size(); ++i) *symbols[i].address = found[i];
        return lib;
    }
    return Error("not installed: " + tried);
}

DynamicLibrary::~DynamicLibrary() {
    if (handle_) ::dlclose(handle_);
}

// The source is left null, so only one object closes the handle.
DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        if (handle_) ::dlclose(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

}  // namespace orvane::wayland
