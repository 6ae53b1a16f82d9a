/*
 * Accepts or refuses a request to the agent from its method and headers alone. MutationGuard runs
 * its checks in turn and stops at the first that fails; an absent header is read as an empty
 * string, except Content-Type, which must be present. That header goes through ParseMediaType,
 * which moves one reader over the text and lets ReadParams continue from where the type ended.
 * Nothing is kept between calls: the caller supplies the token and the port each time.
 */
#include "core/secureapi/guard.h"

#include <string>

#include "core/text/format.h"

namespace orvane::secureapi {
namespace {

// The characters of an HTTP token. Space, the double quote, ";", "/" and "=" are not among them,
// so Token stops by itself at each separator of a media type.
bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Changes ASCII letters only, whatever the locale; bytes from 0x80 up stay as they are.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Reads media-type text left to right; every method consumes on success only.
class MediaTypeReader {
public:
    explicit MediaTypeReader(std::string_view s) : s_(s) {}

    bool AtEnd() const { return i_ == s_.size(); }

    void SkipOws() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    }

    bool Take(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }

    // Takes the longest run of token characters. An empty run returns false and leaves the
    // position alone, but out is cleared.
    bool Token(std::string& out) {
        size_t start = i_;
        while (i_ < s_.size() && IsTokenChar(s_[i_])) ++i_;
        out.assign(s_.substr(start, i_ - start));
        return i_ > start;
    }

    // quoted-string: DQUOTE *( qdtext / quoted-pair ) DQUOTE
    bool QuotedString(std::string& out) {
        // k runs ahead while i_ stays at the opening quote, so a string that never closes or holds
        // a forbidden byte consumes nothing.
        size_t k = i_;
        if (k >= s_.size() || s_[k] != '"') return false;
        out.clear();
        for (++k; k < s_.size(); ++k) {
            unsigned char c = static_cast<unsigned char>(s_[k]);
            if (c == '"') {
                i_ = k + 1;
                return true;
            }
            // The backslash is dropped and the character after it kept, so "a\"b" yields a"b. Text
            // that ends right after the backslash fails.
            if (c == '\\') {
                if (++k >= s_.size() || !QuotedPairChar(s_[k])) return false;
                out += s_[k];
            } else if (QdText(c)) {
                out += static_cast<char>(c);
            } else {
                return false;
            }
        }
        return false;
    }

private:
    static bool QdText(unsigned char c) {
        return c == '\t' || c == ' ' || c == 0x21 || (c >= 0x23 && c <= 0x5B) ||
               (c >= 0x5D && c <= 0x7E) || c >= 0x80;
    }
    static bool QuotedPairChar(char ch) {
        unsigned char c = static_cast<unsigned char>(ch);
        return c == '\t' || c == ' ' || (c >= 0x21 && c <= 0x7E) || c >= 0x80;
    }

    std::string_view s_;
    size_t i_ = 0;
};

Error BadMediaType() { return Error("mime: invalid media type"); }

// parameters = *( OWS ";" OWS [ name "=" ( token / quoted-string ) ] )
Status ReadParams(MediaTypeReader& r, std::map<std::string, std::string>& params) {
    for (;;) {
        r.SkipOws();
        if (r.AtEnd()) return std::nullopt;
        if (!r.Take(';')) return BadMediaType();
        r.SkipOws();
        std::string name, value;
        if (!r.Token(name)) continue;  // empty parameter, as after a trailing ";"
        if (!r.Take('=')) return BadMediaType();
        // A token cannot begin with a quote, so after a failed quoted string Token fails too and
        // the malformed value is refused.
        if (!r.QuotedString(value) && !r.Token(value)) return BadMediaType();
        // Names are compared in lower case: "a=1; A=2" is a duplicate.
        if (!params.emplace(Lower(name), value).second)
            return Error("mime: duplicate parameter " + name);
    }
}

bool AllowedOrigin(std::string_view origin, std::string_view port) {
    if (origin.empty()) return true;
    return origin == "http://127.0.0.1:" + std::string(port) ||
           text::EqualFold(origin, "http://localhost:" + std::string(port));
}

bool IsJsonContentType(const std::optional<std::string>& value) {
    if (!value) return false;
    auto media = ParseMediaType(*value);
    // Parameters do not affect the answer but must still parse: "application/json; charset" has no
    // "=" and is refused.
    return media && media->type == "application/json";
}

}  // namespace

bool AllowedHost(std::string_view host, std::string_view port) {
    return host == "127.0.0.1:" + std::string(port) ||
           text::EqualFold(host, "localhost:" + std::string(port));
}

bool MutationGuard(std::string_view method, const HeaderLookup& header, std::string_view token,
                   std::string_view port) {
    if (method != "POST") return false;
    if (!AllowedHost(header("Host").value_or(""), port)) return false;
    // An absent X-Macro-Token is read as "", which would equal an empty token, so an empty token
    // has to be refused before the comparison.
    if (token.empty()) return false;
    if (!ConstantTimeEqual(header("X-Macro-Token").value_or(""), token)) return false;
    if (!IsJsonContentType(header("Content-Type"))) return false;
    if (!AllowedOrigin(header("Origin").value_or(""), port)) return false;
    std::string site = header("Sec-Fetch-Site").value_or("");
    return site.empty() || site == "same-origin";
}

Result<MediaType> ParseMediaType(std::string_view value) {
    MediaTypeReader r(value);
    MediaType media;
    std::string type, subtype;
    r.SkipOws();
    if (!r.Token(type) || !r.Take('/') || !r.Token(subtype)) return BadMediaType();
    media.type = Lower(type + "/" + subtype);
    if (auto err = ReadParams(r, media.params)) return *err;
    return media;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
    // Only the length may leak; the bytes are all looked at whatever differs.
    if (a.size() != b.size()) return false;
    // volatile keeps the compiler from ending the loop early once a difference is known.
    volatile unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff = diff | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
    return diff == 0;
}

}  // namespace orvane::secureapi
