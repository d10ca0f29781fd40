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

// What a person types at a terminal to end the input there.
extern const std::string_view kEndOfInputKeys;

// The process's standard stream, or kNoHandle when it has none that can be used.
Handle std_handle(StdStream stream);

// True when the handle is a console (a terminal).
bool is_console(Handle h);

// Opens an existing file for reading; others may read it but not write it while
// it is open. kNoHandle on failure (missing, a directory, no access, locked by
// another run of ours: kErrorHeldByAnotherRun).
Handle open_input(const std::string& name);

// Opens an existing regular file for reading, without a lock, to look at what
// it holds before it is made an output. kNoHandle when there is none (missing,
// a directory, a device, a FIFO: none of them is waited for) or it cannot be
// opened.
Handle open_existing(const std::string& name);

// Opens a file for writing, creating it if it is missing; others may read it but
// not write it while it is open. It is refused when it is the same file as
// `input` (kNoHandle for none; kErrorIsTheListing) or when another run of ours
// holds it (kErrorHeldByAnotherRun). Only once it is open and checked is a
// regular file truncated, so a failed open leaves an existing file as it was.
//
// A regular file that it created or truncated (never standard output, a device
// or a FIFO) stays the run's own until keep_output(): discard_output() removes
// it, and so, on POSIX, does a SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ or
// SIGXCPU that the process did not ignore at its start, before it ends the
// process by that signal (or, where the system ignores the signal's default
// action, with status 128 plus its number). Such a signal that comes while the
// file is being opened waits until it is the run's own. A file that cannot be
// made the run's own is not opened at all (POSIX: kErrorNameReplaced when its
// name led to another file by then).
Handle open_output(const std::string& name, Handle input);

// The output is whole: nothing removes it from now on.
void keep_output(Handle h);

// Closes an output that the run failed to make, and removes the file if it is
// still the run's own and its name still leads to it (POSIX: the same device
// and inode under the same name in the same folder, whatever has been renamed
// since; Windows: through the open handle). True when it was removed or there
// was nothing to remove; false, with last_error(), when the removal failed. A
// removing signal held meanwhile is acted on once it is done.
bool discard_output(Handle h);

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
inline const char* own_error_text(int code) {
  return code == kErrorIsTheListing       ? "it is the listing being read"
         : code == kErrorHeldByAnotherRun ? "another symconv run is writing it"
         : code == kErrorNameReplaced     ? "its name led to another file as it was opened"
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
