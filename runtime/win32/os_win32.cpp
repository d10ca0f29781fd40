// The Win32 backend of the operating system interface. Names are held as
// WTF-8 (runtime/wide_text.h) and reach the system as the UTF-16 of the command
// line, through the wide calls: no name passes through the ANSI code page on
// its way to a file.
#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "runtime/command_line.h"
#include "runtime/os.h"
#include "runtime/wide_text.h"
#include "runtime/win32/system_calls.h"

namespace runtime::os {
namespace {

DWORD g_last_error = 0;

Handle fail(DWORD code) {
  g_last_error = code;
  return kNoHandle;
}

HANDLE native(Handle h) { return reinterpret_cast<HANDLE>(h); }
Handle wrap(HANDLE h) { return reinterpret_cast<Handle>(h); }

bool usable_type(HANDLE h) {
  DWORD type = GetFileType(h);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
}

std::wstring wide(const std::string& name) {
  const std::u16string units = utf16_from_wtf8(name);
  return std::wstring(units.begin(), units.end());
}

bool starts_with(const std::wstring& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }

// The full path of a name; empty where the system cannot make one.
std::wstring full_path(const std::wstring& w) {
  DWORD need = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (need == 0) return {};
  std::wstring full(need, L'\0');
  DWORD got = GetFullPathNameW(w.c_str(), need, full.data(), nullptr);
  if (got == 0 || got >= need) return {};
  full.resize(got);
  return full;
}

// The path to open for a name: the name itself, or, when its full path is too
// long for the system's plain paths (MAX_PATH, less room for a file name in a
// folder), that full path behind \\?\, which has no such limit.
std::wstring path_to_open(const std::string& name) {
  std::wstring w = wide(name);
  // A name in the system's own spellings passes as it is: \\?\ and //?/ (no
  // parsing), \??\ (the object manager's), \\.\ and //./ (devices, pipes).
  for (const wchar_t* prefix : {L"\\\\?\\", L"//?/", L"\\??\\", L"\\\\.\\", L"//./"}) {
    if (starts_with(w, prefix)) return w;
  }
  if (w.empty()) return w;
  const std::wstring full = full_path(w);
  if (full.empty() || full.size() + 1 < MAX_PATH - 12) return w;  // with its NUL
  if (starts_with(full, L"\\\\.\\")) return w;                    // a device
  if (starts_with(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// A name of a device, a pipe or a console (NUL, COM1, CON, \\.\pipe\x), which
// the look at an existing output never opens.
bool names_a_device(const std::wstring& path) {
  for (const wchar_t* prefix : {L"\\\\.\\", L"//./"}) {
    if (starts_with(path, prefix)) return true;
  }
  return starts_with(full_path(path), L"\\\\.\\");
}

FileId id_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

// Empties the file and dates it to 1980-01-01, the first day a FAT time can
// hold, so that a build takes it for out of date.
bool empty_and_date(HANDLE h) {
  SYSTEMTIME day{};
  day.wYear = 1980;
  day.wMonth = 1;
  day.wDay = 1;
  FILETIME time;
  LARGE_INTEGER start{};
  return SystemTimeToFileTime(&day, &time) && SetFilePointerEx(h, start, nullptr, FILE_BEGIN) &&
         sys::set_end_of_file(h) && SetFileTime(h, nullptr, &time, &time);
}

bool same_identity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

bool identity(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info);
}

// The identity of the disk file that `path` names, looked up with no access to
// its data, which no share mode refuses. False when there is no such file.
bool identity_of_name(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE h = sys::create_file(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool known = identity(h, info);
  CloseHandle(h);
  return known;
}

// The name of the mark that a run writing the file of `id` holds: a second
// run tells by it that the file is another run's output. A run lets go of it
// before it removes the file, so that a file index used again (a removed
// file's, which a file system may give the next new file) never finds it.
std::wstring writer_mark_name(const BY_HANDLE_FILE_INFORMATION& file) {
  const FileId id = id_of(file);
  wchar_t name[80];
  swprintf(name, sizeof name / sizeof name[0], L"Local\\symconv-output-%016llx-%016llx",
           static_cast<unsigned long long>(id.device), static_cast<unsigned long long>(id.file));
  return name;
}

// The mark this run holds, until its output is kept or discarded.
HANDLE g_mark = nullptr;

// Takes the mark of the file: false when another run holds it.
bool take_writer_mark(const BY_HANDLE_FILE_INFORMATION& file) {
  HANDLE mark = CreateMutexW(nullptr, FALSE, writer_mark_name(file).c_str());
  if (mark == nullptr) return true;  // no mark to be had: the file's own share mode rules
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mark);
    return false;
  }
  if (g_mark) CloseHandle(g_mark);
  g_mark = mark;
  return true;
}

void drop_writer_mark() {
  if (g_mark) CloseHandle(g_mark);
  g_mark = nullptr;
}

bool mark_held(const BY_HANDLE_FILE_INFORMATION& file) {
  HANDLE mark = OpenMutexW(SYNCHRONIZE, FALSE, writer_mark_name(file).c_str());
  if (mark == nullptr) return false;
  CloseHandle(mark);
  return true;
}

// The output file, while it is the run's own: its handle and, for a removal by
// name, the path it was opened by and the file it was then.
struct OwnOutput {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring path;
  BY_HANDLE_FILE_INFORMATION opened{};
};
OwnOutput g_own;

// Removes the output by its name, once its handle is closed, if the name still
// leads to the same file (volume and file index); true when it is gone or is
// not ours any more.
bool remove_by_name() {
  HANDLE h = sys::create_file(g_own.path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    g_last_error = code;
    return false;
  }
  BY_HANDLE_FILE_INFORMATION now;
  bool removed = !identity(h, now) || !same_identity(now, g_own.opened) || sys::mark_deleted(h);
  if (!removed) g_last_error = GetLastError();
  CloseHandle(h);  // the file goes with it
  return removed;
}

// Empties the output through its name, while the name still leads to it: for
// a removal that failed once the run's own handle was gone.
bool empty_by_name() {
  HANDLE h = sys::create_file(g_own.path.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION now;
  const bool emptied = identity(h, now) && same_identity(now, g_own.opened) && empty_and_date(h);
  CloseHandle(h);
  return emptied;
}

}  // namespace

std::vector<std::string> command_line(int, char**) {
  return split_command_line(
      std::u16string_view(reinterpret_cast<const char16_t*>(GetCommandLineW())));
}

std::string message_name(const std::string& name) {
  const std::wstring w = wide(name);
  if (w.empty()) return {};
  // Without best fit: a character the code page lacks is a '?', never a
  // look-alike (which could read as another name, or as a separator).
  const UINT code_page = GetACP();
  const DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* missing = code_page == CP_UTF8 ? nullptr : "?";
  const int length = static_cast<int>(w.size());
  int n = WideCharToMultiByte(code_page, flags, w.data(), length, nullptr, 0, missing, nullptr);
  std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(code_page, flags, w.data(), length, bytes.data(), n, missing, nullptr);
  return bytes;
}

const std::string_view kLineEnd = "\r\n";
const std::string_view kEndOfInputKeys = "Ctrl-Z and Enter";
const std::string_view kEpochDate = "1980-01-01";

void install_signal_handlers() { sys::start_fault_injection(); }  // no signals on Windows

Handle std_handle(StdStream stream) {
  DWORD which = stream == StdStream::input    ? STD_INPUT_HANDLE
                : stream == StdStream::output ? STD_OUTPUT_HANDLE
                                              : STD_ERROR_HANDLE;
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !usable_type(h)) {
    return fail(ERROR_INVALID_HANDLE);
  }
  return wrap(h);
}

// A console, not any character device: NUL, COM and LPT are devices.
bool is_console(Handle h) {
  DWORD mode = 0;
  return GetConsoleMode(native(h), &mode) != 0;
}

Handle open_input(const std::string& name) {
  HANDLE h = sys::create_file(path_to_open(name).c_str(), GENERIC_READ, FILE_SHARE_READ,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return fail(GetLastError());
  return wrap(h);
}

bool look_up_output(const std::string& name, LookedAt& found, Handle& h) {
  found = {};
  h = kNoHandle;
  const std::wstring path = path_to_open(name);
  if (names_a_device(path)) {  // a device, a pipe, a console: never opened to be looked at
    found.kind = LookedAt::Kind::other;
    return true;
  }
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    g_last_error = code;
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    found.kind = LookedAt::Kind::other;
    return true;
  }
  HANDLE file = sys::create_file(path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    g_last_error = code;
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    found.kind = LookedAt::Kind::other;
    return true;
  }
  if (!sys::file_information(file, &info)) {
    g_last_error = GetLastError();
    CloseHandle(file);
    return false;
  }
  found.kind = LookedAt::Kind::regular;
  found.id = id_of(info);
  h = wrap(file);
  return true;
}

int seek_data(Handle, std::uint64_t&) { return 1; }  // holes are read as they are

Handle open_output(const std::string& name, Handle input, const LookedAt& looked) {
  const std::wstring path = path_to_open(name);
  BY_HANDLE_FILE_INFORMATION listing{};
  const bool listing_known = input != kNoHandle && identity(native(input), listing);
  // An existing disk file is told by its identity before it is opened: the
  // listing (whichever name or hard link), or another run's output.
  BY_HANDLE_FILE_INFORMATION named{};
  bool marked = false;
  if (looked.kind != LookedAt::Kind::other && identity_of_name(path, named)) {
    if (listing_known && same_identity(named, listing))
      return fail(static_cast<DWORD>(kErrorIsTheListing));
    if (!take_writer_mark(named)) return fail(static_cast<DWORD>(kErrorHeldByAnotherRun));
    marked = true;
  }
  // OPEN_ALWAYS does not truncate: a failure below leaves an existing file as
  // it was. Written without DELETE access, so that any reader that shares
  // writing may read it meanwhile; a failed run removes it by name.
  HANDLE h = sys::create_file(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    drop_writer_mark();
    if (code == ERROR_SHARING_VIOLATION) {  // another program has it open, and shares no writing
      const bool another_run = !marked && identity_of_name(path, named) && mark_held(named);
      return fail(static_cast<DWORD>(another_run ? kErrorHeldByAnotherRun : kErrorLockedByAnother));
    }
    return fail(code);
  }
  const bool made = GetLastError() != ERROR_ALREADY_EXISTS;
  auto refuse = [&](DWORD code) {
    CloseHandle(h);
    drop_writer_mark();
    if (made) DeleteFileW(path.c_str());
    return fail(code);
  };
  if (GetFileType(h) != FILE_TYPE_DISK) {
    if (looked.kind == LookedAt::Kind::regular)
      return refuse(static_cast<DWORD>(kErrorNameReplaced));
    return wrap(h);  // a device or a pipe: written as it is, never truncated or removed
  }
  BY_HANDLE_FILE_INFORMATION opened;
  if (!sys::file_information(h, &opened)) return refuse(GetLastError());
  if (listing_known && same_identity(opened, listing)) {
    return refuse(static_cast<DWORD>(kErrorIsTheListing));
  }
  const bool empty = opened.nFileSizeHigh == 0 && opened.nFileSizeLow == 0;
  if (looked.kind == LookedAt::Kind::regular ? id_of(opened) != looked.id : !made && !empty) {
    return refuse(static_cast<DWORD>(kErrorNameReplaced));  // not the file looked at
  }
  if (!marked && !take_writer_mark(opened)) {
    return refuse(static_cast<DWORD>(kErrorHeldByAnotherRun));
  }
  if (!sys::set_end_of_file(h)) return refuse(GetLastError());
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!(out && out != INVALID_HANDLE_VALUE && same_file(wrap(h), wrap(out)))) {
    g_own.handle = h;
    g_own.path = path;
    g_own.opened = opened;
  }
  return wrap(h);
}

void keep_output(Handle h) {
  if (native(h) == g_own.handle) g_own = OwnOutput{};
  drop_writer_mark();  // closed and whole: no longer this run's
}

Discarded discard_output(Handle h) {
  if (native(h) != g_own.handle) {
    CloseHandle(native(h));
    drop_writer_mark();
    return Discarded::removed;
  }
  // Emptied through the handle first, for a removal that is refused (a reader
  // that holds the file without sharing its deletion); then closed, and
  // removed by name while the name still leads to it.
  bool emptied = empty_and_date(native(h));
  sys::close_handle(native(h));
  drop_writer_mark();
  const bool removed = remove_by_name();
  if (!removed && !emptied) emptied = empty_by_name();  // its handle gone (a close that failed)
  g_own = OwnOutput{};
  return removed ? Discarded::removed : emptied ? Discarded::emptied : Discarded::left;
}

void prepare_removal_reports(std::string_view, std::string_view) {}  // no signals

RemovalSignalsHeld::RemovalSignalsHeld() {}  // no signals on Windows
RemovalSignalsHeld::~RemovalSignalsHeld() {}

bool same_file(Handle a, Handle b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  return identity(native(a), ia) && identity(native(b), ib) && same_identity(ia, ib);
}

bool same_file_as_name(Handle h, const std::string& name) {
  BY_HANDLE_FILE_INFORMATION ih, in;
  return identity(native(h), ih) && identity_of_name(path_to_open(name), in) &&
         same_identity(ih, in);
}

bool file_stamp(Handle h, FileStamp& stamp) {
  stamp = {};
  if (GetFileType(native(h)) != FILE_TYPE_DISK) return true;
  BY_HANDLE_FILE_INFORMATION info;
  if (!sys::file_information(native(h), &info)) {
    g_last_error = GetLastError();
    return false;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return true;
  stamp.regular = true;
  stamp.size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  stamp.modified =
      static_cast<std::int64_t>(std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                                info.ftLastWriteTime.dwLowDateTime);
  return true;
}

std::ptrdiff_t read(Handle h, void* buf, std::size_t n) {
  DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  DWORD got = 0;
  if (!sys::read_file(native(h), buf, want, &got)) {
    DWORD code = GetLastError();
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;  // the writer is gone
    g_last_error = code;
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

namespace {
// A console shows UTF-16: the bytes, in the ANSI code page as the program's
// lines are, go there through WriteConsoleW, whatever code page the console
// itself shows.
bool write_console(HANDLE h, const char* p, std::size_t n) {
  const int length = static_cast<int>(n);
  const int units = MultiByteToWideChar(CP_ACP, 0, p, length, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
  if (units > 0) MultiByteToWideChar(CP_ACP, 0, p, length, text.data(), units);
  for (std::size_t done = 0; done < text.size();) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 16384));
    if (!WriteConsoleW(h, text.data() + done, want, &put, nullptr) || put == 0) {
      g_last_error = GetLastError();
      return false;
    }
    done += put;
  }
  return true;
}
}  // namespace

bool write(Handle h, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  if (is_console(h)) return write_console(native(h), p, n);
  while (n != 0) {
    DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD put = 0;
    if (!sys::write_file(native(h), p, want, &put)) {
      g_last_error = GetLastError();
      return false;
    }
    if (put == 0) {
      g_last_error = ERROR_WRITE_FAULT;
      return false;
    }
    p += put;
    n -= put;
  }
  return true;
}

bool close(Handle h) {
  if (sys::close_handle(native(h))) return true;
  g_last_error = GetLastError();
  return false;
}

int last_error() { return static_cast<int>(g_last_error); }

std::string error_text(int code) {
  if (const char* own = own_error_text(code)) return own;
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  std::string s(text, n);
  while (!s.empty() &&
         (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '.')) {
    s.pop_back();
  }
  if (s.empty()) s = "error " + std::to_string(code);
  return s;
}

bool find_resource(const char* name, std::string_view& bytes) {
  bytes = {};
  HRSRC info = FindResourceA(nullptr, name, MAKEINTRESOURCEA(10));  // RT_RCDATA
  if (!info) return false;
  HGLOBAL data = LoadResource(nullptr, info);
  if (!data) return false;
  const void* p = LockResource(data);
  if (!p) return false;
  bytes = {static_cast<const char*>(p), SizeofResource(nullptr, info)};
  return true;
}

// Never a window that waits for a click: an unattended run (a scheduled task,
// a build) must end. The report goes to a debugger, if one listens.
void show_error_box(std::string_view text) {
  std::string line("symconv: ");
  line.append(text);
  OutputDebugStringW(wide(line).c_str());
}

void exit_process(int status) {
  sys::end_fault_injection();
  std::exit(status);
}

}  // namespace runtime::os
