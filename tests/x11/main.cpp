// The X11 tests' entry. DISPLAY is taken from ORVANE_X11_TEST_DISPLAY (set by
// tests/x11/run) and cleared otherwise; the session folders (installed path,
// autostart entry, instance lock) point into a fresh temporary folder. All of
// it is set before any thread starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

int main(int argc, char** argv) {
    if (const char* test = std::getenv("ORVANE_X11_TEST_DISPLAY"); test && *test)
        setenv("DISPLAY", test, 1);
    else
        unsetenv("DISPLAY");
    std::random_device rd;
    const auto home = std::filesystem::temp_directory_path() /
                      ("orvane-x11-" + std::to_string(rd()) + std::to_string(rd()));
    for (const char* sub : {"data", "config", "runtime"}) std::filesystem::create_directories(home / sub);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return result;
}
