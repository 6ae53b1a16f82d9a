// The page's key table (web/text.js) and the names the agent gives a key
// run's key in its run report name each key the same way, so that the key
// chosen on the click screen reads as the report tells it.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/hotkeys/keys.h"

namespace orvane::apitest {
namespace {

std::string pageScript() {
    std::ifstream in(std::filesystem::path(ORVANE_WEB_DIR) / "text.js", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct Entry {
    int code;
    std::string name;
};

// The entries written out in `const keyNames = { 8: 'Backspace', ... };`
// (the loops after it add digits, letters and function keys, which the
// agent's own tests name).
std::vector<Entry> pageEntries(const std::string& script) {
    std::vector<Entry> out;
    const auto begin = script.find("const keyNames = {");
    const auto end = script.find("};", begin);
    if (begin == std::string::npos || end == std::string::npos) return out;
    for (size_t at = begin; at < end;) {
        const auto colon = script.find(": ", at);
        if (colon == std::string::npos || colon > end) break;
        size_t digits = colon;
        while (digits > begin && std::isdigit(static_cast<unsigned char>(script[digits - 1]))) --digits;
        const char quote = script[colon + 2];
        std::string name;
        size_t i = colon + 3;
        for (; i < end && script[i] != quote; ++i) {
            if (script[i] == '\\') ++i;
            name += script[i];
        }
        if (digits < colon) out.push_back({std::stoi(script.substr(digits, colon - digits)), name});
        at = i + 1;
    }
    return out;
}

bool isModifier(int code) { return hotkeys::ModifierBitOf(code) != 0; }

TEST(PageKeyNames, EveryKeyThePageNamesTheAgentNamesTheSame) {
    const std::vector<Entry> entries = pageEntries(pageScript());
    ASSERT_GE(entries.size(), 40u) << "web/text.js's keyNames table was not found";
    int compared = 0;
    for (const Entry& e : entries) {
        if (isModifier(e.code)) continue;  // a lone modifier is never a run's key
        ++compared;
        EXPECT_EQ(hotkeys::PressKeyName(static_cast<uint16_t>(e.code), 0), e.name) << "code " << e.code;
        EXPECT_EQ(hotkeys::PressKeyName(static_cast<uint16_t>(e.code), hotkeys::ModCtrl | hotkeys::ModShift),
                  "Ctrl+Shift+" + e.name)
            << "code " << e.code;
    }
    EXPECT_GE(compared, 35);
}

}  // namespace
}  // namespace orvane::apitest
