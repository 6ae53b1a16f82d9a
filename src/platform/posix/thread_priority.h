#pragma once

namespace orvane::posix {

// Lowers the calling thread's nice value as far as the process may without
// privileges (RLIMIT_NICE), at most to -10; nothing when refused.
void raiseThreadPriority();

}  // namespace orvane::posix
