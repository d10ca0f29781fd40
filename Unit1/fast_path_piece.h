// What the fast path's kernel for one instruction set makes of one piece of a
// block's whole lines: shared by the dispatcher and the files built for each
// instruction set, a plain aggregate with no functions of its own.
#pragma once

namespace symconv {

struct PieceResult {
  enum class Stop {
    piece_end,     // every line start in the piece is converted
    ctrl_z_ahead,  // a Ctrl-Z lies in or just past the piece: nothing is converted
    ctrl_z,        // a symbol line ends at a Ctrl-Z, which ends the input
  };
  Stop stop;
  char* out;  // the end of the records written
  // For Stop::ctrl_z: the Ctrl-Z, where the input ends. For Stop::ctrl_z_ahead
  // (from cut_into_pieces()): the start of the piece that saw it.
  const char* at;
  // A record written holds an LF in its name (its listing's lines seem to end
  // in LF alone).
  bool lf_in_name = false;
};

// Converts the line starts in [p, q) (a line start is a byte after a CR, or
// after a CR LF): the kernel, whose contract fast_path_contract.h states.
using ConvertPiece = PieceResult (*)(const char* p, const char* q, char* out, bool look_for_ctrl_z);

}  // namespace symconv
