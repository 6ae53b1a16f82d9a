#pragma once
// The page files, carried inside the executable. The build turns the files of
// web/ into a generated source that defines embeddedPages(); a file missing at
// build time is simply not there.
#include <optional>
#include <span>
#include <string_view>

namespace orvane::api {

struct PageFile {
    std::string_view name;  // "index.html", "main.js", ...
    std::string_view bytes;
};

std::span<const PageFile> embeddedPages();

std::string_view contentTypeFor(std::string_view name);

// A byte range of a page file, as the Range header asks for it.
struct ByteRange {
    size_t start = 0;
    size_t length = 0;
};

// What a Range header asks of a file of `size` bytes. With neither a range
// nor a flag the whole file is served: no header, several ranges (allowed to
// be ignored, and no browser asks for them), or ranges that add up to more
// than the file.
struct RangeAnswer {
    std::optional<ByteRange> range;
    bool unsatisfiable = false;  // no range overlaps the file
    bool invalid = false;        // the header does not parse
};
RangeAnswer parseRange(std::string_view header, size_t size);

}  // namespace orvane::api
