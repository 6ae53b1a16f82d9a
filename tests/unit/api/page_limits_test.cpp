// The page's copy of the run-setting limits (web/store.js) and the controls
// of index.html hold to the agent's table.
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/profiles/run_limits.h"

namespace orvane::apitest {
namespace {

using profiles::kRunLimits;
using profiles::RunLimit;

std::string webText(const std::string& name) {
    std::ifstream in(std::filesystem::path(ORVANE_WEB_DIR) / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The shortest text that reads back as the same number, as JavaScript writes it.
std::string number(double value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : "?";
}

std::string pageRow(const RunLimit& limit) {
    return "{ key: '" + std::string(limit.key) + "', def: " + number(limit.def) +
           ", min: " + number(limit.min) + ", max: " + number(limit.max) +
           ", round: " + (limit.whole ? "true" : "false") + " },";
}

std::string trimmed(const std::string& line) {
    const auto first = line.find_first_not_of(" \t");
    return first == std::string::npos ? "" : line.substr(first);
}

// The value of one attribute in one tag, or nullopt.
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
    const std::string key = " " + std::string(name) + "=\"";
    const auto at = tag.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const auto start = at + key.size();
    const auto end = tag.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(tag.substr(start, end - start));
}

// The rows of web/store.js's SETTINGS, as written.
std::vector<std::string> scriptRows() {
    std::vector<std::string> rows;
    std::istringstream lines(webText("store.js"));
    for (std::string line; std::getline(lines, line);)
        if (trimmed(line).starts_with("{ key: '")) rows.push_back(trimmed(line));
    return rows;
}

// The table's rows that the page offers: a setting the page has no control
// for yet is left out of its copy.
std::vector<const RunLimit*> pageLimits() {
    std::vector<const RunLimit*> offered;
    const std::vector<std::string> rows = scriptRows();
    for (const RunLimit& limit : kRunLimits)
        for (const std::string& row : rows)
            if (row.starts_with("{ key: '" + std::string(limit.key) + "',")) offered.push_back(&limit);
    return offered;
}

TEST(PageLimits, TheScriptsRowsAreTheTablesRows) {
    std::vector<std::string> want;
    for (const RunLimit* limit : pageLimits()) want.push_back(pageRow(*limit));
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(scriptRows(), want) << "web/store.js's SETTINGS: each row as the agent's table has it, in its order";
}

// A number field carries the range and the default; a list offers only
// values in the range and starts on the default.
TEST(PageLimits, TheControlsOfIndexHtmlKeepToTheTable) {
    const std::string html = webText("index.html");
    ASSERT_FALSE(html.empty());
    for (const RunLimit* offered : pageLimits()) {
        const RunLimit& limit = *offered;
        const std::string key(limit.key);
        SCOPED_TRACE(key);
        const auto id = html.find(" id=\"" + key + "\"");
        ASSERT_NE(id, std::string::npos) << "the setting has no control";
        const auto open = html.rfind('<', id);
        const std::string_view tag(html.data() + open, html.find('>', id) - open);
        if (tag.starts_with("<input") && attribute(tag, "type") == "checkbox") {
            // On or off: 1 or 0, off unless the table says otherwise.
            EXPECT_EQ(std::make_pair(limit.min, limit.max), std::make_pair(0.0, 1.0));
            EXPECT_EQ(tag.find(" checked") != std::string_view::npos, limit.def == 1);
            continue;
        }
        if (tag.starts_with("<input")) {
            EXPECT_EQ(attribute(tag, "min"), number(limit.min));
            EXPECT_EQ(attribute(tag, "max"), number(limit.max));
            EXPECT_EQ(attribute(tag, "value"), number(limit.def));
            continue;
        }
        ASSERT_TRUE(tag.starts_with("<select")) << tag;
        const auto close = html.find("</select>", id);
        ASSERT_NE(close, std::string::npos);
        int selected = 0;
        for (auto at = html.find("<option", id); at < close; at = html.find("<option", at + 1)) {
            const std::string_view option(html.data() + at, html.find('>', at) - at);
            const double value = std::stod(attribute(option, "value").value_or("nan"));
            EXPECT_TRUE(profiles::Within(limit, value)) << option;
            if (option.find(" selected") != std::string_view::npos) {
                ++selected;
                EXPECT_EQ(value, limit.def) << option;
            }
        }
        EXPECT_EQ(selected, 1);
    }
}

}  // namespace
}  // namespace orvane::apitest
