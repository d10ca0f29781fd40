// The one owner of a named output file, for both systems: what the run does
// with the file from the look at its name to the end of the run, and what a
// failure, a signal or a crash does to it at each step. output_file.cpp
// states the protocol from top to bottom.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/os.h"

namespace runtime::output_file {

// What the look found under the name.
enum class Found {
  nothing,  // no file yet: the run will make one
  regular,  // an existing regular file, open for reading (existing())
  device,   // a device or FIFO: written as it is, never the run's own
};

// The output will be the file under `name`: until the look, the first line
// about to go to standard output or standard error first tells whether that
// stream is the file the name leads to now, so that nothing goes into it.
void expect(const std::string& name);

// Looks at the name the output will have, before anything is written: pins
// its folder and last name, and opens an existing regular file for reading.
// `shown` is the name as reports show it; `listing` is the listing's state
// (kind none: no listing file). False, with the reason, when the look fails
// (also when it is the listing).
bool look(const std::string& name, const std::string& shown, const os::FileState& listing,
          Found& found, os::Error& why);

// The existing regular file that look() opened for reading, and the end of
// that reading: false, with the reason, when its close fails.
os::Handle existing();
bool end_look(os::Error& why);

enum class Opened {
  done,        // handle() is the output, created or truncated
  look_again,  // the name changed since the look (another run made it): look again
  refused,     // `why` says why; an existing file is as it was
};
// Opens what the look found, for writing.
Opened open(os::Error& why);

// The output's handle, while it is open.
os::Handle handle();

// True when the output is a regular file that this run created or truncated:
// a failure removes it, and it must hold just what the run wrote.
bool is_own();

// Before each write to the run's own file: it still holds just the `written`
// bytes the run wrote (another program that wrote to it changed its size).
// False, with the reason, when not, or when that cannot be told.
bool holds_just(std::uint64_t written, os::Error& why);

// The output is whole, `written` bytes: checks it a last time and closes it
// and keeps it, with the signals from outside held from the check until it
// is kept (then another run may have it), and nothing held after. False, with
// the failed step ("write" for the check, "close") and the reason: the file is
// then still the run's own, and a discard deals with it.
bool close_and_keep(std::uint64_t written, std::string_view& step, os::Error& why);

// For a run that failed: deals with the output as the protocol says and closes
// it. The line that says what was done, or an empty one when there is nothing
// to say (removed, or not the run's own).
std::string discard();

// What an abnormal end does to the output (a signal, a crash); the process
// ends right after. Async-signal-safe.
void on_abnormal_end();

}  // namespace runtime::output_file
