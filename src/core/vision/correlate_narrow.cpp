#include "core/vision/correlate.h"

namespace orvane::vision {

// This build has only the four-wide loop.
CorrelateFn WideCorrelate() { return nullptr; }

}  // namespace orvane::vision
