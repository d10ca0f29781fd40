// The fast path's kernel: the algorithm, once, over the vector operations of
// one instruction set given as `Simd` (fast_path_<set>.cpp):
//   Simd::Vec, Simd::kWidth   a vector of kWidth bytes
//   load(p), load_table(t)    kWidth bytes from p; from an aligned table
//   splat(c), zero()          every byte c; every byte 0
//   eq(a, b), gt(a, b)        0xFF in each byte where a == b, where a > b (signed)
//   and_(a, b), or_(a, b)     bitwise
//   sub(a, b), subs(a, b)     bytewise a - b, wrapping; unsigned, saturating at 0
//   min(a, b)                 bytewise unsigned minimum
//   bits(v)                   bit i set when byte i has its top bit set
//   window_bits(v[]), bits32(v[])  optional: the same for a window's 64 bytes,
//                             or for 32, at once (the bytes are 00 or FF hex)
//   is_zero(v)                1 when every byte is 0, else 0 (an int, as the
//                             instructions give it)
//   lowest(m)                 the number of the lowest set bit of m, any number
//                             from 0 to 64 when m is 0
//   store(d, v)               kWidth bytes to d
//   kAlignedWindows           whether pass 1's windows are placed so that its
//                             loads at column 22 are aligned (windows_start())
// What the kernel needs of its buffers, and what it may read and write, is
// stated in fast_path_contract.h.
// Included by one source file per instruction set, each built for its own;
// everything here has internal linkage, so that no copy built for one set can
// stand in for another.
//
// There is no loop over the lines. A piece is converted in two passes:
//  1. Candidates: 64 possible line starts at a time are tested at columns 22,
//     23 and 27, in windows placed, where the set gains by it, so that the
//     loads at column 22 are aligned (windows_start()), and the offsets of
//     those that pass are listed without a branch on each window: the lowest
//     two set bits are always stored and the list moves on by the count. Real
//     symbol lines are at least 33 bytes apart, so only a window of junk has
//     more than two and takes the branch aside. Only after 512 bytes without
//     any candidate (empty or long lines; 256 at a piece's start or right
//     after such text) are the windows without one passed over, with columns
//     22 and 27 alone tested first; after 128 bytes without a pair there,
//     column 22 alone, up to its first 'F' or Ctrl-Z.
//  2. Records: each candidate is tested whole (a line start: a CR or a CR LF
//     before it; columns 1-32, so a name of at least one byte; the name's
//     length from the first CR in the 32 bytes from column 32), its record is
//     written whether it is kept or not, and the output moves on by the
//     record's length times "kept". Only a name of 32 bytes or more takes a
//     branch, to find its end.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "Unit1/fast_path_contract.h"
#include "Unit1/fast_path_piece.h"
#include "Unit1/listing_layout.h"
#include "runtime/large_static.h"
#include "runtime/text_limits.h"

// Words of bytes are read and written little-endian throughout (the suffix
// word, the bytes before a line start, the columns from 22): a big-endian
// build takes no fast path (CMakeLists.txt).
static_assert(std::endian::native == std::endian::little,
              "the fast path's kernel reads words of bytes little-endian");

namespace symconv {
namespace {

namespace fast {

using namespace layout;
using runtime::text::kCtrlZ;

// The record's suffix with its CR LF, stored as one 8-byte word (little-endian).
constexpr std::uint64_t suffix_word() {
  static_assert(kRecordSuffixSize == 6);
  std::uint64_t word = std::uint64_t{'\n'} << 56 | std::uint64_t{'\r'} << 48;
  for (std::size_t i = 0; i < kRecordSuffixSize; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(kRecordSuffix[i])} << (8 * i);
  }
  return word;
}
constexpr std::uint64_t kSuffixWord = suffix_word();
static_assert(kRecordHead == 6 && kAddressDigits == 4);

// In the 8 bytes from column 22 (little-endian): bit 5 of the four digits, and
// what turns the 'H' after them into the record's separator.
constexpr std::uint64_t kDigitsCaseBits = 0x0000'0020'2020'2000;
constexpr std::uint64_t kSuffixToSeparator = std::uint64_t{kSuffix ^ kRecordSeparator} << 40;
static_assert(kSuffixColumn - kPrefixColumn == 5 && kRecordHead == 6);

// The two bytes before a line start, read at once (little-endian): a CR right
// before it, or a CR LF.
constexpr std::uint16_t kCrLf = '\r' | '\n' << 8;
inline unsigned starts_a_line(const char* s) {
  std::uint16_t before;
  std::memcpy(&before, s - 2, 2);
  return static_cast<unsigned>(s[-1] == '\r') | static_cast<unsigned>(before == kCrLf);
}

// Columns 1-32 of a symbol line in range, as two tests per byte, each passed
// when (b | fold) - low, as a byte, is at most `width`, or b - low2 is at most
// width2. The first takes the letters in either case (the address is read as
// hex), the second the digits:
//   1-21 ' ', 22 'F', 23 'E' or 'F', 24-26 hex digits, 27 'H', 28-32 anything
//   but a CR (b - 0E hex is at most FE): the line goes on to a name of at least
//   one byte.
struct LeadTables {
  alignas(32) unsigned char fold[32];
  alignas(32) unsigned char low[32];
  alignas(32) unsigned char width[32];
  alignas(32) unsigned char low2[32];
  alignas(32) unsigned char width2[32];
};

constexpr LeadTables lead_tables() {
  LeadTables t{};
  for (std::size_t i = 0; i < 32; ++i) {
    const std::size_t column = i + 1;
    unsigned char fold = 0, low = 0, width = 0xFF, low2 = 0, width2 = 0xFF;
    if (column <= kBlankColumns) {
      low = low2 = ' ', width = width2 = 0;
    } else if (column == kPrefixColumn) {
      low = low2 = kPrefix, width = width2 = 0;
    } else if (column == kAddressColumn) {  // E000 to FFFF: the first digit is E or F
      fold = 0x20, low = 'e', width = 1, low2 = 'E', width2 = 1;
    } else if (column < kAddressColumn + kAddressDigits) {
      fold = 0x20, low = 'a', width = 5, low2 = '0', width2 = 9;
    } else if (column == kSuffixColumn) {
      low = low2 = kSuffix, width = width2 = 0;
    } else {  // the line goes on to its name
      low = low2 = '\r' + 1, width = width2 = 0xFE;
    }
    t.fold[i] = fold, t.low[i] = low, t.width[i] = width, t.low2[i] = low2, t.width2[i] = width2;
  }
  return t;
}
constexpr LeadTables kLead = lead_tables();
static_assert(kSuffixColumn <= 32 && kNameColumn == 32);

// Column 23 in pass 1: a byte above 'D', taken as signed, as one compare does.
// E, F, e and f pass; the digits and A-D, the first digits of F0000H-FDFFFH,
// do not. What else passes (G-Z, a-z and a few more) the whole test of pass 2
// turns away.
constexpr char kColumn23Above = 'D';
constexpr bool column23_passes(unsigned char b) {
  return static_cast<signed char>(b) > kColumn23Above;
}
constexpr bool column23_filters() {
  for (const unsigned char b : std::string_view("EFef")) {
    if (!column23_passes(b)) return false;
  }
  for (const unsigned char b : std::string_view("0123456789ABCD")) {
    if (column23_passes(b)) return false;
  }
  return true;
}
static_assert(column23_filters());

// The vector steps of the two passes, each over the 64 possible line starts of
// a window at s (pass 1) or over one candidate at s (pass 2).
template <class Simd>
constexpr std::size_t kPerWindow = 64 / Simd::kWidth;
template <class Simd>
constexpr std::size_t kPer32 = 32 / Simd::kWidth;

// Pass 1 at columns 22 and 27: for each of the window's possible line starts,
// whether column 22 is 'F' and column 27 is 'H'. The Ctrl-Z bytes at column 22
// are added to `seen`.
template <class Simd>
struct Pairs {
  typename Simd::Vec v[kPerWindow<Simd>];
};
template <class Simd>
inline Pairs<Simd> pairs(const char* s, typename Simd::Vec& seen) {
  Pairs<Simd> w;
  for (std::size_t i = 0; i < kPerWindow<Simd>; ++i) {
    const typename Simd::Vec prefix = Simd::load(s + Simd::kWidth * i + (kPrefixColumn - 1));
    const typename Simd::Vec suffix = Simd::load(s + Simd::kWidth * i + (kSuffixColumn - 1));
    w.v[i] =
        Simd::and_(Simd::eq(prefix, Simd::splat(kPrefix)), Simd::eq(suffix, Simd::splat(kSuffix)));
    seen = Simd::or_(seen, Simd::eq(prefix, Simd::splat(kCtrlZ)));
  }
  return w;
}

// True when no possible line start of two windows passed pairs().
template <class Simd>
inline bool none(const Pairs<Simd>& a, const Pairs<Simd>& b) {
  typename Simd::Vec all = Simd::or_(a.v[0], b.v[0]);
  for (std::size_t i = 1; i < kPerWindow<Simd>; ++i)
    all = Simd::or_(all, Simd::or_(a.v[i], b.v[i]));
  return Simd::is_zero(all);
}

// True when no byte at column 22 of the 128 possible line starts from s is
// the 'F' of a candidate or a Ctrl-Z: those line starts hold no candidate, and
// pairs() would add nothing to `seen`.
template <class Simd>
inline bool no_prefix_in_two(const char* s) {
  typename Simd::Vec hit = Simd::zero();
  for (std::size_t i = 0; i < 2 * kPerWindow<Simd>; ++i) {
    const typename Simd::Vec prefix = Simd::load(s + Simd::kWidth * i + (kPrefixColumn - 1));
    hit = Simd::or_(hit, Simd::or_(Simd::eq(prefix, Simd::splat(kPrefix)),
                                   Simd::eq(prefix, Simd::splat(kCtrlZ))));
  }
  return Simd::is_zero(hit);
}

// The 64-bit mask of a window's vectors, bit i from the top bit of byte i:
// the set's own operation for a whole window where it has one
// (Simd::window_bits), else bits() of each vector, put together.
template <class Simd>
inline std::uint64_t window_mask(const typename Simd::Vec (&v)[kPerWindow<Simd>]) {
  if constexpr (requires { Simd::window_bits(v); }) {
    return Simd::window_bits(v);
  } else {
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < kPerWindow<Simd>; ++i)
      m |= std::uint64_t{Simd::bits(v[i])} << (Simd::kWidth * i);
    return m;
  }
}

// Bit i set when s + i passed pairs() and column 23 passes column23_passes().
template <class Simd>
inline std::uint64_t starts(const char* s, const Pairs<Simd>& w) {
  typename Simd::Vec passed[kPerWindow<Simd>];
  for (std::size_t i = 0; i < kPerWindow<Simd>; ++i) {
    const typename Simd::Vec digit = Simd::load(s + Simd::kWidth * i + (kAddressColumn - 1));
    passed[i] = Simd::and_(w.v[i], Simd::gt(digit, Simd::splat(kColumn23Above)));
  }
  return window_mask<Simd>(passed);
}

// Not zero when a Ctrl-Z lies in s .. s + 63.
template <class Simd>
inline typename Simd::Vec ctrl_z_in(const char* s) {
  typename Simd::Vec hit = Simd::zero();
  for (std::size_t i = 0; i < kPerWindow<Simd>; ++i) {
    hit = Simd::or_(hit, Simd::eq(Simd::load(s + Simd::kWidth * i), Simd::splat(kCtrlZ)));
  }
  return hit;
}

// 1 when columns 1-32 at s are those of a symbol line in range (kLead), else 0.
template <class Simd>
inline unsigned lead_ok(const char* s) {
  typename Simd::Vec failed = Simd::zero();
  for (std::size_t i = 0; i < kPer32<Simd>; ++i) {
    const std::size_t at = Simd::kWidth * i;
    const typename Simd::Vec v = Simd::load(s + at);
    const typename Simd::Vec t1 =
        Simd::subs(Simd::sub(Simd::or_(v, Simd::load_table(kLead.fold + at)),
                             Simd::load_table(kLead.low + at)),
                   Simd::load_table(kLead.width + at));
    const typename Simd::Vec t2 = Simd::subs(Simd::sub(v, Simd::load_table(kLead.low2 + at)),
                                             Simd::load_table(kLead.width2 + at));
    failed = Simd::or_(failed, Simd::min(t1, t2));  // zero in a byte that passed either test
  }
  return static_cast<unsigned>(Simd::is_zero(failed));
}

// The 32-bit mask of 32 bytes of 00 and FF hex: the set's own operation for
// them where it has one (Simd::bits32), else bits() of each vector.
template <class Simd>
inline std::uint32_t mask32(const typename Simd::Vec (&v)[kPer32<Simd>]) {
  if constexpr (requires { Simd::bits32(v); }) {
    return Simd::bits32(v);
  } else {
    std::uint32_t m = 0;
    for (std::size_t i = 0; i < kPer32<Simd>; ++i)
      m |= static_cast<std::uint32_t>(Simd::bits(v[i])) << (Simd::kWidth * i);
    return m;
  }
}

// Bit i set when s[i] is the byte, for i in 0..31.
template <class Simd>
inline std::uint32_t byte_mask(const char* s, char byte) {
  typename Simd::Vec hits[kPer32<Simd>];
  for (std::size_t i = 0; i < kPer32<Simd>; ++i)
    hits[i] = Simd::eq(Simd::load(s + Simd::kWidth * i), Simd::splat(byte));
  return mask32<Simd>(hits);
}
template <class Simd>
inline std::uint32_t end_mask(const char* s) {
  typename Simd::Vec ends[kPer32<Simd>];
  for (std::size_t i = 0; i < kPer32<Simd>; ++i) {
    const typename Simd::Vec v = Simd::load(s + Simd::kWidth * i);
    ends[i] = Simd::or_(Simd::eq(v, Simd::splat('\r')), Simd::eq(v, Simd::splat(kCtrlZ)));
  }
  return mask32<Simd>(ends);
}

template <class Simd>
inline void copy32(char* d, const char* s) {
  for (std::size_t i = 0; i < kPer32<Simd>; ++i) {
    Simd::store(d + Simd::kWidth * i, Simd::load(s + Simd::kWidth * i));
  }
}

using fast_path::kMaxPiece;

// Where pass 1's windows start for the piece from p: p itself, or, for a set
// with kAlignedWindows, where column 22 of a window's first possible line
// start lies on a vector's boundary, fewer than kWidth bytes before p. Then
// the loads at column 22 are aligned, and of those at columns 23 and 27 only
// half cross a cache line, against half of all of them from p; a piece takes
// one window more.
template <class Simd>
inline const char* windows_start(const char* p) {
  static_assert(Simd::kWidth <= fast_path::kWidestVector);
  if constexpr (!Simd::kAlignedWindows) return p;
  const std::uintptr_t column22 = reinterpret_cast<std::uintptr_t>(p + (kPrefixColumn - 1));
  return p - (column22 & (Simd::kWidth - 1));
}

// Pass 1 over the line starts [p, q), in windows from `base`
// (windows_start()): the offsets from base of the candidates, in order, from
// `list` on; one past the last. `seen` gathers the Ctrl-Z test of the bytes
// looked at from column 22 of p on.
template <class Simd>
inline std::uint16_t* list_candidates(const char* base, [[maybe_unused]] const char* p,
                                      const char* q, std::uint16_t* list,
                                      typename Simd::Vec& seen) {
  // Stores the candidates of window `at`, mask m.
  auto note = [&list](std::size_t at, std::uint64_t m) {
    const std::uint64_t rest = m & (m - 1);
    list[0] = static_cast<std::uint16_t>(at + Simd::lowest(m));
    list[1] = static_cast<std::uint16_t>(at + Simd::lowest(rest));
    const unsigned count = static_cast<unsigned>(__builtin_popcountll(m));
    if (count > 2) [[unlikely]] {
      std::uint16_t* more_at = list + 2;
      for (std::uint64_t more = rest & (rest - 1); more != 0; more &= more - 1) {
        *more_at++ = static_cast<std::uint16_t>(at + Simd::lowest(more));
      }
    }
    list += count;
  };
  const std::size_t len = static_cast<std::size_t>(q - base);
  const std::size_t whole = len & ~std::size_t{63};
  auto starts_at = [&](std::size_t at) {
    return starts<Simd>(base + at, pairs<Simd>(base + at, seen));
  };
  std::size_t at = 0;
  if constexpr (Simd::kAlignedWindows) {
    // The first window without the line starts before p, and its Ctrl-Z test
    // from p's column 22 on: the bytes before it are no line's of the piece.
    typename Simd::Vec unused = Simd::zero();
    std::uint64_t m = starts<Simd>(base, pairs<Simd>(base, unused)) & ~std::uint64_t{0}
                                                                          << (p - base);
    if (len < 64) m &= (std::uint64_t{1} << len) - 1;
    note(0, m);
    seen = Simd::or_(seen, ctrl_z_in<Simd>(p + (kPrefixColumn - 1)));
    at = 64;
  }
  // 256 possible line starts at a time, all four windows noted whether they
  // hold a candidate or not: in a symbol list most 256 bytes hold one, but
  // which do not follows the data, and a branch on it would mispredict. Where
  // two 256 bytes in a row gave none (empty lines, long lines, text that is no
  // symbol list), which is rare in a symbol list, the text is taken to be
  // such: from there 128 bytes at a time are first tested at columns 22 and 27
  // alone, which is all that such text needs, and only those with candidates
  // are noted, until two 128 bytes in a row hold one. At a piece's start, and
  // right after such text, 256 bytes without a candidate are enough to go back
  // to it.
  const std::uint16_t* noted_one_back = list;
  const std::uint16_t* noted_two_back = list;
  while (at + 256 <= whole) {
    const std::uint64_t m0 = starts_at(at), m1 = starts_at(at + 64), m2 = starts_at(at + 128),
                        m3 = starts_at(at + 192);
    note(at, m0);
    note(at + 64, m1);
    note(at + 128, m2);
    note(at + 192, m3);
    at += 256;
    const bool none_in_two = list == noted_two_back;
    noted_two_back = noted_one_back;
    noted_one_back = list;
    if (none_in_two) [[unlikely]] {
      for (bool after_one = false; at + 256 <= whole; at += 128) {
        const char* const s = base + at;
        const Pairs<Simd> w0 = pairs<Simd>(s, seen), w1 = pairs<Simd>(s + 64, seen);
        if (none<Simd>(w0, w1)) {  // most of such text ends here, column 23 never loaded
          after_one = false;
          // What follows text with no pair may have no 'F' at column 22 at all
          // (empty lines): it needs that column alone, up to the first 'F' or
          // Ctrl-Z there.
          while (at + 384 <= whole && no_prefix_in_two<Simd>(base + at + 128)) at += 128;
          continue;
        }
        const std::uint64_t q0 = starts<Simd>(s, w0), q1 = starts<Simd>(s + 64, w1);
        if ((q0 | q1) == 0) {
          after_one = false;
          continue;
        }
        note(at, q0);
        note(at + 64, q1);
        if (after_one) {
          at += 128;
          break;
        }
        after_one = true;
      }
      noted_one_back = noted_two_back = list;
    }
  }
  for (; at < whole; at += 64) note(at, starts_at(at));
  if (at < len) {  // the last window, past the piece's end
    note(at, starts_at(at) & ((std::uint64_t{1} << (len - at)) - 1));
  }
  return list;
}

// A name of 32 bytes or more, at s + 31: where it ends, at a CR, at a Ctrl-Z
// (`ctrl_z` then set), or at the cut of its line.
template <class Simd>
inline std::size_t long_name(const char* s, bool& ctrl_z) {
  const char* const name = s + (kNameColumn - 1);
  for (std::size_t at = 32; at < kMaxName; at += 32) {
    if (const std::uint32_t m = end_mask<Simd>(name + at)) {
      const std::size_t len = at + static_cast<std::size_t>(__builtin_ctz(m));
      if (len >= kMaxName) return kMaxName;
      ctrl_z = name[len] == kCtrlZ;
      return len;
    }
  }
  return kMaxName;
}

// The candidates of a piece. Not on the stack: each of its pages would be
// probed there (stack-clash protection) on every call, however short the
// piece; out of it, only the pages a piece's candidates reach are ever
// touched. One thread converts; each kernel's file has its own.
SYMCONV_LARGE_STATIC std::uint16_t g_list[kMaxPiece + 2];

template <class Simd>
PieceResult convert_piece(const char* p, const char* q, char* o, bool look_for_ctrl_z) {
  std::uint16_t* const list = g_list;
  typename Simd::Vec seen = Simd::zero();
  const char* const base = windows_start<Simd>(p);
  const std::uint16_t* const list_end = list_candidates<Simd>(base, p, q, list, seen);
  if (look_for_ctrl_z &&
      !Simd::is_zero(Simd::or_(seen, ctrl_z_in<Simd>(q + (kPrefixColumn - 1))))) {
    return {PieceResult::Stop::ctrl_z_ahead, o, nullptr};
  }
  // The LFs of the names written: a name ends at its CR, so an LF before it is
  // in the name.
  std::uint32_t lfs_in_names = 0;
  for (const std::uint16_t* at = list; at != list_end; ++at) {
    const char* const s = base + *at;
    const unsigned lead = lead_ok<Simd>(s) & starts_a_line(s);
    const char* const name = s + (kNameColumn - 1);
    const std::uint32_t crs = byte_mask<Simd>(name, '\r');
    if (byte_mask<Simd>(name, '\n') & (crs - 1)) [[unlikely]]
      lfs_in_names |= lead;
    // The head from columns 22-29 in one word: the 'F' as it is, the digits in
    // upper case (of the hex digits only the letters have bit 40 hex set), the
    // 'H' made the separator; the name goes over the two bytes after it.
    std::uint64_t head;
    std::memcpy(&head, s + (kPrefixColumn - 1), 8);
    head &= ~((head >> 1) & kDigitsCaseBits);
    head ^= kSuffixToSeparator;
    std::memcpy(o, &head, 8);
    copy32<Simd>(o + kRecordHead, name);
    if (crs != 0) [[likely]] {
      const std::size_t name_len = static_cast<std::size_t>(__builtin_ctz(crs));
      std::memcpy(o + kRecordHead + name_len, &kSuffixWord, 8);
      o += lead * (kRecordHead + name_len + 8);
      continue;
    }
    if (!lead) continue;
    bool ends_input = false;
    const std::size_t name_len = long_name<Simd>(s, ends_input);
    for (std::size_t at = 32; at < name_len; at += 32)
      copy32<Simd>(o + kRecordHead + at, name + at);
    std::memcpy(o + kRecordHead + name_len, &kSuffixWord, 8);
    o += kRecordHead + name_len + 8;
    if (std::memchr(name, '\n', name_len)) lfs_in_names = 1;
    if (ends_input) return {PieceResult::Stop::ctrl_z, o, name + name_len, lfs_in_names != 0};
  }
  return {PieceResult::Stop::piece_end, o, nullptr, lfs_in_names != 0};
}

}  // namespace fast

}  // namespace
}  // namespace symconv
