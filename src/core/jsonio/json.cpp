/*
 * Reads and writes JSON on top of nlohmann::json, adding a depth limit, error values in place of
 * parser exceptions, and a fixed output format. Both parse functions scan the raw bytes for
 * nesting before the library builds a value. Callers then pair Member with a Read function, where
 * nullptr stands for absent or null and a wrong type comes back as an error naming the key.
 * Writing appends to one string, with WriteValue recursing through objects and arrays and carrying
 * the depth for indentation.
 */
#include "core/jsonio/json.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <streambuf>

#include "core/text/format.h"

namespace orvane::jsonio {
namespace {

// Lets the parser read straight from the caller's bytes.
class ViewBuf : public std::streambuf {
public:
    // The buffer reads the caller's bytes in place, so they must outlive it. The cast is there
    // because setg takes char*; no put area is set.
    explicit ViewBuf(std::string_view s) {
        char* p = const_cast<char*>(s.data());
        setg(p, p, p + s.size());
    }
};

bool OnlyWhiteSpace(std::string_view s) {
    return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Whether the first value of `bytes` nests arrays and objects at most `limit`
// deep. Brackets inside strings do not count; a value that is no array or
// object nests nothing.
bool NestingWithin(std::string_view bytes, size_t limit) {
    auto start = bytes.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || (bytes[start] != '[' && bytes[start] != '{')) return true;
    size_t depth = 0;
    bool inString = false, escaped = false;
    // Going byte by byte is enough for UTF-8, since quotes, backslashes and brackets do not occur
    // inside multi-byte characters.
    for (char c : bytes.substr(start)) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 2, "[[[" fails at the third bracket.
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            // The scan starts on an opening bracket and returns at zero, so depth is at least 1
            // here and cannot wrap. Bracket kinds are not matched; that is left to the parser.
            if (--depth == 0) return true;  // the first value ends here
        }
    }
    // Input that ends before its brackets close gets here and is left for the parser to report.
    return true;
}

Error NestingError() { return Error("json: nested deeper than " + std::to_string(maxNesting) + " levels"); }

// The parser's messages start with an internal id ("[json.exception...] ");
// the rest is what the user is shown.
Error ParseError(const std::exception& e) {
    std::string_view what = e.what();
    if (!what.empty() && what.front() == '[') {
        size_t close = what.find("] ");
        // Just the part through the first "] " is cut; a message without that mark is shown whole.
        if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    return Error("json: " + std::string(what));
}

std::string Quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

Error TypeError(std::string_view key, std::string_view expected, const Json& got) {
    return Error("json: " + Quoted(key) + " must be " + std::string(expected) + ", not " +
                 got.type_name());
}

void AppendUEscape(std::string& out, unsigned code) {
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(code >> shift) & 0xF];
}

// Returns false, with nothing appended, when the character needs no escape; the caller then copies
// its original bytes.
bool AppendEscape(std::string& out, char32_t c) {
    switch (c) {
        case '"': out += "\\\""; return true;
        case '\\': out += "\\\\"; return true;
        case '\b': out += "\\b"; return true;
        case '\f': out += "\\f"; return true;
        case '\n': out += "\\n"; return true;
        case '\r': out += "\\r"; return true;
        case '\t': out += "\\t"; return true;
        // Safe to embed in HTML and in JavaScript source.
        case '<': case '>': case '&': case 0x2028: case 0x2029:
            AppendUEscape(out, c);
            return true;
        default:
            if (c < 0x20) {
                AppendUEscape(out, c);
                return true;
            }
            return false;
    }
}

void WriteString(std::string& out, std::string_view s) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        size_t start = i;
        bool valid = false;
        // DecodeUtf8 moves `i` forward, which is why the loop has no step of its own; `start` to
        // `i` are the bytes of one character.
        char32_t c = text::DecodeUtf8(s, i, valid);
        if (!valid) {
            // Bytes that do not decode become the replacement character instead of failing the
            // write.
            out += "\\ufffd";
        } else if (!AppendEscape(out, c)) {
            out.append(s.substr(start, i - start));
        }
    }
    out += '"';
}

// Plain decimal for everyday magnitudes, exponent form only for the very
// large and very small, each the shortest text that reads back the same.
void WriteDouble(std::string& out, double d) {
    // JSON has no spelling for NaN or infinity.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    double a = std::fabs(d);
    // Zero is below 1e-6 too, so it is excluded by name and stays "0". The value 1e-6 itself is
    // still written as a decimal, while 1e21 already gets an exponent.
    bool sci = a != 0 && (a < 1e-6 || a >= 1e21);
    // The split above keeps the fixed form to at most 21 digits before the point, so 64 bytes are
    // enough.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d,
                           sci ? std::chars_format::scientific : std::chars_format::fixed);
    std::string s(buf, r.ptr);
    size_t e = s.find('e');
    // to_chars writes at least two exponent digits, and this drops a leading zero: "1e-07" has its
    // 'e' at 1 and size 5, so it becomes "1e-7". "1e+21" stays.
    if (e != std::string::npos && s.size() == e + 4 && s[e + 2] == '0') s.erase(e + 2, 1);
    out += s;
}

void Newline(std::string& out, Layout layout, int depth) {
    if (layout != Layout::Indented) return;
    out += '\n';
    out.append(static_cast<size_t>(depth) * 2, ' ');
}

// Declared early because objects and arrays call back into it for their items.
void WriteValue(std::string& out, const OJson& v, Layout layout, int depth);

void WriteObject(std::string& out, const OJson& v, Layout layout, int depth) {
    // An empty object stays on one line, even in the indented layout.
    if (v.empty()) {
        out += "{}";
        return;
    }
    out += '{';
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        // Items sit one level deeper than the closing brace, which returns to `depth`; in the
        // compact layout both calls add nothing.
        Newline(out, layout, depth + 1);
        WriteString(out, it.key());
        out += layout == Layout::Indented ? ": " : ":";
        WriteValue(out, it.value(), layout, depth + 1);
    }
    Newline(out, layout, depth);
    out += '}';
}

void WriteArray(std::string& out, const OJson& v, Layout layout, int depth) {
    if (v.empty()) {
        out += "[]";
        return;
    }
    out += '[';
    bool first = true;
    for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        Newline(out, layout, depth + 1);
        WriteValue(out, item, layout, depth + 1);
    }
    Newline(out, layout, depth);
    out += ']';
}

void WriteValue(std::string& out, const OJson& v, Layout layout, int depth) {
    using T = OJson::value_t;
    switch (v.type()) {
        case T::object: WriteObject(out, v, layout, depth); break;
        case T::array: WriteArray(out, v, layout, depth); break;
        case T::string: WriteString(out, v.get_ref<const std::string&>()); break;
        case T::boolean: out += v.get<bool>() ? "true" : "false"; break;
        case T::number_integer: out += std::to_string(v.get<int64_t>()); break;
        // Kept apart from the signed case, since values above the int64_t maximum would not
        // survive a conversion.
        case T::number_unsigned: out += std::to_string(v.get<uint64_t>()); break;
        case T::number_float: WriteDouble(out, v.get<double>()); break;
        // Covers null and the library's kinds that have no JSON text, such as binary.
        default: out += "null"; break;
    }
}

}  // namespace

Result<Json> ParseFirst(std::string_view bytes) {
    // Tested first, so that empty input gives this fixed text instead of the parser's own message.
    if (OnlyWhiteSpace(bytes)) return Error("EOF");
    if (!NestingWithin(bytes, maxNesting)) return NestingError();
    ViewBuf buf(bytes);
    std::istream in(&buf);
    Json value;
    try {
        // The stream form of the parser stops after the first value.
        in >> value;
    } catch (const Json::exception& e) {
        return ParseError(e);
    }
    return value;
}

Result<Json> ParseWhole(std::string_view bytes) {
    // The scan ends with the first value; anything after it makes Json::parse fail.
    if (!NestingWithin(bytes, maxNesting)) return NestingError();
    try {
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::exception& e) {
        return ParseError(e);
    }
}

std::string Write(const OJson& value, Layout layout) {
    std::string out;
    WriteValue(out, value, layout, 0);
    return out;
}

// `depth` indents only the lines inside the value and its closing bracket. Nothing goes before the
// value itself, so a caller that wants it on a new line calls NewlineTo first.
void WriteTo(std::string& out, const OJson& value, Layout layout, int depth) {
    WriteValue(out, value, layout, depth);
}

void WriteStringTo(std::string& out, std::string_view s) { WriteString(out, s); }

void NewlineTo(std::string& out, Layout layout, int depth) { Newline(out, layout, depth); }

// The result points into `object`, so it is usable only while that stays alive and unchanged.
const Json* Member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const Json* found = nullptr;
    auto exact = object.find(key);
    if (exact != object.end()) {
        found = &*exact;
    } else {
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Json keeps its keys sorted, so when several spellings match, the first in byte order
            // wins: "SPEED" before "Speed".
            if (text::EqualFold(it.key(), key)) {
                found = &it.value();
                break;
            }
        }
    }
    // An exact key that is null still hides other spellings: looking up "speed" in
    // {"Speed":2,"speed":null} gives nullptr.
    return found && !found->is_null() ? found : nullptr;
}

Status ReadInt(const Json* v, std::string_view key, int64_t& out) {
    if (!v) return std::nullopt;
    // The library counts unsigned numbers as integers too, so they are ruled out here and
    // range-checked below. The parser stores 5 as unsigned and -5 as signed.
    if (v->is_number_integer() && !v->is_number_unsigned()) {
        out = v->get<int64_t>();
        return std::nullopt;
    }
    if (v->is_number_unsigned()) {
        uint64_t u = v->get<uint64_t>();
        // 9223372036854775807 still fits; one more falls through to the error for numbers.
        if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            out = static_cast<int64_t>(u);
            return std::nullopt;
        }
    }
    if (v->is_number()) {
        // Fractions, exponents and integers beyond 64 bits all arrive as floats.
        return Error("json: " + Quoted(key) +
                     " must be an integer without fraction or exponent that fits in 64 bits");
    }
    return TypeError(key, "an integer", *v);
}

Status ReadDouble(const Json* v, std::string_view key, double& out) {
    if (!v) return std::nullopt;
    // Integers are accepted as well, so 2 reads as 2.0.
    if (!v->is_number()) return TypeError(key, "a number", *v);
    double d = v->get<double>();
    if (!std::isfinite(d)) return Error("json: " + Quoted(key) + " is out of range");
    out = d;
    return std::nullopt;
}

Status ReadBool(const Json* v, std::string_view key, bool& out) {
    if (!v) return std::nullopt;
    if (!v->is_boolean()) return TypeError(key, "true or false", *v);
    out = v->get<bool>();
    return std::nullopt;
}

Status ReadString(const Json* v, std::string_view key, std::string& out) {
    if (!v) return std::nullopt;
    if (!v->is_string()) return TypeError(key, "a string", *v);
    out = v->get<std::string>();
    return std::nullopt;
}

Status ReadNumberMap(const Json* v, std::string_view key,
                     std::optional<std::map<std::string, double>>& out) {
    if (!v) {
        // Unlike the other readers, this one clears `out` when the member is absent, which keeps
        // "no map" distinct from an empty map.
        out.reset();
        return std::nullopt;
    }
    if (!v->is_object()) return TypeError(key, "an object", *v);
    // Filled separately and moved at the end, so an error halfway leaves `out` unchanged.
    std::map<std::string, double> map;
    for (auto it = v->begin(); it != v->end(); ++it) {
        // A null entry keeps this 0 and stays in the map: {"a":null} gives a = 0.
        double d = 0;
        // Errors name the full path, so entry "a" of map "m" is reported as "m.a".
        std::string entry = std::string(key) + "." + it.key();
        if (!it.value().is_null())
            if (auto err = ReadDouble(&it.value(), entry, d)) return err;
        map[it.key()] = d;
    }
    out = std::move(map);
    return std::nullopt;
}

Status ExpectObject(const Json& v, std::string_view what) {
    // Null can pass because Member returns nullptr for anything that is not an object, so later
    // lookups act as on {}.
    if (v.is_object() || v.is_null()) return std::nullopt;
    return Error("json: " + std::string(what) + " must be an object, not " + v.type_name());
}

}  // namespace orvane::jsonio
