#include "core/vision/match.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace orvane::vision {
namespace {

typedef float Lanes __attribute__((vector_size(16)));

Lanes load(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr int CoarseSide = 12;     // template pixels wanted at the level of the first look
constexpr int MaxLevel = 3;
constexpr size_t FirstKept = 48;   // places followed up from the first look
constexpr size_t SecondKept = 16;  // of those, followed down the levels
constexpr size_t FinalKept = 8;    // of those, scored in colour at full size
constexpr double ScaleRatio = 1.03;
constexpr int LookEvery = 3;       // the first look is made at every third size
// Below this spread (summed variance of the channels per pixel) a template
// counts as one colour.
constexpr double FlatSpread = 3.0;
// A one-colour template scores 1 - RMS difference / FlatScale: compression
// noise (a difference of 5-8) stays above 90 %, a visibly other shade of
// the same colour (15 or more) falls below it.
constexpr double FlatScale = 128.0;

// Higher score first; among equal scores the top-most, then the left-most,
// then the size nearest the template's own.
bool ahead(double scoreA, int ya, int xa, int percentA, double scoreB, int yb, int xb, int percentB) {
    if (scoreA != scoreB) return scoreA > scoreB;
    if (ya != yb) return ya < yb;
    if (xa != xb) return xa < xb;
    const int da = std::abs(percentA - 100), db = std::abs(percentB - 100);
    return da != db ? da < db : percentA < percentB;
}

void colourSums(ImageView v, int64_t sums[3], int64_t squares[3]) {
    for (int c = 0; c < 3; ++c) sums[c] = squares[c] = 0;
    for (int y = 0; y < v.Height; ++y) {
        const uint8_t* p = v.row(y);
        for (int x = 0; x < v.Width; ++x, p += BytesPerPixel)
            for (int c = 0; c < 3; ++c) {
                sums[c] += p[c];
                squares[c] += p[c] * p[c];
            }
    }
}

double spreadOf(const int64_t sums[3], const int64_t squares[3], int64_t n) {
    double spread = 0;
    for (int c = 0; c < 3; ++c) spread += static_cast<double>(n * squares[c] - sums[c] * sums[c]);
    return spread;
}

// One score from the sums over a place of a grey level: the correlation,
// or for a one-colour template the closeness of the values.
double greyFrom(double cross, double sum, double squares, const GreyStats& t, bool flat) {
    const double mean = t.Mean, energy = t.Energy, n = t.N;
    if (flat) {
        const double ssd = squares - 2 * (cross + mean * sum) + energy + n * mean * mean;
        return 1 - std::sqrt(std::max(0.0, ssd) / n) / FlatScale;
    }
    const double spread = squares - sum * sum / n;
    if (spread <= 1e-3 * n || energy <= 0) return 0;
    return std::clamp(cross / std::sqrt(energy * spread), -1.0, 1.0);
}

// The score greyFrom gives these sums (of a template with shape) is surely
// below `bar` once made a float: told without the square root, with room
// for the rounding, so that a place it cannot tell about is scored.
bool clearlyBelow(double cross, double sum, double squares, const GreyStats& t, double bar) {
    if (bar <= 0) return false;
    const double spread = squares - sum * sum / t.N;
    if (spread <= 1e-3 * t.N || t.Energy <= 0) return true;  // scores 0
    const double within = bar * (1 - 1e-6);
    return cross <= 0 || cross * cross < within * within * t.Energy * spread;
}

Image copyOf(ImageView v) {
    Image out(v.Width, v.Height);
    for (int y = 0; y < v.Height; ++y) std::copy_n(v.row(y), static_cast<size_t>(v.Width) * BytesPerPixel, out.row(y));
    return out;
}

int coarseLevel(int w, int h) {
    int level = 0;
    while (level < MaxLevel && (std::min(w, h) >> (level + 1)) >= CoarseSide) ++level;
    // A small template still looks first at half size when it keeps some shape there.
    if (level == 0 && std::min(w, h) >= 16) level = 1;
    return level;
}

}  // namespace

int ScorePercent(double score) {
    return std::clamp(static_cast<int>(std::floor(score * 100 + 1e-9)), 0, 100);
}

std::vector<double> ScaleSteps(Scales s) {
    const double lo = std::max(1, std::min(s.Min, s.Max)) / 100.0, hi = std::max(s.Min, s.Max) / 100.0;
    // Sizes spread evenly (by ratio) from the template's own size outward,
    // or across the whole range when it does not hold 100 %.
    const double ratio = std::max(ScaleRatio, std::pow(hi / lo, 1.0 / (MaxScaleSteps - 3)));
    const auto span = [&](double from, double to) {  // from, excluded, to `to`, included
        const int n = static_cast<int>(std::ceil(std::abs(std::log(to / from)) / std::log(ratio) - 1e-9));
        std::vector<double> out;
        for (int i = 1; i <= n; ++i) out.push_back(from * std::pow(to / from, double(i) / n));
        return out;
    };
    const double anchor = lo <= 1.0 && hi >= 1.0 ? 1.0 : lo;
    std::vector<double> out = span(anchor, lo);
    std::reverse(out.begin(), out.end());
    out.push_back(anchor);
    for (double v : span(anchor, hi)) out.push_back(v);
    return out;
}

Matcher::Matcher(ImageView templ, Scales scales) {
    if (templ.empty()) return;
    int64_t sums[3], squares[3];
    colourSums(templ, sums, squares);
    const double n = static_cast<double>(templ.Width) * templ.Height;
    flat_ = spreadOf(sums, squares, static_cast<int64_t>(n)) / (n * n) < FlatSpread;
    const std::vector<double> steps = ScaleSteps(scales);
    for (double scale : steps) sizes_.push_back(prepare(templ, scale));
    if (sizes_.size() > 1) original_ = copyOf(templ);
    // Each size a first look is made at stands for its neighbours too.
    const int count = static_cast<int>(sizes_.size());
    const int reach = LookEvery / 2;
    int last = -LookEvery;
    for (int i = std::min(reach, count - 1); i < count; i += LookEvery) sizes_[last = i].Looked = true;
    if (count - 1 - last > reach) sizes_[count - 1].Looked = true;
}

Matcher::Size Matcher::prepareColour(ImageView templ, int w, int h) const {
    Size s;
    s.Percent = static_cast<int>(std::lround(100.0 * w / templ.Width));
    s.Colour = w == templ.Width && h == templ.Height ? copyOf(templ) : Resize(templ, w, h);
    colourSums(s.Colour.view(), s.Sums, s.Squares);
    s.Spread = spreadOf(s.Sums, s.Squares, static_cast<int64_t>(w) * h);
    return s;
}

Matcher::Size Matcher::prepare(ImageView templ, double scale) const {
    Size s = prepareColour(templ, std::max(1, static_cast<int>(std::lround(templ.Width * scale))),
                           std::max(1, static_cast<int>(std::lround(templ.Height * scale))));
    s.Percent = static_cast<int>(std::lround(scale * 100));
    const int w = s.Colour.Width, h = s.Colour.Height;
    s.Coarse = coarseLevel(w, h);
    s.Levels.resize(s.Coarse + 1);
    Plane grey;
    if (s.Coarse == 0) Grey(s.Colour.view(), grey); else GreyHalf(s.Colour.view(), grey);
    for (int level = s.Coarse == 0 ? 0 : 1; level <= s.Coarse; ++level) {
        if (level > 1) {
            Plane smaller;
            Half(grey, smaller);
            grey = std::move(smaller);
        }
        GreyLevel& g = s.Levels[level];
        g.Centred = grey;
        g.Stats = Centre(g.Centred);
    }
    Plane smooth;
    Smooth(s.Levels[s.Coarse].Centred, smooth);
    s.FirstStats = Centre(smooth);
    Split(smooth, s.First);
    return s;
}

double Matcher::scoreAt(ImageView frame, int x, int y) const {
    for (const Size& s : sizes_)
        if (s.Percent == 100) return colourScore(frame, x, y, s);
    return 0;
}

bool Matcher::fits(const Size& s, ImageView frame) const {
    return s.Colour.Width <= frame.Width && s.Colour.Height <= frame.Height;
}

bool Matcher::before(const Place& a, const Place& b) const {
    return ahead(a.Score, a.Y, a.X, sizes_[a.Size].Percent, b.Score, b.Y, b.X, sizes_[b.Size].Percent);
}

double Matcher::colourScore(ImageView frame, int x, int y, const Size& s) const {
    const int w = s.Colour.Width, h = s.Colour.Height;
    if (x < 0 || y < 0 || x + w > frame.Width || y + h > frame.Height) return -2;
    int64_t cross[3] = {}, sums[3] = {}, squares[3] = {};
    static const ColourRowFn wide = WideColourRow();
    for (int ty = 0; ty < h; ++ty) {
        int32_t r[9] = {};  // a row of at most 2,048 pixels fits
        const uint8_t* t = s.Colour.row(ty);
        const uint8_t* f = frame.row(y + ty) + static_cast<size_t>(x) * BytesPerPixel;
        if (wide) wide(t, f, w, r);
        else ColourRow(t, f, w, r);
        for (int c = 0; c < 3; ++c) cross[c] += r[c], sums[c] += r[3 + c], squares[c] += r[6 + c];
    }
    const int64_t n = static_cast<int64_t>(w) * h;
    if (flat_) {
        double ssd = 0;
        for (int c = 0; c < 3; ++c) ssd += static_cast<double>(squares[c] - 2 * cross[c] + s.Squares[c]);
        return 1 - std::sqrt(std::max(0.0, ssd) / (3.0 * n)) / FlatScale;
    }
    double num = 0;
    for (int c = 0; c < 3; ++c) num += static_cast<double>(n * cross[c] - s.Sums[c] * sums[c]);
    const double spread = spreadOf(sums, squares, n);
    if (spread <= 0 || s.Spread <= 0) return 0;
    return std::clamp(num / std::sqrt(s.Spread * spread), -1.0, 1.0);
}

// The grey score at one place of a level, summed directly: the places
// followed up are few.
double Matcher::greyScore(int level, int x, int y, const Size& s) const {
    const GreyLevel& g = s.Levels[level];
    const Plane& image = planes_[level];
    if (x < 0 || y < 0 || x + g.Centred.Width > image.Width || y + g.Centred.Height > image.Height) return -2;
    // The values are taken about one of them: sums of squares of bright,
    // nearly even places would otherwise cancel to noise in floats.
    const float ref = image.row(y)[x];
    const Lanes refs = {ref, ref, ref, ref};
    double cross = 0, sum = 0, squares = 0;
    const int w = g.Centred.Width, whole = w / 4 * 4;
    for (int ty = 0; ty < g.Centred.Height; ++ty) {
        const float* t = g.Centred.row(ty);
        const float* f = image.row(y + ty) + x;
        Lanes c = {}, s1 = {}, q = {};
        for (int tx = 0; tx < whole; tx += 4) {
            const Lanes v = load(f + tx) - refs;
            c += load(t + tx) * v;
            s1 += v;
            q += v * v;
        }
        float rc = c[0] + c[1] + c[2] + c[3], rs = s1[0] + s1[1] + s1[2] + s1[3], rq = q[0] + q[1] + q[2] + q[3];
        for (int tx = whole; tx < w; ++tx) {
            const float v = f[tx] - ref;
            rc += t[tx] * v;
            rs += v;
            rq += v * v;
        }
        cross += rc, sum += rs, squares += rq;
    }
    // The template is centred, so the reference drops out of the cross
    // term; the one-colour score needs it back.
    if (flat_) {
        GreyStats shifted = g.Stats;
        shifted.Mean -= ref;
        return greyFrom(cross, sum, squares, shifted, true);
    }
    return greyFrom(cross, sum, squares, g.Stats, false);
}

void Matcher::buildPlanes(ImageView frame) {
    int deepest = 0;
    bool needsFull = false;
    for (const Size& s : sizes_) {
        deepest = std::max(deepest, s.Coarse);
        needsFull = needsFull || s.Coarse == 0;
    }
    planes_.resize(deepest + 1);
    split_.resize(deepest + 1);
    integrals_.resize(deepest + 1);
    if (needsFull) Grey(frame, planes_[0]);
    if (deepest >= 1) GreyHalf(frame, planes_[1]);
    for (int level = 2; level <= deepest; ++level) Half(planes_[level - 1], planes_[level]);
    std::vector<bool> built(deepest + 1, false);
    for (const Size& s : sizes_)
        if (s.Looked && !built[s.Coarse]) {
            Smooth(planes_[s.Coarse], smooth_);
            Split(smooth_, split_[s.Coarse]);
            integrals_[s.Coarse].build(smooth_);
            built[s.Coarse] = true;
        }
}

// The first look for one size: every other place of its level, and of
// those each one that no neighbour beats. A place's score is worked out
// when it is first needed: most places fall short of the best FirstKept
// found so far on their cross sum alone, which spares them the square
// root (the scores themselves, and so the places kept, are the same).
void Matcher::firstLook(int size, std::vector<Place>& out) {
    const Size& s = sizes_[size];
    const Integral& in = integrals_[s.Coarse];
    CorrelateEveryOther(split_[s.Coarse], s.First, map_);
    const int tw = s.First.Width, th = s.First.Height;
    scores_.assign(static_cast<size_t>(map_.Width) * map_.Height, std::numeric_limits<float>::quiet_NaN());
    const auto score = [&](int x, int y) {
        float& v = scores_[static_cast<size_t>(y) * map_.Width + x];
        if (std::isnan(v)) {
            const float cross = map_.at(x, y);
            // A place that does not correlate at all is nobody's best.
            v = !flat_ && cross <= 0 ? 0.0f
                                     : static_cast<float>(greyFrom(cross, in.sum(2 * x, 2 * y, tw, th),
                                                                   in.squares(2 * x, 2 * y, tw, th), s.FirstStats, flat_));
        }
        return v;
    };
    // The best FirstKept peaks in a heap whose top is the weakest: a place
    // below it needs no look at its neighbours.
    const auto weaker = [this](const Place& a, const Place& b) { return before(a, b); };
    std::vector<Place> heap;
    heap.reserve(FirstKept + 1);
    for (int y = 0; y < map_.Height; ++y)
        for (int x = 0; x < map_.Width; ++x) {
            const bool full = heap.size() == FirstKept;
            if (!flat_ && (map_.at(x, y) <= 0 ||
                           (full && clearlyBelow(map_.at(x, y), in.sum(2 * x, 2 * y, tw, th),
                                                 in.squares(2 * x, 2 * y, tw, th), s.FirstStats, heap.front().Score))))
                continue;
            const Place here{score(x, y), 2 * x, 2 * y, s.Coarse, size};
            if ((!flat_ && here.Score <= 0) || (full && !before(here, heap.front()))) continue;
            if (!peak(x, y, score)) continue;
            heap.push_back(here);
            std::push_heap(heap.begin(), heap.end(), weaker);
            if (heap.size() > FirstKept) {
                std::pop_heap(heap.begin(), heap.end(), weaker);
                heap.pop_back();
            }
        }
    out.insert(out.end(), heap.begin(), heap.end());
}

// No neighbour scores higher, and none before it in reading order as high.
template <class Score>
bool Matcher::peak(int x, int y, const Score& score) const {
    const float v = score(x, y);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= map_.Width || ny >= map_.Height) continue;
            const bool earlier = dy < 0 || (dy == 0 && dx < 0);
            if (earlier ? score(nx, ny) >= v : score(nx, ny) > v) return false;
        }
    return true;
}

// The best of the places x, y in [from, to] at `level`, at the place's size
// and the sizes up to `sizeReach` either side of it that reach this level.
Matcher::Place Matcher::around(const Place& p, int level, int from, int to, int sizeReach) const {
    Place best{-3, 0, 0, level, p.Size};
    const int lo = std::max(0, p.Size - sizeReach), hi = std::min<int>(sizes_.size() - 1, p.Size + sizeReach);
    const Plane& own = sizes_[p.Size].Levels[level].Centred;
    for (int size = lo; size <= hi; ++size) {
        const Size& s = sizes_[size];
        if (s.Coarse < level || (level == 0 && s.Coarse != 0)) continue;
        // Another size is tried about the same centre: anchored at the same
        // corner, a smaller one would look better merely by lying inside.
        const Plane& t = s.Levels[level].Centred;
        const int cx = p.X + (own.Width - t.Width) / 2, cy = p.Y + (own.Height - t.Height) / 2;
        for (int y = cy + from; y <= cy + to; ++y)
            for (int x = cx + from; x <= cx + to; ++x) {
                const Place here{greyScore(level, x, y, s), x, y, level, size};
                if (before(here, best)) best = here;
            }
    }
    return best;
}

Found Matcher::finish(ImageView frame, const std::vector<Place>& places) const {
    Found best;
    bool any = false;
    for (const Place& p : places) {
        // A place at level 1 stands for a 2x2 block of pixels; one pixel
        // either way covers what the grey levels blur.
        const int x0 = p.Level == 0 ? p.X - 1 : 2 * p.X - 1, y0 = p.Level == 0 ? p.Y - 1 : 2 * p.Y - 1;
        const int span = p.Level == 0 ? 2 : 3;
        const Size& s = sizes_[p.Size];
        for (int y = std::max(y0, 0); y <= std::min(y0 + span, frame.Height - s.Colour.Height); ++y)
            for (int x = std::max(x0, 0); x <= std::min(x0 + span, frame.Width - s.Colour.Width); ++x) {
                const Found here{colourScore(frame, x, y, s), x, y, s.Colour.Width, s.Colour.Height, s.Percent};
                if (!any || ahead(here.Score, y, x, s.Percent, best.Score, best.Y, best.X, best.ScalePercent))
                    best = here;
                any = true;
            }
    }
    return best;
}

Found Matcher::find(ImageView frame) {
    std::vector<Place> places;
    if (std::none_of(sizes_.begin(), sizes_.end(), [&](const Size& s) { return fits(s, frame); })) return {};
    buildPlanes(frame);
    for (int i = 0; i < static_cast<int>(sizes_.size()); ++i)
        if (sizes_[i].Looked && fits(sizes_[i], frame)) firstLook(i, places);
    // Sizes too big for the frame at which no first look was made still
    // have no place to be: a frame smaller than every looked-at size.
    const auto cmp = [this](const Place& a, const Place& b) { return before(a, b); };
    const auto keep = [&](size_t n) {
        if (places.size() <= n) return;
        std::partial_sort(places.begin(), places.begin() + n, places.end(), cmp);
        places.resize(n);
    };
    // The first look skipped every other place: settle each at its level.
    // Every size keeps its own best few until then, as the first look's
    // scores of a place half a step off can trail those of lesser places.
    for (Place& p : places) p = around(p, p.Level, -1, 1, LookEvery / 2);
    keep(SecondKept);
    for (Place& p : places)
        while (p.Level > 1) p = around({p.Score, 2 * p.X, 2 * p.Y, p.Level, p.Size}, p.Level - 1, -1, 2, 1);
    keep(FinalKept);
    return polish(frame, finish(frame, places));
}

// The sizes tried are a few percent apart, which at 80 pixels is a pixel or
// two, and the grey levels may settle one size off: around the best place,
// every whole width up to two sizes either way is drawn and tried, centred
// where the best one was; then a pixel more or less each way, while that
// helps (a display's scaling rounds the two sides apart).
Found Matcher::polish(ImageView frame, Found best) const {
    if (original_.Width == 0 || best.Width == 0) return best;
    int at = 0;
    while (at + 1 < static_cast<int>(sizes_.size()) && sizes_[at].Percent != best.ScalePercent) ++at;
    const int last = static_cast<int>(sizes_.size()) - 1;
    const int lo = sizes_[std::max(0, at - 2)].Colour.Width, hi = sizes_[std::min(last, at + 2)].Colour.Width;
    // Each size is drawn once and kept for the next searches, which polish
    // about the same sizes (a wait looks many times); up to a bounded number
    // of pixels between searches, so that a template found at ever other
    // sizes holds no more.
    if (drawnPixels_ > MaxDrawnPixels) {
        drawn_.clear();
        drawnPixels_ = 0;
    }
    const auto size = [&](int w, int h) -> const Size& {
        for (const Size& s : drawn_)
            if (s.Colour.Width == w && s.Colour.Height == h) return s;
        drawnPixels_ += static_cast<size_t>(w) * h;
        return drawn_.emplace_back(prepareColour(original_.view(), w, h));
    };
    const Found start = best;
    for (int w = lo; w <= hi; ++w)
        if (w != start.Width)
            best = centredAt(frame, size(w, std::max(1, static_cast<int>(std::lround(double(original_.Height) * w /
                                                                                    original_.Width)))),
                             start, best);
    for (int round = 0; round < 4; ++round) {
        const Found was = best;
        for (auto [w, h] : {std::pair{was.Width, was.Height - 1}, std::pair{was.Width, was.Height + 1},
                            std::pair{was.Width - 1, was.Height}, std::pair{was.Width + 1, was.Height}})
            if (w >= 1 && h >= 1) best = centredAt(frame, size(w, h), was, best);
        if (best == was) break;
    }
    return best;
}

// `best`, or a better place of `s` about the centre of `around`.
Found Matcher::centredAt(ImageView frame, const Size& s, const Found& around, Found best) const {
    const int cx2 = 2 * around.X + around.Width, cy2 = 2 * around.Y + around.Height;  // twice the centre
    const int x0 = (cx2 - s.Colour.Width) / 2, y0 = (cy2 - s.Colour.Height) / 2;
    for (int y = y0 - 1; y <= y0 + 1; ++y)
        for (int x = x0 - 1; x <= x0 + 1; ++x) {
            const Found here{colourScore(frame, x, y, s), x, y, s.Colour.Width, s.Colour.Height, s.Percent};
            if (ahead(here.Score, y, x, s.Percent, best.Score, best.Y, best.X, best.ScalePercent)) best = here;
        }
    return best;
}

}  // namespace orvane::vision
