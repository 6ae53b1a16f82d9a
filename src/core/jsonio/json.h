#pragma once
// The one JSON layer that every file and every request body goes through.
//
// Reading rules (shared by all records): keys are matched exactly first, then
// without regard to letter case; unknown keys are ignored; an absent key or a
// null leaves the field at its zero value; integer fields take only JSON
// numbers written without fraction or exponent that fit in 64 bits; text
// fields take only JSON strings. Anything else fails the whole read.
//
// Writing rules: records are written with their keys in field order (build
// them as OJson); maps with keys in ascending byte order; "<", ">", "&",
// U+2028 and U+2029 inside strings as \u escapes; floating-point numbers in
// the shortest form that reads back the same (600, 0.5, 10000).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace orvane::jsonio {

using Json = nlohmann::json;           // what readers get
using OJson = nlohmann::ordered_json;  // what writers are given

enum class Layout {
    Compact,   // API answers: no white space at all
    Indented,  // files: two spaces per level, ": " after keys, no final line break
};

// Arrays and objects nest at most this deep. Every record is far flatter, and
// a deeper document is refused before it is built: a body of brackets alone
// would otherwise cost the reader some 70 bytes per byte.
inline constexpr size_t maxNesting = 512;

// Parses the first JSON value of `bytes` and looks at nothing after it
// (request bodies). Empty input (or only white space) fails with "EOF".
Result<Json> ParseFirst(std::string_view bytes);

// Parses `bytes` as exactly one JSON value; trailing non-space bytes fail
// (files).
Result<Json> ParseWhole(std::string_view bytes);

std::string Write(const OJson& value, Layout layout);

// Pieces of Write for writers that stream a large part of a document instead
// of building it first: `value` as Write would put it at nesting `depth`, a
// string with Write's escaping, and the line break (with indent) that Write
// puts before an item at `depth`.
void WriteTo(std::string& out, const OJson& value, Layout layout, int depth);
void WriteStringTo(std::string& out, std::string_view s);
void NewlineTo(std::string& out, Layout layout, int depth);

// Looks up a member of an object: exact key first, then letter case ignored.
// Returns nullptr when absent or null.
const Json* Member(const Json& object, std::string_view key);

// Field readers. `v` is what Member returned (nullptr leaves `out` as it is,
// which callers start at the zero value). `key` names the field in messages.
Status ReadInt(const Json* v, std::string_view key, int64_t& out);
Status ReadDouble(const Json* v, std::string_view key, double& out);
Status ReadBool(const Json* v, std::string_view key, bool& out);
Status ReadString(const Json* v, std::string_view key, std::string& out);
// A map from text to number; absent/null gives std::nullopt.
Status ReadNumberMap(const Json* v, std::string_view key,
                     std::optional<std::map<std::string, double>>& out);
// Fails unless `v` is an object ("what" names the record in the message).
// A null document counts as an empty object.
Status ExpectObject(const Json& v, std::string_view what);

}  // namespace orvane::jsonio
