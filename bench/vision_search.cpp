// The picture search alone: a template in a 1920x1080 frame of screen-like
// content (windows, title bars, buttons, lines of glyphs, icons), found at
// its own size, shown at 125 % with the scale range 80-150 % on, and absent.
// Prints p50/p99/min of Matcher::find on this thread, the place and score
// found, and the time of one plain read of the frame (the memory floor).
// With a folder argument it also writes each case's frame and template as
// .npy files for bench/vision.py, which times OpenCV on the same bytes.
// Last, a sweep over the sizes 80-150 % says how often the range finds the
// place and size exactly.
//   orvane_vision_bench [rounds] [folder]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/vision/match.h"

using namespace orvane::vision;

namespace {

struct Rng {
    uint64_t s;
    uint32_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
    }
    int upTo(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

void fill(Image& im, int x, int y, int w, int h, uint32_t bgr) {
    for (int j = std::max(0, y); j < std::min(im.Height, y + h); ++j)
        for (int i = std::max(0, x); i < std::min(im.Width, x + w); ++i) {
            uint8_t* p = im.row(j) + i * 4;
            p[0] = bgr & 0xFF, p[1] = (bgr >> 8) & 0xFF, p[2] = (bgr >> 16) & 0xFF, p[3] = 255;
        }
}

uint32_t shade(uint32_t bgr, int by) {
    auto ch = [&](int s) { return static_cast<uint32_t>(std::clamp(int((bgr >> s) & 0xFF) + by, 0, 255)) << s; };
    return ch(0) | ch(8) | ch(16);
}

void glyphs(Image& im, Rng& r, int x, int y, int w, uint32_t ink) {
    for (int cx = x; cx + 7 < x + w; cx += 7) {
        if (r.upTo(6) == 0) continue;  // a space
        for (int k = 0; k < 5; ++k) {
            const bool across = r.upTo(2);
            const int gx = cx + r.upTo(4), gy = y + r.upTo(7);
            fill(im, gx, gy, across ? 1 + r.upTo(5) : 1, across ? 1 : 1 + r.upTo(8), ink);
        }
    }
}

void icon(Image& im, Rng& r, int x, int y) {
    const uint32_t a = r.next() & 0xFFFFFF, b = r.next() & 0xFFFFFF;
    for (int j = 0; j < 24; ++j)
        for (int i = 0; i < 24; ++i) {
            const int dx = i - 12, dy = j - 12;
            if (dx * dx + dy * dy < 110) fill(im, x + i, y + j, 1, 1, (dx + dy) % 7 == 0 ? b : shade(a, j * 3));
        }
}

Image screen(uint64_t seed) {
    Rng r{seed};
    Image im(1920, 1080);
    fill(im, 0, 0, 1920, 1080, 0x3A6EA5);
    for (int w = 0; w < 7; ++w) {
        const int x = r.upTo(1400), y = r.upTo(700), ww = 300 + r.upTo(600), wh = 200 + r.upTo(400);
        fill(im, x, y, ww, wh, 0xF0F0F0);
        for (int j = 0; j < 30; ++j) fill(im, x, y + j, ww, 1, shade(0x2B579A, j * 2));
        glyphs(im, r, x + 8, y + 10, ww / 3, 0xFFFFFF);
        for (int b = 0; b < ww / 40 - 1; ++b) icon(im, r, x + 8 + b * 36, y + 38);
        for (int line = y + 70; line + 12 < y + wh - 40; line += 16) glyphs(im, r, x + 10, line, ww - 20, 0x202020);
        for (int b = 0; b < 3; ++b) {
            const int bx = x + ww - 90 * (b + 1), by = y + wh - 34;
            for (int j = 0; j < 24; ++j) fill(im, bx, by + j, 80, 1, shade(0xE1E1E1, -j));
            glyphs(im, r, bx + 12, by + 8, 56, 0x000000);
        }
    }
    return im;
}

Image copyOf(ImageView v) {
    Image out(v.Width, v.Height);
    for (int y = 0; y < v.Height; ++y) std::memcpy(out.row(y), v.row(y), static_cast<size_t>(v.Width) * 4);
    return out;
}

void paste(Image& into, const Image& what, int x, int y) {
    for (int j = 0; j < what.Height; ++j)
        std::memcpy(into.row(y + j) + x * 4, what.Pixels.data() + static_cast<size_t>(j) * what.Width * 4,
                    static_cast<size_t>(what.Width) * 4);
}

void writeNpy(const std::string& path, const Image& im) {
    std::string header = "{'descr': '|u1', 'fortran_order': False, 'shape': (" + std::to_string(im.Height) + ", " +
                         std::to_string(im.Width) + ", 4), }";
    while ((10 + header.size() + 1) % 64) header += ' ';
    header += '\n';
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    const uint16_t len = static_cast<uint16_t>(header.size());
    std::fwrite("\x93NUMPY\x01\x00", 1, 8, f);
    std::fwrite(&len, 2, 1, f);
    std::fwrite(header.data(), 1, header.size(), f);
    std::fwrite(im.Pixels.data(), 1, im.Pixels.size(), f);
    std::fclose(f);
}

double ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Case {
    std::string name;
    Image frame, templ;
    Scales scales;
    int wantX, wantY;  // -1: absent
};

void run(const Case& c, int rounds) {
    Matcher m(c.templ.view(), c.scales);
    std::vector<double> t;
    Found f;
    for (int i = 0; i < rounds; ++i) {
        const auto a = std::chrono::steady_clock::now();
        f = m.find(c.frame.view());
        t.push_back(ms(std::chrono::steady_clock::now() - a));
    }
    std::sort(t.begin(), t.end());
    std::printf("%-9s orvane find: p50 %.2f ms, p99 %.2f ms, min %.2f ms over %d; found (%d, %d) %dx%d at %d %%, "
                "score %.4f (%d %%)%s\n",
                c.name.c_str(), t[t.size() / 2], t[std::min(t.size() - 1, t.size() * 99 / 100)], t[0], rounds, f.X,
                f.Y, f.Width, f.Height, f.ScalePercent, f.Score, ScorePercent(f.Score),
                c.wantX < 0 ? "" : (f.X == c.wantX && f.Y == c.wantY ? " = where it was put" : " WRONG PLACE"));
}

// One pass over the frame's bytes: what no search can go below.
void floorRead(const Image& frame, int rounds) {
    std::vector<double> t;
    uint64_t total = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto a = std::chrono::steady_clock::now();
        const uint64_t* p = reinterpret_cast<const uint64_t*>(frame.Pixels.data());
        uint64_t s = 0;
        for (size_t k = 0; k < frame.Pixels.size() / 8; ++k) s += p[k];
        total += s;
        t.push_back(ms(std::chrono::steady_clock::now() - a));
    }
    std::sort(t.begin(), t.end());
    std::printf("floor     one read of the 1920x1080 frame (%.1f MB): p50 %.2f ms (checksum %llu)\n",
                frame.Pixels.size() / 1e6, t[t.size() / 2], static_cast<unsigned long long>(total & 0xFF));
}

// The template shown at every whole percent from 80 to 150, each at a place
// of its own in a fresh frame, searched with the range 80-150 % on: how many
// were found at the place and size they were put, and the lowest score.
void sweep(const Image& t) {
    int exact = 0, total = 0;
    double lowest = 1;
    for (int pct = 80; pct <= 150; ++pct) {
        Image frame = screen(100 + pct);
        const int w = static_cast<int>(t.Width * pct / 100.0 + 0.5), h = static_cast<int>(t.Height * pct / 100.0 + 0.5);
        const int x = 37 + pct * 11, y = 41 + pct * 5;
        paste(frame, Resize(t.view(), w, h), x, y);
        Matcher m(t.view(), {80, 150});
        const Found f = m.find(frame.view());
        ++total;
        if (f.X == x && f.Y == y && f.Width == w) ++exact;
        else std::printf("sweep     %d %%: found (%d, %d) %dx%d score %.3f, put at (%d, %d) %dx%d\n", pct, f.X, f.Y,
                         f.Width, f.Height, f.Score, x, y, w, h);
        lowest = std::min(lowest, f.Score);
    }
    std::printf("sweep     80-150 %% in steps of 1 %%: %d of %d found at the place and size put, lowest score %.4f\n",
                exact, total, lowest);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const std::string folder = argc > 2 ? argv[2] : "";
    std::vector<Case> cases;
    Image a = screen(1);
    // A piece of a window: part of its title, an icon, text.
    Image t = copyOf(Crop(a.view(), 0, 0, 1, 1));
    int tx = 0, ty = 0;
    {
        Rng r{7};
        for (;;) {  // a 64x64 place with detail in it
            tx = r.upTo(1920 - 64), ty = r.upTo(1080 - 64);
            Matcher probe(Crop(a.view(), tx, ty, 64, 64));
            Image piece = copyOf(Crop(a.view(), tx, ty, 64, 64));
            int edges = 0;
            for (int y = 0; y < 64; ++y)
                for (int x = 1; x < 64; ++x) edges += piece.row(y)[x * 4] != piece.row(y)[x * 4 - 4];
            if (edges > 600) {
                t = std::move(piece);
                break;
            }
        }
    }
    cases.push_back({"same", a, t, {100, 100}, tx, ty});
    Image b = screen(2);
    const Image big = Resize(t.view(), 80, 80);
    paste(b, big, 1111, 333);
    cases.push_back({"125%", b, t, {80, 150}, 1111, 333});
    cases.push_back({"absent", screen(3), t, {100, 100}, -1, -1});
    cases.push_back({"absent80-150", screen(3), t, {80, 150}, -1, -1});
    for (const Case& c : cases) run(c, rounds);
    floorRead(a, rounds);
    sweep(t);
    if (!folder.empty()) {
        writeNpy(folder + "/template.npy", t);
        writeNpy(folder + "/template125.npy", big);
        writeNpy(folder + "/same.npy", cases[0].frame);
        writeNpy(folder + "/125.npy", cases[1].frame);
        writeNpy(folder + "/absent.npy", cases[2].frame);
    }
    return 0;
}
