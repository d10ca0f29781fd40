// The fast path's entry: the choice of a kernel (fast_path_<set>.cpp, one per
// instruction set), the pieces a block's whole lines are cut into, and the end
// at a Ctrl-Z.
#include "Unit1/fast_path.h"

#include <algorithm>
#include <cstring>

#include "Unit1/fast_path_piece.h"
#include "Unit1/listing_layout.h"
#include "Unit1/symbol_list.h"
#include "runtime/block_sizes.h"

#if SYMCONV_FAST_PATH
#include "Unit1/fast_path_isa.h"
#endif

namespace symconv {
namespace {

// A piece is 16 KiB of the block, or less where the writer has less room: its
// list of candidates stays in the first-level cache, and the writer's carry
// holds what it writes past a full block.
constexpr std::size_t kPiece = 16 * 1024;
constexpr std::size_t kPieceSpill = 2 * layout::kMaxRecordLine;  // see ConvertPiece
static_assert(kPiece + runtime::text::kFastPathRoom <= runtime::kOutputCarry);
// The writer's fast-path room holds a piece's spill, with room left for the
// piece's own lines.
static_assert(kPieceSpill < runtime::text::kFastPathRoom);

std::size_t g_piece = kPiece;

}  // namespace

void use_fast_path_pieces(std::size_t bytes) {
  g_piece = bytes < 1 ? 1 : bytes < kPiece ? bytes : kPiece;
}

#if SYMCONV_FAST_PATH

PieceResult convert_piece_sse2(const char* p, const char* q, char* out, bool look_for_ctrl_z);
PieceResult convert_piece_avx2(const char* p, const char* q, char* out, bool look_for_ctrl_z);

namespace {

bool has_avx2() {
  __builtin_cpu_init();
  return SYMCONV_AVX2_CPU_SUPPORTED();
}

ConvertPiece best_kernel() { return has_avx2() ? convert_piece_avx2 : convert_piece_sse2; }

ConvertPiece g_kernel = best_kernel();

}  // namespace

bool use_fast_path_variant(std::string_view name) {
  if (name == "lines") {
    g_kernel = nullptr;
  } else if (name == "sse2") {
    g_kernel = convert_piece_sse2;
  } else if (name == "avx2" && has_avx2()) {
    g_kernel = convert_piece_avx2;
  } else {
    return false;
  }
  return true;
}

void use_best_fast_path() {
  g_kernel = best_kernel();
  use_fast_path_pieces(kPiece);
}

#else

// Without vector instructions every line goes through the line reader.
namespace {
constexpr ConvertPiece g_kernel = nullptr;
}  // namespace

bool use_fast_path_variant(std::string_view name) { return name == "lines"; }
void use_best_fast_path() { use_fast_path_pieces(kPiece); }

#endif

namespace {

// The bytes before a piece that no piece looks at for a Ctrl-Z (ConvertPiece).
constexpr std::size_t kUnlooked = layout::kPrefixColumn - 1;

// Converts the line starts in [p, q), in pieces as the writer has room for
// them. The stop of the last piece.
PieceResult convert_pieces(const char* p, const char* q, runtime::LineWriter& out,
                           bool look_for_ctrl_z) {
  PieceResult r{PieceResult::Stop::piece_end, nullptr, nullptr};
  while (p < q) {
    const runtime::LineWriter::Space space = out.fast_path_space();
    const std::size_t room = static_cast<std::size_t>(space.end - space.begin) - kPieceSpill;
    const char* const piece_end = p + std::min({g_piece, static_cast<std::size_t>(q - p), room});
    r = g_kernel(p, piece_end, space.begin, look_for_ctrl_z);
    if (r.stop == PieceResult::Stop::ctrl_z_ahead) return {r.stop, nullptr, p};
    out.commit(r.out);
    if (r.stop == PieceResult::Stop::ctrl_z) return r;
    p = piece_end;
  }
  return r;
}

// A Ctrl-Z lies at or after `from` (a piece's start) among the whole lines
// [begin, end), and none before it: the lines up to it are converted, the last
// one cut at it, and the input ends there.
const char* convert_up_to_ctrl_z(const char* begin, const char* from, const char* end,
                                 runtime::LineWriter& out) {
  const char* const z =
      static_cast<const char*>(std::memchr(from, runtime::text::kCtrlZ, end - from));
  if (!z) return convert_pieces(from, end, out, false).at;  // a false alarm: none there
  // Where the line cut by the Ctrl-Z begins: after the last CR before it.
  const char* last = runtime::last_cr_end(begin, z);
  const bool after_a_cr = last != begin;
  if (last > from) {
    const PieceResult r = convert_pieces(from, last, out, false);
    if (r.stop == PieceResult::Stop::ctrl_z) return r.at;
  }
  if (after_a_cr && last < z && *last == '\n') ++last;  // the LF of the CR before it
  // A line begun before `from` was converted already, with its name ending
  // before the Ctrl-Z or cut before it.
  Symbol symbol;
  if (last >= from &&
      match_symbol_line({last, std::min<std::size_t>(z - last, layout::kMaxLine)}, symbol)) {
    out.end_line(format_record(symbol, out.begin_line(layout::kMaxRecord)));
  }
  return z;
}

}  // namespace

bool convert_buffered_lines(runtime::LineReader& in, runtime::LineWriter& out) {
  if (!g_kernel || !out.has_fast_path_space()) return false;
  in.defer_ctrl_z();
  const runtime::LineReader::WholeLines lines = in.whole_lines();
  if (lines.begin == lines.end) return false;
  const std::size_t unlooked = std::min<std::size_t>(kUnlooked, lines.end - lines.begin);
  const char* ctrl_z = nullptr;
  if (std::memchr(lines.begin, runtime::text::kCtrlZ, unlooked)) {
    ctrl_z = convert_up_to_ctrl_z(lines.begin, lines.begin, lines.end, out);
  } else {
    const PieceResult r = convert_pieces(lines.begin, lines.end, out, true);
    if (r.stop == PieceResult::Stop::ctrl_z_ahead) {
      ctrl_z = convert_up_to_ctrl_z(lines.begin, r.at, lines.end, out);
    } else if (r.stop == PieceResult::Stop::ctrl_z) {
      ctrl_z = r.at;
    }
  }
  if (ctrl_z) {
    in.take_to_ctrl_z(ctrl_z);
  } else {
    in.take(lines.end, /*after_cr=*/true);  // the lines end at a CR; its LF, if any, goes too
  }
  return true;
}

}  // namespace symconv
