// The Win32 backend of the operating system interface: files, names and
// locks. Names are held as WTF-8 (runtime/wide_text.h) and reach the system as
// the UTF-16 of the command line, through the wide calls: no name passes
// through the ANSI code page on its way to a file. Every call that touches a
// file goes through the table of system_calls.h; the process's standard
// handles and its abnormal end are in process_win32.cpp.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "runtime/command_line.h"
#include "runtime/os.h"
#include "runtime/wide_text.h"
#include "runtime/win32/backend.h"
#include "runtime/win32/system_calls.h"

namespace runtime::os {

namespace sys {
#define SYMCONV_CALL(name, type, call, failed, first, second, after) call,
SystemCalls calls = {SYMCONV_WIN32_CALLS(SYMCONV_CALL)};
#undef SYMCONV_CALL
}  // namespace sys

using sys::calls;

namespace {

Error g_last_error;

bool fail_with(Error e) {
  g_last_error = e;
  return false;
}
bool fail_system() { return fail_with({Reason::system, GetLastError()}); }
Handle fail_handle(Error e) {
  g_last_error = e;
  return kNoHandle;
}

HANDLE native(Handle h) { return reinterpret_cast<HANDLE>(h); }
Handle wrap(HANDLE h) { return reinterpret_cast<Handle>(h); }

std::wstring wide(const std::string& name) {
  const std::u16string units = utf16_from_wtf8(name);
  return std::wstring(units.begin(), units.end());
}

bool starts_with(const std::wstring& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }

// The full path of a name; empty where the system cannot make one.
std::wstring full_path(const std::wstring& w) {
  const DWORD need = calls.GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (need == 0) return {};
  std::wstring full(need, L'\0');
  const DWORD got = calls.GetFullPathNameW(w.c_str(), need, full.data(), nullptr);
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

// A drive letter, its colon and a separator: "C:\".
bool is_drive_root(const std::wstring& s, std::size_t at) {
  return s.size() > at + 2 && std::iswalpha(s[at]) && s[at + 1] == L':' &&
         (s[at + 2] == L'\\' || s[at + 2] == L'/');
}

// A name of a device, a pipe or a console (NUL, COM1, CON, \\.\pipe\x), which
// is never opened to be looked at. A file on a drive in the device spelling
// (\\.\C:\dir\out.sym) is a file like any other.
bool names_a_device(const std::wstring& path) {
  for (const wchar_t* prefix : {L"\\\\.\\", L"//./"}) {
    if (starts_with(path, prefix)) return !is_drive_root(path, 4);
  }
  const std::wstring full = full_path(path);
  return starts_with(full, L"\\\\.\\") && !is_drive_root(full, 4);
}

FileId id_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

FileState state_from(const BY_HANDLE_FILE_INFORMATION& info) {
  FileState s;
  s.id = id_of(info);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    s.kind = FileState::Kind::other;
    return s;
  }
  s.kind = FileState::Kind::regular;
  s.size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  s.modified = static_cast<std::int64_t>(std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                                         info.ftLastWriteTime.dwLowDateTime);
  return s;
}

// The state of the file that `path` names, looked up with no access to its
// data, which no share mode refuses.
bool state_of_path(const std::wstring& path, FileState& state) {
  state = {};
  if (names_a_device(path)) {
    state.kind = FileState::Kind::other;
    return true;
  }
  HANDLE h = calls.CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
           fail_with({Reason::system, code});
  }
  const bool known = state_of(wrap(h), state);
  calls.CloseHandle(h);
  return known;
}

// The name of the mark that a run writing the file of `id` holds: a second
// run tells by it that the file is another run's output. A run takes it for an
// existing file before it opens the file for writing, so that no run finds the
// file held without it; it lets go of it after it closes the file's handle,
// but before where that close removes the file (one marked for deletion), so
// that a file index used again (a removed file's, which a file system may give
// the next new file) never finds it.
std::wstring writer_mark_name(const FileId& id) {
  wchar_t name[80];
  swprintf(name, sizeof name / sizeof name[0], L"Local\\symconv-output-%016llx-%016llx",
           static_cast<unsigned long long>(id.device), static_cast<unsigned long long>(id.file));
  return name;
}

// The mark this run holds (taken at the open for writing, or by
// lock_for_writing()), the handle and the identity of the file it marks,
// until that handle is closed, and whether that close removes the file.
HANDLE g_mark = nullptr;
HANDLE g_marked = INVALID_HANDLE_VALUE;
FileId g_marked_id;
bool g_marked_goes = false;

void let_go_of_mark() {
  if (g_mark) calls.CloseHandle(g_mark);
  g_mark = nullptr;
  g_marked = INVALID_HANDLE_VALUE;
  g_marked_goes = false;
}
void hold_mark(HANDLE mark, HANDLE h, const FileId& id) {
  let_go_of_mark();
  g_mark = mark;
  g_marked = h;
  g_marked_id = id;
}

bool mark_held(const FileId& id) {
  HANDLE mark = calls.OpenMutexW(SYNCHRONIZE, FALSE, writer_mark_name(id).c_str());
  if (mark == nullptr) return false;
  calls.CloseHandle(mark);
  return true;
}

// A file that another handle holds without sharing what the open asks: a run
// of ours writing it (its mark), or another program.
Handle fail_shared(const std::wstring& path) {
  const DWORD code = GetLastError();
  if (code != ERROR_SHARING_VIOLATION) return fail_handle({Reason::system, code});
  FileState state;
  if (!state_of_path(path, state) || state.kind != FileState::Kind::regular)
    return fail_handle({Reason::locked_by_another, 0});
  if (mark_held(state.id)) return fail_handle({Reason::held_by_another_run, 0});
  // The handle that refuses it may be this process's own (cmd's > out.sym).
  for (StdStream stream : {StdStream::output, StdStream::error}) {
    FileState own;
    if (std_state(stream, own) && own.kind == FileState::Kind::regular && own.id == state.id)
      return fail_handle({Reason::own_stream, 0});
  }
  return fail_handle({Reason::locked_by_another, 0});
}

const wchar_t* pinned_path(const Pin& pin) {
  return reinterpret_cast<const wchar_t*>(pin.leaf.data());
}

}  // namespace

Error last_error() { return g_last_error; }

namespace win32 {
void set_last_error(Error error) { g_last_error = error; }
}  // namespace win32

std::string error_text(const Error& error) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error.code, 0, text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  if (length > 0) return {text, length};
  return {text, signal_safe_error_text(error, text, sizeof text)};
}

std::size_t signal_safe_error_text(const Error& error, char* buf, std::size_t size) {
  std::size_t n = 0;
  auto put = [&](const char* s, std::size_t length) {
    for (std::size_t i = 0; i < length && n < size; ++i) buf[n++] = s[i];
  };
  // The system's words would need FormatMessage, which takes locks: its code.
  char digits[16];
  std::size_t count = 0;
  for (DWORD code = error.code; count == 0 || code != 0; code /= 10)
    digits[count++] = static_cast<char>('0' + code % 10);
  put("error ", 6);
  while (count > 0) put(&digits[--count], 1);
  return n;
}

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
// A day after the first a FAT time can hold: 1980-01-01 UTC is 1979 in local
// time west of Greenwich, which FAT and exFAT, keeping local times, cannot hold.
const std::string_view kEpochDate = "1980-01-02";

// A console, not any character device: NUL, COM and LPT are devices.
bool is_console(Handle h) {
  DWORD mode = 0;
  return calls.GetConsoleMode(native(h), &mode) != 0;
}

// The share mode is the lock: there is no file system without it.
Handle open_input(const std::string& name, FileState& state, bool& locked) {
  const std::wstring path = path_to_open(name);
  HANDLE h = calls.CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail_shared(path);
  locked = true;
  if (!state_of(wrap(h), state)) {
    const Error why = last_error();
    calls.CloseHandle(h);
    fail_with(why);
    return kNoHandle;
  }
  return wrap(h);
}

bool state_of(Handle h, FileState& state) {
  state = {};
  // FILE_TYPE_UNKNOWN is an answer only where the system says no error.
  SetLastError(NO_ERROR);
  const DWORD type = calls.GetFileType(native(h));
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return fail_system();
  switch (type) {
    case FILE_TYPE_DISK:
      break;
    case FILE_TYPE_PIPE:
      state.kind = FileState::Kind::pipe;
      return true;
    default:
      state.kind = FileState::Kind::other;
      return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!calls.GetFileInformationByHandle(native(h), &info)) {
    // Wine gives a program started from a Unix shell handles of its files
    // that it calls disk files but has no file information for: no file of
    // the system's that could be named.
    if (GetLastError() != ERROR_INVALID_HANDLE) return fail_system();
    state.kind = FileState::Kind::other;
    return true;
  }
  state = state_from(info);
  return true;
}

bool state_of_name(const std::string& name, FileState& state) {
  return state_of_path(path_to_open(name), state);
}

// The pin of a name is its path: the system has no folder handle to name
// files by. Held as the bytes of its UTF-16 units, NUL-ended.
// A symbolic link or junction on the way is followed, as on POSIX: the pin is
// the file the name leads to, by the final path the system gives for it, so
// that a failed run removes, or empties and dates, that file and not the link.
bool pin_name(const std::string& name, Pin& pin, FileState& state) {
  std::wstring path = path_to_open(name);
  if (!names_a_device(path)) {
    HANDLE h =
        calls.CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      std::wstring final(32768, L'\0');
      const DWORD n =
          calls.GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      const Error why{Reason::system, n == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE};
      calls.CloseHandle(h);
      if (n == 0 || n >= final.size()) return fail_with(why);  // where it leads is not known
      path.assign(final.data(), n);
    }
  }
  pin.folder = kNoHandle;
  pin.leaf.assign(reinterpret_cast<const char*>(path.c_str()), (path.size() + 1) * sizeof(wchar_t));
  pin.through_link = true;  // not told apart from a final path of another spelling
  return state_at(pin, state);
}

void unpin(Pin& pin) {
  pin.folder = kNoHandle;
  pin.leaf.clear();
  pin.through_link = false;
}

bool state_at(const Pin& pin, FileState& state) { return state_of_path(pinned_path(pin), state); }

Handle open_at(const Pin& pin, Access access) {
  const bool reading = access != Access::write;
  const bool writing = access != Access::read;
  // For writing: the mark first (a file held by a run of ours always shows
  // its mark), unless this run marks that file already. One that another run
  // holds is that run's.
  HANDLE early = nullptr;
  FileState at;
  if (writing && state_of_path(pinned_path(pin), at) && at.kind == FileState::Kind::regular &&
      !(g_mark && g_marked_id == at.id)) {
    early = calls.CreateMutexW(nullptr, FALSE, writer_mark_name(at.id).c_str());
    if (early && GetLastError() == ERROR_ALREADY_EXISTS) {
      calls.CloseHandle(early);
      return fail_handle({Reason::held_by_another_run, 0});
    }
  }
  // Written sharing reading, so that a reader that shares writing may read it
  // meanwhile, and deletion, so that a failed run removes it while it holds it.
  const DWORD share = access == Access::read_write_beside_own_stream || !writing
                          ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                          : FILE_SHARE_READ | FILE_SHARE_DELETE;
  const DWORD wanted = (reading ? GENERIC_READ : 0) | (writing ? GENERIC_WRITE : 0);
  HANDLE h = calls.CreateFileW(pinned_path(pin), wanted, share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (early) calls.CloseHandle(early);  // not this run's to hold: another's may show
    SetLastError(code);
    return fail_shared(pinned_path(pin));
  }
  if (early) hold_mark(early, h, at.id);
  return wrap(h);
}

Handle open_device(const std::string& name) {
  HANDLE h = calls.CreateFileW(path_to_open(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    fail_system();
    return kNoHandle;
  }
  return wrap(h);
}

Handle create_at(const Pin& pin, bool& existed) {
  HANDLE h = calls.CreateFileW(pinned_path(pin), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  existed = h == INVALID_HANDLE_VALUE &&
            (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS);
  if (h == INVALID_HANDLE_VALUE) return fail_shared(pinned_path(pin));
  return wrap(h);
}

// The file's share mode is its lock; the mark tells a run of ours.
Lock lock_for_writing(Handle h, const FileState& state) {
  if (g_mark && g_marked == native(h) && g_marked_id == state.id)
    return Lock::locked;  // at its open
  HANDLE mark = calls.CreateMutexW(nullptr, FALSE, writer_mark_name(state.id).c_str());
  if (mark == nullptr) return Lock::none;  // no mark to be had: the share mode alone
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    calls.CloseHandle(mark);
    fail_with({Reason::held_by_another_run, 0});
    return Lock::refused;
  }
  hold_mark(mark, native(h), state.id);
  return Lock::locked;
}

// The writer of a file may always set its times; its removal is the share
// modes' to allow, which no probe tells before it is tried.
bool can_date(Handle, const FileState&) { return true; }
bool can_remove(const Pin&, Handle) { return true; }

// The end of a file is set where its position is: moved to the start for it,
// and put back after, as ftruncate() leaves it. Once the end is set the file
// is empty: a position that cannot be put back then is left at the start
// (the run writes nothing after a truncation but from the start).
bool truncate(Handle h) {
  LARGE_INTEGER none{}, was{};
  if (!calls.SetFilePointerEx(native(h), none, &was, FILE_CURRENT) ||
      !calls.SetFilePointerEx(native(h), none, nullptr, FILE_BEGIN))
    return fail_system();
  if (!calls.SetEndOfFile(native(h))) {
    const Error why{Reason::system, GetLastError()};
    calls.SetFilePointerEx(native(h), was, nullptr, FILE_BEGIN);
    return fail_with(why);
  }
  calls.SetFilePointerEx(native(h), was, nullptr, FILE_BEGIN);
  return true;
}

bool date_to_epoch(Handle h) {
  SYSTEMTIME day{};
  day.wYear = 1980;
  day.wMonth = 1;
  day.wDay = 2;
  FILETIME time;
  return (SystemTimeToFileTime(&day, &time) &&
          calls.SetFileTime(native(h), nullptr, &time, &time)) ||
         fail_system();
}

Removal remove_at(const Pin& pin, const FileId& id) {
  HANDLE h = calls.CreateFileW(pinned_path(pin), DELETE | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Removal::removed;
    fail_with({Reason::system, code});
    return Removal::failed;
  }
  BY_HANDLE_FILE_INFORMATION now;
  Removal removal = Removal::removed;
  if (!calls.GetFileInformationByHandle(h, &now)) {
    fail_system();  // which file the name leads to is not known: nothing is removed
    removal = Removal::failed;
  } else if (!(id_of(now) == id)) {
    removal = Removal::not_ours;
  } else {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!calls.SetFileInformationByHandle(h, FileDispositionInfo, &disposition,
                                          sizeof disposition)) {
      fail_system();
      removal = Removal::failed;
    } else if (g_mark && g_marked_id == id) {
      g_marked_goes = true;  // at the close of the run's handle: its mark goes first
    }
  }
  const Error why = last_error();
  calls.CloseHandle(h);  // the file goes once the run's own handle is closed too
  if (removal == Removal::failed) fail_with(why);
  return removal;
}

int seek_data(Handle h, std::uint64_t& offset) {
  // Holes are read as the zeros they hold: the data goes on from `offset`.
  FileState state;
  if (!state_of(h, state)) return -1;
  if (offset >= state.size) return 0;
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!calls.SetFilePointerEx(native(h), to, nullptr, FILE_BEGIN)) {
    fail_system();
    return -1;
  }
  return 1;
}

std::ptrdiff_t read(Handle h, void* buf, std::size_t n) {
  const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  DWORD got = 0;
  if (!calls.ReadFile(native(h), buf, want, &got, nullptr)) {
    const DWORD code = GetLastError();
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;  // the writer is gone
    fail_with({Reason::system, code});
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

std::ptrdiff_t read_at(Handle h, void* buf, std::size_t n, std::uint64_t offset) {
  // A read at an offset moves the position of a handle opened for synchronous
  // use: put back after it.
  LARGE_INTEGER none{}, was{};
  if (!calls.SetFilePointerEx(native(h), none, &was, FILE_CURRENT)) {
    fail_system();
    return -1;
  }
  const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  DWORD got = 0;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const bool read_well = calls.ReadFile(native(h), buf, want, &got, &at);
  const DWORD code = GetLastError();
  if (!calls.SetFilePointerEx(native(h), was, nullptr, FILE_BEGIN)) {
    fail_system();
    return -1;
  }
  if (!read_well) {
    if (code == ERROR_HANDLE_EOF) return 0;
    fail_with({Reason::system, code});
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

bool rewind(Handle h) {
  LARGE_INTEGER start{};
  return calls.SetFilePointerEx(native(h), start, nullptr, FILE_BEGIN) || fail_system();
}

namespace {
// A console shows UTF-16: the bytes, in the ANSI code page as the program's
// lines are, go there through WriteConsoleW, whatever code page the console
// itself shows.
// In pieces of whole characters of the ANSI code page, through a buffer of
// its own: nothing is allocated, so that the end of a crash may write too.
bool write_console(HANDLE h, const char* p, std::size_t n) {
  static wchar_t units[4096];
  const UINT code_page = GetACP();
  while (n != 0) {
    std::size_t piece = std::min<std::size_t>(n, 2048);
    if (piece < n) {  // not through a double-byte character
      std::size_t whole = 0;
      for (std::size_t i = 0; i < piece;) {
        const std::size_t step =
            IsDBCSLeadByteEx(code_page, static_cast<BYTE>(p[i])) && i + 1 < n ? 2 : 1;
        if (i + step > piece) break;
        i += step;
        whole = i;
      }
      piece = whole > 0 ? whole : piece;
    }
    const int count = MultiByteToWideChar(code_page, 0, p, static_cast<int>(piece), units,
                                          static_cast<int>(std::size(units)));
    for (int done = 0; done < count;) {
      DWORD put = 0;
      if (!calls.WriteConsoleW(h, units + done, static_cast<DWORD>(count - done), &put, nullptr))
        return fail_system();
      if (put == 0) return fail_with({Reason::system, ERROR_WRITE_FAULT});
      done += static_cast<int>(put);
    }
    p += piece;
    n -= piece;
  }
  return true;
}
}  // namespace

bool write(Handle h, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  if (is_console(h)) return write_console(native(h), p, n);
  while (n != 0) {
    const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD put = 0;
    if (!calls.WriteFile(native(h), p, want, &put, nullptr)) return fail_system();
    if (put == 0) return fail_with({Reason::system, ERROR_WRITE_FAULT});
    p += put;
    n -= put;
  }
  return true;
}

// Nothing is held on Windows while it waits: a process that waits on a full
// pipe can always be ended from outside.
bool write_without_waiting(Handle h, const void* data, std::size_t n) { return write(h, data, n); }

bool close(Handle h) {
  if (native(h) != g_marked) return calls.CloseHandle(native(h)) || fail_system();
  // The mark goes first where this close removes the file (then no run finds
  // it on a file gone), else last (a run that finds the file still held finds
  // the mark too).
  if (g_marked_goes) let_go_of_mark();
  const bool closed = calls.CloseHandle(native(h));
  const DWORD code = GetLastError();
  let_go_of_mark();
  SetLastError(code);
  return closed || fail_system();
}

bool find_resource(const char* name, std::string_view& bytes) {
  bytes = {};
  HRSRC info = calls.FindResourceA(nullptr, name, MAKEINTRESOURCEA(10));  // RT_RCDATA
  if (!info) return false;
  HGLOBAL data = calls.LoadResource(nullptr, info);
  if (!data) return false;
  const void* p = calls.LockResource(data);
  if (!p) return false;
  bytes = {static_cast<const char*>(p), calls.SizeofResource(nullptr, info)};
  return true;
}

// Never a window that waits for a click: an unattended run (a scheduled task,
// a build) must end. The report goes to a debugger, if one listens.
void report_to_debugger(std::string_view text) {
  std::string line("symconv: ");
  line.append(text);
  calls.OutputDebugStringW(wide(line).c_str());
}

void exit_process(int status) {
  calls.exit(status);
  __builtin_unreachable();  // the table's exit does not return
}

}  // namespace runtime::os
