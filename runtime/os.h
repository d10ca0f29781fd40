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

// The process's standard stream, or kNoHandle when it has none that can be used.
Handle std_handle(StdStream stream);

// True when the handle is a console (a terminal).
bool is_console(Handle h);

// Opens an existing file for reading; others may read it but not write it while
// it is open. kNoHandle on failure (missing, a directory, no access, locked).
Handle open_input(const std::string& name);

// Opens a file for writing, creating it if it is missing; others may read it but
// not write it while it is open. It is refused when it is the same file as
// `input` (kNoHandle for none). Only once it is open and checked is a regular
// file truncated, so a failed open leaves an existing file as it was.
Handle open_output(const std::string& name, Handle input);

// True when both handles refer to the same regular file, so that writing one
// changes what the other reads. Devices and pipes are never the same file.
bool same_file(Handle a, Handle b);

// What a regular file looks like at one moment: its size and the time it was
// last written, in the system's own units.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file behind the handle; false for anything else (a
// pipe, a device, a console) or when the system cannot tell.
bool regular_file_stamp(Handle h, FileStamp& stamp);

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
inline const char* own_error_text(int code) {
  return code == kErrorIsTheListing       ? "it is the listing being read"
         : code == kErrorHeldByAnotherRun ? "another symconv run is writing it"
                                          : nullptr;
}

// Bytes of the resource of the given name built into the program, or an empty
// view (and false) when there is none.
bool find_resource(const char* name, std::string_view& bytes);

// Shows a report when there is no standard error to write it to.
void show_error_box(std::string_view text);

[[noreturn]] void exit_process(int status);

}  // namespace runtime::os
