// What a run of the fast path's loop took, shared by the files built for each
// instruction set: a plain aggregate, with no functions of its own.
#pragma once

namespace symconv {

struct ScanResult {
  const char* next;  // where the lines not taken begin, or the Ctrl-Z
  char* out;         // the end of the records written
  bool after_cr;     // the last byte taken is a CR (its LF, if any, is not taken)
  bool ctrl_z;       // `next` is a Ctrl-Z: the input ends there
};

}  // namespace symconv
