// The fast path's entry: the variants and the best of them (a kernel of
// fast_path_<set>.cpp, one per instruction set), the buffered lines cut into
// pieces, and the end at a Ctrl-Z among them. What it needs of the buffers:
// fast_path_contract.h.
#include "Unit1/fast_path.h"

#include <algorithm>
#include <cstring>

#include "Unit1/fast_path_contract.h"
#include "Unit1/fast_path_piece.h"
#include "Unit1/fast_path_variants.h"

#if SYMCONV_FAST_PATH_X86
#include "Unit1/fast_path_isa.h"
#endif

namespace symconv {

#if SYMCONV_FAST_PATH_X86
PieceResult convert_piece_sse2(const char* p, const char* q, char* out, bool look_for_ctrl_z);
PieceResult convert_piece_avx2(const char* p, const char* q, char* out, bool look_for_ctrl_z);
#elif SYMCONV_FAST_PATH_NEON
PieceResult convert_piece_neon(const char* p, const char* q, char* out, bool look_for_ctrl_z);
#endif

namespace {

bool always() { return true; }

#if SYMCONV_FAST_PATH_X86
bool has_avx2() { return SYMCONV_AVX2_CPU_SUPPORTED(); }

#endif

constexpr FastPathVariant kVariants[] = {
    {"lines", nullptr, always},
#if SYMCONV_FAST_PATH_X86
    {"sse2", convert_piece_sse2, always},  // every x86-64 processor has it
    {"avx2", convert_piece_avx2, has_avx2},
#elif SYMCONV_FAST_PATH_NEON
    {"neon", convert_piece_neon, always},  // every AArch64 processor has it
#endif
};

}  // namespace

std::span<const FastPathVariant> fast_path_variant_table() { return kVariants; }

const FastPath& best_fast_path() {
  static const FastPath best = [] {
    FastPath fast{nullptr, fast_path::kPiece};
    for (const FastPathVariant& v : kVariants) {
      if (v.supported()) fast.kernel = v.kernel;
    }
    return fast;
  }();
  return best;
}

namespace {

// Converts the line starts in [p, q), cut into pieces as the writer has room
// for them. The stop of the last piece; for Stop::ctrl_z_ahead, `at` is the
// start of the piece that saw it, and nothing of it is converted.
// A record's name holding an LF sets `lf_in_name`.
PieceResult cut_into_pieces(const FastPath& fast, const char* p, const char* q,
                            runtime::LineWriter& out, bool look_for_ctrl_z, bool& lf_in_name) {
  PieceResult r{PieceResult::Stop::piece_end, nullptr, nullptr};
  while (p < q) {
    const runtime::LineWriter::Space space = out.room();
    const std::size_t room = static_cast<std::size_t>(space.end - space.begin) - fast_path::kSpill;
    const char* const piece_end = p + std::min({fast.piece, static_cast<std::size_t>(q - p), room});
    r = fast.kernel(p, piece_end, space.begin, look_for_ctrl_z);
    if (r.stop == PieceResult::Stop::ctrl_z_ahead) return {r.stop, nullptr, p};
    out.commit(r.out);
    lf_in_name = lf_in_name || r.lf_in_name;
    if (r.stop == PieceResult::Stop::ctrl_z) return r;
    p = piece_end;
  }
  return r;
}

// The one place where the fast path meets a Ctrl-Z among the buffered lines
// [begin, end), which then ends the input: one lies at or after `from`, the
// start of a piece not converted yet, or no piece has converted anything yet
// (`from` is `begin`), and none before it. The lines before the one it cuts
// are converted here; that one is left to the line reader, and so to the
// conversion's own matching of a line, unless it began before `from` and was
// converted already. A Ctrl-Z seen past the lines (a false alarm for them)
// leaves them all to the pieces.
void end_at_ctrl_z(const FastPath& fast, runtime::LineReader& in, const char* begin,
                   const char* from, const char* end, runtime::LineWriter& out, bool& lf_in_name) {
  const char* const z =
      static_cast<const char*>(std::memchr(from, runtime::text::kCtrlZ, end - from));
  if (!z) {
    cut_into_pieces(fast, from, end, out, false, lf_in_name);
    in.consume(end, /*after_cr=*/true);
    return;
  }
  // The lines before the cut one end at a CR before the Ctrl-Z: none of them
  // holds it.
  const char* cut_line = runtime::last_cr_end(begin, z);
  if (cut_line > from) cut_into_pieces(fast, from, cut_line, out, false, lf_in_name);
  // The cut line begins after that CR's LF, which a piece's start may follow.
  if (cut_line != begin && cut_line < z && *cut_line == '\n') ++cut_line;
  in.consume(cut_line < from ? z : cut_line, false);  // one begun before `from` was converted
  in.end_input_at(z);
}

}  // namespace

bool take_buffered_lines(const FastPath& fast, runtime::LineReader& in, runtime::LineWriter& out,
                         bool& lf_in_name) {
  if (!fast.kernel || !out.can_fill_in_place()) return false;
  in.leave_ctrl_z_to_caller();
  const runtime::LineReader::Lines lines = in.buffered_lines();
  if (lines.begin == lines.end) return false;
  const std::size_t unlooked =
      std::min<std::size_t>(fast_path::kUnlookedBefore, lines.end - lines.begin);
  if (std::memchr(lines.begin, runtime::text::kCtrlZ, unlooked)) {
    end_at_ctrl_z(fast, in, lines.begin, lines.begin, lines.end, out, lf_in_name);
    return true;
  }
  const PieceResult r = cut_into_pieces(fast, lines.begin, lines.end, out, true, lf_in_name);
  if (r.stop == PieceResult::Stop::ctrl_z_ahead) {
    end_at_ctrl_z(fast, in, lines.begin, r.at, lines.end, out, lf_in_name);
  } else if (r.stop == PieceResult::Stop::ctrl_z) {
    in.consume(r.at, false);
    in.end_input_at(r.at);
  } else {
    in.consume(lines.end, /*after_cr=*/true);  // the lines end at a CR; its LF, if any, goes too
  }
  return true;
}

}  // namespace symconv
