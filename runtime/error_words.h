// What went wrong, in the words a report gives it: the program's own words
// for its reasons, the system's (os.h) for a code of the system's.
#pragma once

#include <cstddef>
#include <string>

#include "runtime/os.h"

namespace runtime {

std::string error_words(const os::Error& error);

// The same words, written into `buf` (cut to `size`, no NUL), allocating
// nothing: async-signal-safe.
std::size_t signal_safe_error_words(const os::Error& error, char* buf, std::size_t size);

// Both are one regular file, so that writing one changes what the other reads;
// or one FIFO or pipe, so that writing one feeds the other.
inline bool same_file(const os::FileState& a, const os::FileState& b) {
  return a.kind == b.kind && a.id == b.id &&
         (a.kind == os::FileState::Kind::regular ||
          (a.kind == os::FileState::Kind::pipe && !(a.id == os::FileId{})));
}

}  // namespace runtime
