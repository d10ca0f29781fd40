// The operating system under the runtime: one small interface, one backend per
// system (posix/, win32/). Nothing above this header knows which one is built.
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

// The command-line arguments, the program's own name first, as the system splits
// them. argc and argv are what main() received.
std::vector<std::string> command_line(int argc, char** argv);

// A name as it stands in a message: its bytes on POSIX; on Windows, in the ANSI
// code page, with '?' for what the code page lacks (never a look-alike).
std::string message_name(const std::string& name);

// How a line on standard error, or of --help, ends: as the system's text files do.
extern const std::string_view kLineEnd;

// The time that an output which a failed run could not remove is given, so
// that a build takes it for out of date: the epoch of the system's file times.
extern const std::string_view kEpochDate;

// What a person types at a terminal to end the input there.
extern const std::string_view kEndOfInputKeys;

// Installs, first of all in the process, what removes the run's own output
// when a signal ends the run (POSIX: see open_output()); nothing on Windows.
void install_signal_handlers();

// The process's standard stream, or kNoHandle when it has none that can be used.
Handle std_handle(StdStream stream);

// True when the handle is a console (a terminal).
bool is_console(Handle h);

// Opens an existing file for reading; others may read it but not write it while
// it is open. kNoHandle on failure (missing, a directory, no access, written
// by another run of ours: kErrorHeldByAnotherRun; locked by another program:
// kErrorLockedByAnother).
Handle open_input(const std::string& name);

// The identity of a file: its device (volume) and its number there.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileId&) const = default;
};

// What the look at an output's name found before the output is opened.
struct LookedAt {
  enum class Kind {
    none,     // no such file
    other,    // a device, a FIFO, a folder: never opened by the look
    regular,  // a regular file
  };
  Kind kind = Kind::none;
  FileId id;  // of the regular file
};

// Looks up the name that the output will be opened under. Only an existing
// regular file is opened, for reading and without a lock, into `h` (kNoHandle
// otherwise). False, with last_error(), when the look fails for any reason but
// the file's absence: the run must then leave the file alone.
bool look_up_output(const std::string& name, LookedAt& found, Handle& h);

// For a file read from its start: the first byte of data at or after `offset`,
// past a hole. 1 with `offset` moved there (and the file's position with it),
// 0 when no data follows, -1 on failure (last_error()).
int seek_data(Handle h, std::uint64_t& offset);

// Opens a file for writing, creating it if it is missing; others may read it but
// not write it while it is open. It must be the file that look_up_output()
// found under the name (`looked`), else it is refused (kErrorNameReplaced). It
// is refused when it is the same file as `input` (kNoHandle for none;
// kErrorIsTheListing) or when another run of ours holds it
// (kErrorHeldByAnotherRun) or another program locks it (kErrorLockedByAnother).
// Only once it is open and checked is a regular file truncated, so a failed
// open leaves an existing file as it was, and removes a new one it made.
//
// A regular file that it created or truncated (never standard output, a device
// or a FIFO) stays the run's own until keep_output(): discard_output() removes
// it, and so, on POSIX, does every signal that would end the process and that
// it did not ignore at its start, before it ends the process by that signal
// (or, where the system ignores the signal's default action, with status 128
// plus its number). Such a signal that comes while the file is being opened
// waits until it is the run's own; a device or FIFO is opened without any such
// wait, so that a signal ends a run that waits for one.
Handle open_output(const std::string& name, Handle input, const LookedAt& looked);

// The lines that a signal's handler writes to standard error when it cannot
// remove the run's own output: it emptied the file instead, or it could not do
// that either (POSIX; nothing on Windows). Set before the output is opened.
void prepare_removal_reports(std::string_view emptied, std::string_view left);

// The output is whole: nothing removes it from now on.
void keep_output(Handle h);

// How discard_output() dealt with the file.
enum class Discarded {
  removed,  // removed, or there was nothing to remove
  emptied,  // not removable (last_error()): emptied and dated to the epoch
  left,     // neither removed nor emptied (last_error())
};

// Closes an output that the run failed to make, and removes the file if it is
// still the run's own and its name still leads to it (POSIX: the same device
// and inode under the same name in the same folder, whatever has been renamed
// since; Windows: through the open handle). A file that cannot be removed is
// emptied and dated to the epoch, so that no build takes it for made. A
// removing signal held meanwhile is acted on once it is done.
Discarded discard_output(Handle h);

// While one lives, the signals that remove a failed output wait (POSIX; nothing
// on Windows); the last one to end lets in what came meanwhile. It spans the
// last check of a finished output, its close and keep_output(), so that no
// signal removes a file once it is whole or no longer the run's.
class RemovalSignalsHeld {
 public:
  RemovalSignalsHeld();
  ~RemovalSignalsHeld();
  RemovalSignalsHeld(const RemovalSignalsHeld&) = delete;
  RemovalSignalsHeld& operator=(const RemovalSignalsHeld&) = delete;
};

// True when the handle refers to the regular file that `name` names, looked
// up without opening the file for reading or writing (so no share mode keeps
// the look from it).
bool same_file_as_name(Handle h, const std::string& name);

// True when both handles refer to the same regular file, so that writing one
// changes what the other reads. Devices and pipes are never the same file.
bool same_file(Handle a, Handle b);

// What a file looks like at one moment: whether it is a regular file and, for
// one, its size and the time it was last written, in the system's own units.
struct FileStamp {
  bool regular = false;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file behind the handle; false, with last_error(), when the
// system cannot tell.
bool file_stamp(Handle h, FileStamp& stamp);

// Reads up to n bytes; 0 at the end of the input, -1 on failure.
std::ptrdiff_t read(Handle h, void* buf, std::size_t n);

// Writes all n bytes; false on failure.
bool write(Handle h, const void* data, std::size_t n);

// Closes the handle; false on failure.
bool close(Handle h);

// The error code of the last failed call above, and its text.
int last_error();
std::string error_text(int code);

// Failures that the system has no code of its own for, in the same range as
// last_error() (which never gives a negative code); error_text() words them.
inline constexpr int kErrorIsTheListing = -1;
inline constexpr int kErrorHeldByAnotherRun = -2;
inline constexpr int kErrorNameReplaced = -3;
inline constexpr int kErrorLockedByAnother = -4;
inline const char* own_error_text(int code) {
  return code == kErrorIsTheListing       ? "it is the listing being read"
         : code == kErrorHeldByAnotherRun ? "another symconv run is writing it"
         : code == kErrorNameReplaced     ? "its name led to another file as it was opened"
         : code == kErrorLockedByAnother  ? "another program holds a lock on it"
                                          : nullptr;
}

// Bytes of the resource of the given name built into the program, or an empty
// view (and false) when there is none.
bool find_resource(const char* name, std::string_view& bytes);

// Shows the report of a failure that ends the run when no stream can take it
// (a windowed start without standard handles); nothing on POSIX.
void show_error_box(std::string_view text);

[[noreturn]] void exit_process(int status);

}  // namespace runtime::os
