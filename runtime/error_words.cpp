/*
 * Picks the words for an error: a reason of the program's own has a fixed literal here, anything
 * else goes to the system's text in os. Both public functions ask own_words() first, so a report
 * made in a signal handler words a reason the same as an ordinary one.
 */
#include "runtime/error_words.h"

namespace runtime {
namespace {

// The words for a reason of the program's own; nullptr for Reason::system.
const char* own_words(os::Reason reason) {
  switch (reason) {
    case os::Reason::system:
      return nullptr;
    case os::Reason::is_the_listing:
      return "it is the listing being read";
    case os::Reason::is_the_output:
      return "it is the output being written";
    case os::Reason::held_by_another_run:
      return "another symconv run is writing it";
    case os::Reason::name_replaced:
      return "its name led to another file as it was opened";
    case os::Reason::locked_by_another:
      return "another program holds a lock on it";
    case os::Reason::not_removable:
      return "a failed run could neither remove it nor set its time, so it is left as it is";
    case os::Reason::changed_by_another:
      return "another program changed it while it was written";
    case os::Reason::own_stream:
      return "it is this run's own standard output or standard error";
  }
  // A value outside the cases above lands here and gets the system's words too.
  return nullptr;
}

}  // namespace

std::string error_words(const os::Error& error) {
  if (const char* own = own_words(error.reason)) return own;
  return os::error_text(error);
}

std::size_t signal_safe_error_words(const os::Error& error, char* buf, std::size_t size) {
  const char* own = own_words(error.reason);
  if (!own) return os::signal_safe_error_text(error, buf, size);
  std::size_t n = 0;
  // Stops at the literal's end or at a full buffer. With no NUL written, the returned count is the
  // only mark of where the text ends.
  while (own[n] != '\0' && n < size) {
    buf[n] = own[n];
    ++n;
  }
  return n;
}

}  // namespace runtime
