// The one owner of a named output file, for both systems: what the run does
// with the file from the look at its name to the end of the run, and what a
// failure, a signal or a crash does to it at each step. output_file.cpp
// states the protocol from top to bottom.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/os.h"

namespace runtime::output_file {

// The output will be the file under `name`: until the look, the first line
// about to go to standard output or standard error first tells whether that
// stream is the file the name leads to now, so that nothing goes into it.
void expect(const std::string& name);

// The program's judgement of an existing regular file under the name, made
// from its bytes before anything is written: its start first, and where that
// does not settle it, its data block by block from its start, past its holes,
// as far as it wants.
class Judge {
 public:
  // A fresh look (the name may lead to another file than the last time).
  virtual void start() = 0;
  // The file's first bytes, as they stand (a hole there reads as zeros): true
  // when they settle it, and it is not refused.
  virtual bool judged_by_start(std::string_view first) = 0;
  // The next block of the file's data, `after_hole` when a hole lay before
  // it. True once the judgement is made: no more blocks are wanted.
  virtual bool feed(std::string_view block, bool after_hole) = 0;
  // The words of a refusal (the file must not be replaced), or nullptr.
  virtual const char* refusal() const = 0;

 protected:
  ~Judge() = default;
};

// Looks at what the name leads to, has `judge` judge an existing regular file
// (reading it to the end when it wants), and opens it for writing: creates it,
// or truncates the file looked at. Another run that makes the file between
// the look and the open makes it look again, up to three looks. `shown` is
// the name as reports show it; `listing` is the listing's state (kind none:
// no listing file); an existing file is read into `block`, the caller's,
// whose bytes mean nothing afterwards. False, with the reason in words, when
// it is refused; an existing file is then as it was. A console is written out
// at every line end (os::is_console(handle())).
bool open(const std::string& name, const std::string& shown, const os::FileState& listing,
          Judge& judge, std::span<char> block, std::string& why);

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

// What an abnormal end does to the output (a signal, a crash); the process
// ends right after. A `cause` is said on standard error first (a Windows
// crash, which no shell reports). Async-signal-safe.
void on_abnormal_end(const char* cause);

}  // namespace runtime::output_file
