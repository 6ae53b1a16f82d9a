// Libraries opened at run time: every symbol or none.
#include "platform/wayland/dynamic_library.h"

#include <gtest/gtest.h>

namespace orvane::wayland {
namespace {

using StrlenFn = size_t (*)(const char*);
using AbsFn = int (*)(int);

// Names are tried in order: the first does not exist, so libc.so.6 is opened and both pointers are
// filled from it.
TEST(DynamicLibrary, AllSymbolsOrNoneAndTheFirstNameThatOpens) {
    StrlenFn length = nullptr;
    AbsFn magnitude = nullptr;
    const DynamicLibrary::Symbol both[] = {symbol("strlen", length), symbol("abs", magnitude)};
    auto lib = DynamicLibrary::open({"libnot-here.so.9", "libc.so.6"}, both);
    ASSERT_TRUE(lib) << lib.error().message();
    ASSERT_TRUE(length && magnitude);
    EXPECT_EQ(length("four"), 4u);
    EXPECT_EQ(magnitude(-3), 3);

    StrlenFn untouched = nullptr;
    // The symbol that exists stands first, so an open() that wrote each pointer as it found it
    // would leave `untouched` set and be caught below.
    const DynamicLibrary::Symbol lacking[] = {symbol("strlen", untouched), symbol("no_such_function_here", magnitude)};
    auto partial = DynamicLibrary::open({"libc.so.6"}, lacking);
    ASSERT_FALSE(partial);
    EXPECT_EQ(partial.error().message(), "libc.so.6 lacks no_such_function_here");
    EXPECT_EQ(untouched, nullptr);  // nothing written when one is missing

    // When no name opens, the error lists every name tried, in the order given.
    auto absent = DynamicLibrary::open({"libnot-here.so.9", "libnor-this.so.1"}, both);
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().message(), "not installed: libnot-here.so.9, libnor-this.so.1");
}

}  // namespace
}  // namespace orvane::wayland
