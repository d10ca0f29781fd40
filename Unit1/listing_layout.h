// The columns of a symbol line and the parts of a symbol record, in one place.
// Constants only, no functions: the files built for one instruction set include
// it too, and nothing compiled there may be shared with other files.
//
// Columns are 1-based byte positions in a line of at most kMaxLine bytes:
//   1-21   blanks (space bytes)
//   22     'F'
//   23-26  four hexadecimal address digits, value E000 to FFFF
//   27     'H'
//   28-31  any bytes
//   32-    the symbol name, to the end of the line
// The record: 'F', the address in four uppercase digits, ',', the name, "(3), 3".
#pragma once

#include <cstddef>

#include "runtime/text_limits.h"

namespace symconv::layout {

inline constexpr std::size_t kMaxLine = runtime::text::kMaxLine;  // longer lines are cut there
inline constexpr std::size_t kBlankColumns = 21;
inline constexpr std::size_t kPrefixColumn = 22;
inline constexpr std::size_t kAddressColumn = 23;
inline constexpr std::size_t kAddressDigits = 4;
inline constexpr std::size_t kSuffixColumn = 27;
inline constexpr std::size_t kNameColumn = 32;
inline constexpr std::size_t kMaxName = kMaxLine - (kNameColumn - 1);  // 224

inline constexpr char kPrefix = 'F';
inline constexpr char kSuffix = 'H';
inline constexpr char kRecordSeparator = ',';
inline constexpr char kRecordSuffix[] = "(3), 3";
inline constexpr std::size_t kRecordSuffixSize = sizeof kRecordSuffix - 1;
inline constexpr std::size_t kRecordHead = 1 + kAddressDigits + 1;  // 'F', digits, ','
inline constexpr std::size_t kMaxRecord = kRecordHead + kMaxName + kRecordSuffixSize;  // 236
inline constexpr std::size_t kMaxRecordLine = kMaxRecord + 2;  // with its CR LF

// A record line is never longer than the line it comes from with its line end,
// so a piece's records take no more room than its lines.
static_assert(kRecordHead + kRecordSuffixSize + 2 <= (kNameColumn - 1) + 1);

static_assert(kBlankColumns + 1 == kPrefixColumn && kPrefixColumn + 1 == kAddressColumn &&
              kAddressColumn + kAddressDigits == kSuffixColumn && kSuffixColumn < kNameColumn);

}  // namespace symconv::layout
