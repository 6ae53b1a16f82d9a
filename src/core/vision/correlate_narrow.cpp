#include "core/vision/correlate.h"

namespace orvane::vision {

// This build has only the four-wide loop and the plain row.
CorrelateFn WideCorrelate() { return nullptr; }
ColourRowFn WideColourRow() { return nullptr; }

}  // namespace orvane::vision
