#pragma once
// Finding a picture inside a bigger one (a template in a capture of the
// screen).
//
// The score of a place is the correlation of the template's colours with
// the frame's there, each channel taken about its own mean: 1 for the same
// picture, and still near 1 when shading, anti-aliasing or compression
// noise moves a few values, or the whole place is brighter or of lower
// contrast. A template of one colour has no shape to correlate, so it
// scores by how far the colours are apart instead (1 - RMS difference / 128).
//
// The search looks first at an eighth (or quarter, half) of the size in
// grey, keeps the most promising places and follows each one down to full
// size, where the colour score decides.
#include <cstdint>
#include <deque>
#include <vector>

#include "core/vision/correlate.h"
#include "core/vision/image.h"
#include "core/vision/plane.h"

namespace orvane::vision {

// The range of sizes at which the template is looked for, in percent of its
// own size.
struct Scales {
    int Min = 100;
    int Max = 100;
};

// No more than this many sizes are tried, whatever the range: a few percent
// apart over the usual ranges, 6 % apart over the widest (50-200 %).
inline constexpr int MaxScaleSteps = 24;

struct Found {
    double Score = 0;  // -1 .. 1
    int X = 0, Y = 0;  // top-left corner in the frame
    int Width = 0, Height = 0;  // the template's size where found
    int ScalePercent = 100;
    bool operator==(const Found&) const = default;
};

// A score as the whole percent users see: 0-100, rounded down, so that a
// place shown as 90 % passes a threshold of 90.
int ScorePercent(double score);

// The sizes tried for a range, in percent, ascending; 100 itself whenever
// it is inside the range.
std::vector<double> ScaleSteps(Scales s);

class Matcher {
public:
    Matcher(ImageView templ, Scales scales = {});

    // The best place, the top-most and then left-most among equal scores.
    // A frame smaller than the template at every size gives score 0 at (0, 0).
    // Not thread-safe: the matcher keeps its working memory between calls.
    Found find(ImageView frame);

    // The colour score of the template at its own size at one place.
    double scoreAt(ImageView frame, int x, int y) const;

private:
    struct GreyLevel {
        Plane Centred;  // the template's grey minus its mean
        GreyStats Stats;
    };
    struct Size {
        int Percent = 100;
        Image Colour;
        int64_t Sums[3] = {}, Squares[3] = {};
        double Spread = 0;  // n * sum of squares - sum squared, over the channels
        int Coarse = 0;     // the level the first look is made at
        bool Looked = false;  // a first look is made at this size (the others are neighbours)
        std::vector<GreyLevel> Levels;  // 0 .. Coarse; level 0 only when Coarse is 0
        SplitPlane First;  // Levels[Coarse] smoothed and centred, split for the first look
        GreyStats FirstStats;
    };
    struct Place {
        double Score;
        int X, Y, Level, Size;
    };

    Size prepareColour(ImageView templ, int w, int h) const;
    Size prepare(ImageView templ, double scale) const;
    double colourScore(ImageView frame, int x, int y, const Size& s) const;
    double greyScore(int level, int x, int y, const Size& s) const;
    bool fits(const Size& s, ImageView frame) const;
    void buildPlanes(ImageView frame);
    void firstLook(int size, std::vector<Place>& out);
    template <class Score>
    bool peak(int x, int y, const Score& score) const;
    Place around(const Place& p, int level, int from, int to, int sizeReach) const;
    Found finish(ImageView frame, const std::vector<Place>& places) const;
    Found polish(ImageView frame, Found best) const;
    Found centredAt(ImageView frame, const Size& s, const Found& around, Found best) const;
    bool before(const Place& a, const Place& b) const;

    Image original_;  // kept when other sizes are tried
    std::vector<Size> sizes_;
    bool flat_ = false;  // the template is (nearly) one colour
    std::vector<Plane> planes_;        // the frame by level; 0 only when some size needs it
    std::vector<SplitPlane> split_;    // of planes_, at the levels a first look is made at
    std::vector<Integral> integrals_;  // the same
    Plane smooth_;
    ScoreMap map_;
    std::vector<float> scores_;  // of map_'s places, NaN until worked out
    // Sizes the polish drew, kept between searches (a deque: a reference
    // to one stays good while more are drawn), and their pixels.
    static constexpr size_t MaxDrawnPixels = size_t{1} << 20;
    mutable std::deque<Size> drawn_;
    mutable size_t drawnPixels_ = 0;
};

}  // namespace orvane::vision
