// The flag a long job reads as it goes, set from another thread when its
// result is no longer wanted (a picture overtaken, a preview closed).
#pragma once

#include <atomic>

namespace lumivex {

// Set from another thread; nothing: never stop.
using StopFlag = const std::atomic<bool>*;

}  // namespace lumivex
