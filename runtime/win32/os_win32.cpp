// The Win32 backend of the operating system interface. Names are held as
// WTF-8 (runtime/wide_text.h) and reach the system as the UTF-16 of the command
// line, through the wide calls: no name passes through the ANSI code page on
// its way to a file.
#include <windows.h>

#include <cstdlib>

#include "runtime/command_line.h"
#include "runtime/os.h"
#include "runtime/wide_text.h"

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

// The path to open for a name: the name itself, or, when its full path is too
// long for the system's plain paths (MAX_PATH, less room for a file name in a
// folder), that full path behind \\?\, which has no such limit.
std::wstring path_to_open(const std::string& name) {
  std::wstring w = wide(name);
  if (w.empty() || starts_with(w, L"\\\\?\\")) return w;
  DWORD need = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (need == 0 || need < MAX_PATH - 12) return w;
  std::wstring full(need, L'\0');
  DWORD got = GetFullPathNameW(w.c_str(), need, full.data(), nullptr);
  if (got == 0 || got >= need) return w;
  full.resize(got);
  if (starts_with(full, L"\\\\.\\")) return w;  // a device
  if (starts_with(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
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
         SetEndOfFile(h) && SetFileTime(h, nullptr, &time, &time);
}

bool same_identity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

bool identity(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info);
}

bool mark_for_deletion(HANDLE h) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition);
}

// The output file, while it is the run's own: its handle, whether that handle
// may delete it, and, for a removal by name, the path it was opened by and the
// file it was then.
struct OwnOutput {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool deletes = false;
  std::wstring path;
  BY_HANDLE_FILE_INFORMATION opened{};
};
OwnOutput g_own;

// Removes the output by its name, once its handle is closed, if the name still
// leads to the same file (volume and file index); true when it is gone or is
// not ours any more.
bool remove_by_name() {
  HANDLE h = CreateFileW(g_own.path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    g_last_error = code;
    return false;
  }
  BY_HANDLE_FILE_INFORMATION now;
  bool removed = !identity(h, now) || !same_identity(now, g_own.opened) || mark_for_deletion(h);
  if (!removed) g_last_error = GetLastError();
  CloseHandle(h);  // the file goes with it
  return removed;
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

void install_signal_handlers() {}  // no signals on Windows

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

bool is_console(Handle h) { return GetFileType(native(h)) == FILE_TYPE_CHAR; }

Handle open_input(const std::string& name) {
  HANDLE h = CreateFileW(path_to_open(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(GetLastError());
  return wrap(h);
}

bool look_up_output(const std::string& name, LookedAt& found, Handle& h) {
  found = {};
  h = kNoHandle;
  const std::wstring path = path_to_open(name);
  if (starts_with(path, L"\\\\.\\")) {  // a device or a pipe: never opened to be looked at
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
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
  if (!GetFileInformationByHandle(file, &info)) {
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
  // OPEN_ALWAYS does not truncate: a failure below leaves an existing file as it
  // was. DELETE access lets a failed run remove the file through this handle;
  // a file that another program holds without sharing its deletion, or that
  // may not be deleted through a handle, is opened without it.
  const std::wstring path = path_to_open(name);
  auto open_with = [&path](DWORD access) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  DWORD access = GENERIC_WRITE | DELETE;
  HANDLE h = open_with(access);
  if (h == INVALID_HANDLE_VALUE &&
      (GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_SHARING_VIOLATION)) {
    access = GENERIC_WRITE;
    h = open_with(access);
  }
  if (h == INVALID_HANDLE_VALUE) return fail(GetLastError());
  if (input != kNoHandle && same_file(wrap(h), input)) {
    CloseHandle(h);
    return fail(static_cast<DWORD>(kErrorIsTheListing));
  }
  BY_HANDLE_FILE_INFORMATION opened;
  const bool disk_file = identity(h, opened);
  if (looked.kind == LookedAt::Kind::regular && !(disk_file && id_of(opened) == looked.id)) {
    CloseHandle(h);
    return fail(static_cast<DWORD>(kErrorNameReplaced));
  }
  if (disk_file) {
    if (!SetEndOfFile(h)) {
      DWORD code = GetLastError();
      CloseHandle(h);
      return fail(code);
    }
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!(out && out != INVALID_HANDLE_VALUE && same_file(wrap(h), wrap(out)))) {
      g_own.handle = h;
      g_own.deletes = (access & DELETE) != 0;
      g_own.path = path;
      g_own.opened = opened;
    }
  }
  return wrap(h);
}

void keep_output(Handle h) {
  if (native(h) == g_own.handle) g_own = OwnOutput{};
}

Discarded discard_output(Handle h) {
  if (native(h) != g_own.handle) {
    CloseHandle(native(h));
    return Discarded::removed;
  }
  // Through the handle where it may delete; else, and also when the handle is
  // no longer open (a close that failed), by name once it is closed. Emptied
  // first in that case, through the handle, for a removal that is refused.
  bool removed = g_own.deletes && mark_for_deletion(native(h));
  const bool emptied = !removed && empty_and_date(native(h));
  CloseHandle(native(h));  // a file marked for deletion goes with its last handle
  if (!removed) removed = remove_by_name();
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

bool file_stamp(Handle h, FileStamp& stamp) {
  stamp = {};
  if (GetFileType(native(h)) != FILE_TYPE_DISK) return true;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(native(h), &info)) {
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
  if (!ReadFile(native(h), buf, want, &got, nullptr)) {
    DWORD code = GetLastError();
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;  // the writer is gone
    g_last_error = code;
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

bool write(Handle h, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n != 0) {
    DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD put = 0;
    if (!WriteFile(native(h), p, want, &put, nullptr)) {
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
  if (CloseHandle(native(h))) return true;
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

void show_error_box(std::string_view text) {
  std::string s(text);
  MessageBoxA(nullptr, s.c_str(), "symconv", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void exit_process(int status) { std::exit(status); }

}  // namespace runtime::os
