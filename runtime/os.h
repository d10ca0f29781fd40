// The operating system under the runtime: one small interface of mechanism,
// one backend per system (posix/, win32/), each call with one meaning on both.
// Rules (which file is the run's own, what a failure does to it) live above
// it, in output_file.cpp; nothing above this header knows which backend is
// built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace runtime::os {

using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

enum class StdStream { input, output, error };

// What went wrong: the system's own code, or one of the program's reasons,
// for which the system has no code.
enum class Reason : std::uint8_t {
  system,               // `code` says it: errno, or GetLastError()
  is_the_listing,       // the file is the listing being read
  is_the_output,        // the file is the output being written
  held_by_another_run,  // another run of ours writes it
  name_replaced,        // its name led to another file as it was opened
  locked_by_another,    // another program holds a lock on it
  not_removable,        // it could be neither removed nor dated, so it is not truncated
  changed_by_another,   // another program changed it while it was written
  own_stream,           // this process's own standard stream holds it
};
struct Error {
  Reason reason = Reason::system;
  std::uint32_t code = 0;
  bool operator==(const Error&) const = default;
};

// The error of the last failed call below, and the system's words for a code
// of its own (Reason::system; the program's reasons have the program's words,
// runtime/error_words.h).
Error last_error();
std::string error_text(const Error& error);
// The same words, written into `buf` (cut to `size`, no NUL): async-signal-safe,
// allocating nothing (on Windows the system's code as a number, "error 32").
std::size_t signal_safe_error_text(const Error& error, char* buf, std::size_t size);

// The command-line arguments, the program's own name first, as the system splits
// them. argc and argv are what main() received.
std::vector<std::string> command_line(int argc, char** argv);

// A name as it stands in a message: its bytes on POSIX; on Windows, in the ANSI
// code page, with '?' for what the code page lacks (never a look-alike).
std::string message_name(const std::string& name);

// How a line on standard error, or of --help, ends: as the system's text files do.
extern const std::string_view kLineEnd;

// The day that an output a failed run could not remove is dated to, so that a
// build takes it for out of date: one that every file system of the system
// holds, in every time zone.
extern const std::string_view kEpochDate;

// First of all in the process: standard streams that are closed are held by
// the null device, or where it cannot be opened by a descriptor that reaches
// no file (so that no file of the run lands on them), while they still count
// as absent; no system box ever waits for a person; and `on_abnormal_end` is
// run by every abnormal end that can be caught (POSIX: every signal whose
// default action ends the process, the crashes on a stack of their own and
// unblocked whatever the process inherited, the signals from outside unless
// they were ignored at the start; Windows: an unhandled exception), which
// then ends the process as it would have ended. `on_abnormal_end` must be
// async-signal-safe; `cause` names what ended the run where nothing else
// will say it (Windows: the exception's code, or abort()), nullptr where the
// parent sees it (POSIX: the signal).
void prepare_process(void (*on_abnormal_end)(const char* cause));

// While one lives, the abnormal ends that can wait (POSIX: the signals from
// outside) wait; the last one to end lets in what came meanwhile. Never across
// a call that can wait. Nothing on Windows.
class AbnormalEndsHeld {
 public:
  AbnormalEndsHeld();
  ~AbnormalEndsHeld();
  AbnormalEndsHeld(const AbnormalEndsHeld&) = delete;
  AbnormalEndsHeld& operator=(const AbnormalEndsHeld&) = delete;
};

// The process's standard stream, or kNoHandle when it has none that can be used
// (also one that was closed at the start).
Handle std_handle(StdStream stream);

// True when the handle is a console (a terminal).
bool is_console(Handle h);

// The identity of a file: its device (volume) and its number there.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileId&) const = default;
};

// What a file is at one moment.
struct FileState {
  enum class Kind {
    none,     // no such file
    regular,  // a file on a disk
    pipe,     // a FIFO or a pipe
    other,    // a device, a folder, a console
  };
  Kind kind = Kind::none;
  FileId id;
  std::uint64_t size = 0;     // of a regular file
  std::int64_t modified = 0;  // of a regular file: its time of last writing, in the system's units
  bool operator==(const FileState&) const = default;
};

// The state of the file behind a handle. False, with last_error(), when the
// system cannot tell.
bool state_of(Handle h, FileState& state);
// The kind and identity of the file of a standard stream (kind none when it
// has none), as the process found it at its start, which no later change to
// the file alters. False, with last_error(), when the system could not tell.
bool std_state(StdStream stream, FileState& state);

// Opens an existing file for reading, with its state; others may read it but
// not write it while it is open (held_by_another_run, locked_by_another), where
// its file system has locks: `locked` is false where it answers that it has
// none (the opener decides whether to go on). A directory is refused.
Handle open_input(const std::string& name, FileState& state, bool& locked);
// The state of the file a name leads to, looked up without opening its data
// (no share mode refuses it): kind none when there is no such file, also
// under a file that is no folder.
bool state_of_name(const std::string& name, FileState& state);

// A name pinned for the life of the output: the folder it is in, held open
// where the system allows (POSIX), and its last name there. A symbolic link
// in the last place is followed, so that the pin is where the file it leads to
// is, or would be made.
struct Pin {
  // POSIX: the folder held open, or the working folder (AT_FDCWD) for a name
  // in it, which the process holds itself.
  Handle folder = kNoHandle;
  std::string leaf;  // POSIX: the last name in `folder`; Windows: the full path, UTF-16 bytes
  // A symbolic link was followed on the way (Windows: may have been): the
  // name, looked up as the system follows it, may lead to another kind of
  // file than the pin shows (a device, a pipe).
  bool through_link = false;
};
// `state` is what stands at the pin as the pin is made (as state_at() gives it).
bool pin_name(const std::string& name, Pin& pin, FileState& state);
void unpin(Pin& pin);

// The state of the file at the pin, a symbolic link not followed: kind none
// when there is none. Async-signal-safe.
bool state_at(const Pin& pin, FileState& state);

enum class Access {
  // For reading what the file holds, then writing it; others may read it
  // meanwhile.
  read_write,
  // The same beside this process's own standard stream onto the file (a
  // redirection of cmd's holds it for writing): where that refused
  // `read_write` with own_stream.
  read_write_beside_own_stream,
  write,  // for writing only (emptying it, dating it)
  read,   // for reading only: judging a file that this run may not write
};
// Opens the existing file at the pin, never waiting (a FIFO there fails).
// Refused with own_stream where the one other writer is this process's own
// standard output or standard error (Windows, whose share modes tell).
Handle open_at(const Pin& pin, Access access);
// Opens a device or FIFO by its name for writing, waiting as the system does
// (a FIFO until it has a reader).
Handle open_device(const std::string& name);
// Creates a new file at the pin for writing, only if there is none: with
// `existed` set when a file stood there.
Handle create_at(const Pin& pin, bool& existed);

// Locks a regular file for writing it: this run is its one writer. Refused with
// held_by_another_run or locked_by_another (or the system's error); `none` where
// the file system answers that it has no locks, or no mark of a run of ours
// can be had (the owner decides whether to go on). The lock is the handle's:
// its close lets go of it, before the handle itself is closed.
enum class Lock { locked, none, refused };
Lock lock_for_writing(Handle h, const FileState& state);

// What a failed run needs to leave a file untrusted, asked before it is
// truncated. can_date: this run may set the file's times (found by setting
// its time of last writing, in `state`, to what it is, which changes only its
// time of change). can_remove:
// what removal needs holds: the folder may be written and searched, is
// neither append-only nor immutable, and, where it is sticky, this run owns
// the folder or the file, as the system maps owners (an owner that it cannot
// map, seen as the overflow user, is no one's). False, with last_error(),
// when not or when it cannot be told.
bool can_date(Handle h, const FileState& state);
bool can_remove(const Pin& pin, Handle h);

// Async-signal-safe, each on its own: empties the file (its position left
// where it was); dates it to kEpochDate; removes the name at the pin only
// while it is the file `id`.
bool truncate(Handle h);
bool date_to_epoch(Handle h);
enum class Removal {
  removed,   // the name no longer leads to the file: removed now, or gone already
  not_ours,  // the name leads to another file (or a link), which stays
  failed,    // last_error() says why; the name may still lead to the file
};
Removal remove_at(const Pin& pin, const FileId& id);

// For a file read from its start: the first byte of data at or after `offset`,
// past a hole. 1 with `offset` and the file's position moved there, 0 when no
// data follows, -1 on failure (last_error()).
int seek_data(Handle h, std::uint64_t& offset);

// Reads up to n bytes; 0 at the end of the input, -1 on failure. An
// interrupted read is tried again.
std::ptrdiff_t read(Handle h, void* buf, std::size_t n);
// The same from `offset` of a file, its position left where it was.
std::ptrdiff_t read_at(Handle h, void* buf, std::size_t n, std::uint64_t offset);
// Puts the file's position at its start; false on failure.
bool rewind(Handle h);

// Writes all n bytes; false on failure, a write that takes no byte included.
// Async-signal-safe.
bool write(Handle h, const void* data, std::size_t n);

// For the handler of an abnormal end, which holds what would end a wait
// (POSIX: its own signal): writes what the handle takes at once, never waiting
// for a reader to make room (a full pipe, a terminal whose output is stopped);
// false, with last_error(), when it took less than all. On Windows, where
// nothing is held and a process can always be ended from outside, as write().
// Async-signal-safe.
bool write_without_waiting(Handle h, const void* data, std::size_t n);

// Closes the handle; false on failure. The handle is gone either way.
bool close(Handle h);

// Bytes of the resource of the given name built into the program, or an empty
// view (and false) when there is none.
bool find_resource(const char* name, std::string_view& bytes);

// The report of a failure that ends the run where no stream can take it (a
// windowed start without standard handles): to a debugger's output, if one
// listens, never a window that waits; nothing on POSIX.
void report_to_debugger(std::string_view text);

[[noreturn]] void exit_process(int status);

}  // namespace runtime::os
