#include "core/vision/match.h"

#include "core/vision/correlate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace orvane::vision {
namespace {

void Fill(Image& im, int x, int y, int w, int h, uint32_t bgr) {
    for (int j = std::max(0, y); j < std::min(im.Height, y + h); ++j)
        for (int i = std::max(0, x); i < std::min(im.Width, x + w); ++i) {
            uint8_t* p = im.row(j) + i * 4;
            p[0] = bgr & 0xFF, p[1] = (bgr >> 8) & 0xFF, p[2] = (bgr >> 16) & 0xFF, p[3] = 255;
        }
}

// Something like a desktop: flat panels, shaded bars and strokes of "text".
Image Desktop(unsigned seed, int w = 480, int h = 320) {
    std::mt19937 rng(seed);
    auto upTo = [&](int n) { return static_cast<int>(rng() % n); };
    Image im(w, h);
    Fill(im, 0, 0, w, h, 0x3A6EA5);
    for (int k = 0; k < 6; ++k) {
        const int x = upTo(w - 100), y = upTo(h - 80), ww = 80 + upTo(200), hh = 60 + upTo(120);
        Fill(im, x, y, ww, hh, 0xF0F0F0);
        for (int j = 0; j < 14; ++j) Fill(im, x, y + j, ww, 1, 0x2B579A + j * 0x020202);
        for (int s = 0; s < ww * hh / 40; ++s) {
            const bool across = upTo(2);
            Fill(im, x + upTo(ww), y + 16 + upTo(hh - 16), across ? 1 + upTo(6) : 1, across ? 1 : 1 + upTo(9),
                 upTo(3) ? 0x202020 : rng() & 0xFFFFFF);
        }
    }
    return im;
}

Image Cut(const Image& from, int x, int y, int w, int h) {
    const ImageView v = Crop(from.view(), x, y, w, h);
    Image out(v.Width, v.Height);
    for (int j = 0; j < v.Height; ++j) std::memcpy(out.row(j), v.row(j), static_cast<size_t>(v.Width) * 4);
    return out;
}

void Paste(Image& into, const Image& what, int x, int y) {
    for (int j = 0; j < what.Height; ++j)
        std::memcpy(into.row(y + j) + x * 4, what.row(j), static_cast<size_t>(what.Width) * 4);
}

// Every colour value moved by up to `amount` either way, as compression does.
Image Noisy(Image im, int amount, unsigned seed) {
    std::mt19937 rng(seed);
    for (size_t i = 0; i < im.Pixels.size(); ++i)
        if (i % 4 != 3)
            im.Pixels[i] = static_cast<uint8_t>(std::clamp(int(im.Pixels[i]) + int(rng() % (2 * amount + 1)) - amount, 0, 255));
    return im;
}

// Each pixel the mean of its 3x3 neighbourhood: edges smoothed as
// anti-aliased text is.
Image Blurred(const Image& im) {
    Image out = im;
    for (int y = 1; y + 1 < im.Height; ++y)
        for (int x = 1; x + 1 < im.Width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) sum += im.row(y + dy)[(x + dx) * 4 + c];
                out.row(y)[x * 4 + c] = static_cast<uint8_t>(sum / 9);
            }
    return out;
}

Image Brighter(Image im, int by) {
    for (size_t i = 0; i < im.Pixels.size(); ++i)
        if (i % 4 != 3) im.Pixels[i] = static_cast<uint8_t>(std::clamp(int(im.Pixels[i]) + by, 0, 255));
    return im;
}

struct Case {
    std::string name;
    Image frame, templ;
    Scales scales;
    int x, y;       // where the best place must be; -1: anywhere
    int minPercent, maxPercent;
    int scale = 100;
};

std::vector<Case> Cases() {
    const Image screen = Desktop(1);
    const Image other = Desktop(2);
    const Image piece = Cut(screen, 130, 90, 48, 40);
    std::vector<Case> out;
    out.push_back({"its own place", screen, piece, {}, 130, 90, 100, 100});
    {
        Image corner = other;
        Paste(corner, piece, 432, 280);
        out.push_back({"a corner of the frame", corner, piece, {}, 432, 280, 100, 100});
    }
    out.push_back({"absent", other, piece, {}, -1, -1, 0, 80});
    out.push_back({"compression noise", Noisy(screen, 12, 5), piece, {}, 130, 90, 90, 99});
    out.push_back({"anti-aliased edges", Blurred(screen), piece, {}, 130, 90, 80, 99});
    out.push_back({"a lighter theme", Brighter(screen, 25), piece, {}, 130, 90, 95, 100});
    out.push_back({"small template", screen, Cut(screen, 200, 150, 12, 12), {}, 200, 150, 100, 100});
    out.push_back({"template of 20 pixels", screen, Cut(screen, 210, 100, 20, 20), {}, 210, 100, 100, 100});
    {
        Image at125 = other;
        Paste(at125, Resize(piece.view(), 60, 50), 300, 200);
        out.push_back({"125 % with the range on", at125, piece, {80, 150}, 300, 200, 99, 100, 125});
        out.push_back({"125 % at its own size only", at125, piece, {}, -1, -1, 0, 89});
    }
    {
        Image twice = other;  // the later-read copy pasted first
        Paste(twice, piece, 400, 60);
        Paste(twice, piece, 40, 200);
        Paste(twice, piece, 200, 200);
        out.push_back({"a tie goes to the top-most", twice, piece, {}, 400, 60, 100, 100});
    }
    {
        Image row = other;
        Paste(row, piece, 300, 150);
        Paste(row, piece, 30, 150);
        out.push_back({"a tie on one row goes to the left-most", row, piece, {}, 30, 150, 100, 100});
    }
    {
        Image panel = other;
        Fill(panel, 250, 250, 40, 30, 0x33CC66);
        Image block(16, 12);
        Fill(block, 0, 0, 16, 12, 0x33CC66);
        out.push_back({"a one-colour template", panel, block, {}, 250, 250, 100, 100});
        Image off(16, 12);
        Fill(off, 0, 0, 16, 12, 0x3366CC);
        out.push_back({"a one-colour template of another colour", panel, off, {}, -1, -1, 0, 85});
    }
    return out;
}

TEST(Matcher, FindsThePlaceOrSaysHowCloseItCame) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        Matcher m(c.templ.view(), c.scales);
        const Found f = m.find(c.frame.view());
        if (c.x >= 0) {
            EXPECT_EQ(f.X, c.x);
            EXPECT_EQ(f.Y, c.y);
            EXPECT_EQ(f.ScalePercent, c.scale);
        }
        EXPECT_GE(ScorePercent(f.Score), c.minPercent);
        EXPECT_LE(ScorePercent(f.Score), c.maxPercent);
        EXPECT_GT(f.Width, 0);
    }
}

TEST(Matcher, EverySizeOfTheRangeIsFoundAtItsPlaceAndSize) {
    // Sizes between those the first look is made at, and at the range's ends.
    const Image piece = Cut(Desktop(1), 130, 90, 48, 40);
    Matcher m(piece.view(), {80, 150});
    for (int percent : {80, 84, 91, 97, 100, 104, 109, 118, 125, 133, 141, 150}) {
        SCOPED_TRACE(percent);
        Image frame = Desktop(10 + percent);
        const int w = (48 * percent + 50) / 100, h = (40 * percent + 50) / 100, x = 7 + percent * 2, y = 250 - percent;
        Paste(frame, Resize(piece.view(), w, h), x, y);
        const Found f = m.find(frame.view());
        EXPECT_EQ(std::vector<int>({f.X, f.Y, f.Width, f.Height}), std::vector<int>({x, y, w, h}));
        EXPECT_GE(ScorePercent(f.Score), 99);
    }
}

TEST(Matcher, TheBestPlaceIsTheOneWithTheHighestScoreAnywhere) {
    // Every place scored at full size: the search's answer must be the best of them.
    const Image frame = Noisy(Desktop(3, 160, 120), 6, 9);
    const Image templ = Cut(Desktop(3, 160, 120), 50, 40, 24, 20);
    Matcher m(templ.view());
    double best = -2;
    for (int y = 0; y + templ.Height <= frame.Height; ++y)
        for (int x = 0; x + templ.Width <= frame.Width; ++x) best = std::max(best, m.scoreAt(frame.view(), x, y));
    EXPECT_DOUBLE_EQ(m.find(frame.view()).Score, best);
}

// A matcher keeps working memory and the sizes it drew between searches
// (a wait searches many frames): each search finds what a fresh matcher
// finds, whatever came before it.
TEST(Matcher, ASearchFindsTheSameWhateverTheMatcherSearchedBefore) {
    const Image piece = Cut(Desktop(5), 100, 60, 48, 40);
    Matcher kept(piece.view(), {80, 150});
    for (int percent : {150, 80, 125, 100, 91, 141}) {
        SCOPED_TRACE(percent);
        Image frame = Desktop(20 + percent, 200 + percent, 160 + percent / 2);
        Paste(frame, Resize(piece.view(), (48 * percent + 50) / 100, (40 * percent + 50) / 100), 30 + percent / 3, 20);
        EXPECT_EQ(kept.find(frame.view()), Matcher(piece.view(), {80, 150}).find(frame.view()));
        EXPECT_EQ(kept.find(Cut(frame, 0, 0, 90, 70).view()), Matcher(piece.view(), {80, 150}).find(Cut(frame, 0, 0, 90, 70).view()));
    }
}

// The colour score's row sums, plain and eight lanes wide, over every
// width up to a few chunks (the wide loop leaves up to three pixels to the
// plain one), the brightest values (the largest sums) and a fourth byte
// that is not a channel.
TEST(ColourRow, SumsEachChannelExactlyInEveryBuild) {
    std::mt19937 rng(3);
    std::vector<uint8_t> t(4 * 2048), f(4 * 2048);
    for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 31, 64, 77, 2048}) {
        for (size_t i = 0; i < t.size(); ++i) t[i] = n == 2048 ? 255 : rng(), f[i] = n == 2048 ? 255 : rng();
        int64_t want[9] = {};
        for (int x = 0; x < n; ++x)
            for (int c = 0; c < 3; ++c) {
                want[c] += t[4 * x + c] * f[4 * x + c];
                want[3 + c] += f[4 * x + c];
                want[6 + c] += f[4 * x + c] * f[4 * x + c];
            }
        for (const ColourRowFn row : {ColourRowFn{&ColourRow}, WideColourRow()}) {
            if (!row) continue;
            int32_t got[9] = {};
            row(t.data(), f.data(), n, got);
            EXPECT_EQ(std::vector<int64_t>(got, got + 9), std::vector<int64_t>(want, want + 9)) << n;
        }
    }
}

TEST(Matcher, AFrameSmallerThanTheTemplateHasNoPlace) {
    const Image templ = Cut(Desktop(1), 0, 0, 40, 40);
    Matcher m(templ.view(), {80, 120});
    EXPECT_EQ(m.find(Cut(Desktop(1), 0, 0, 30, 50).view()), Found{});
    EXPECT_EQ(Matcher(ImageView{}).find(Desktop(1).view()), Found{});
}

TEST(ScorePercent, RoundsDownSoThatAShownPercentPassesItsThreshold) {
    EXPECT_EQ(ScorePercent(1.0), 100);
    EXPECT_EQ(ScorePercent(0.9), 90);
    EXPECT_EQ(ScorePercent(0.8999999), 89);
    EXPECT_EQ(ScorePercent(0.5), 50);
    EXPECT_EQ(ScorePercent(-0.3), 0);
}

TEST(ScaleSteps, CoverTheRangeAFewPercentApartWithItsOwnSizeExact) {
    EXPECT_EQ(ScaleSteps({100, 100}), std::vector<double>{1.0});
    for (Scales s : {Scales{80, 150}, Scales{50, 200}, Scales{100, 130}, Scales{60, 90}}) {
        const std::vector<double> steps = ScaleSteps(s);
        SCOPED_TRACE(std::to_string(s.Min) + "-" + std::to_string(s.Max));
        EXPECT_NEAR(steps.front(), s.Min / 100.0, 1e-9);
        EXPECT_NEAR(steps.back(), s.Max / 100.0, 1e-9);
        EXPECT_LE(steps.size(), size_t(MaxScaleSteps));
        for (size_t i = 1; i < steps.size(); ++i) EXPECT_LT(steps[i] / steps[i - 1], 1.07);
        EXPECT_EQ(std::count(steps.begin(), steps.end(), 1.0), s.Min <= 100 && s.Max >= 100 ? 1 : 0);
    }
}

TEST(Resize, KeepsAFlatColourAndTheSize) {
    Image flat(10, 6);
    Fill(flat, 0, 0, 10, 6, 0x123456);
    for (auto [w, h] : {std::pair{25, 15}, std::pair{3, 2}, std::pair{10, 6}}) {
        const Image r = Resize(flat.view(), w, h);
        ASSERT_EQ(r.Width, w);
        ASSERT_EQ(r.Height, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) EXPECT_EQ(r.row(y)[x * 4 + 2], 0x12);
    }
}

}  // namespace
}  // namespace orvane::vision
