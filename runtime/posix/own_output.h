// The run's own output on POSIX: the regular file that the run created or
// truncated, which a failed run or a signal that ends the run removes. Inner
// part of the POSIX backend (os_posix.cpp); nothing above it knows of it.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace runtime::os::posix {

// Both are the same file on the same device.
inline bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The access and writing times of a file that a failed run could not remove:
// the epoch, so that a build takes it for out of date.
inline constexpr struct timespec kEpochTimes[2] = {{0, 0}, {0, 0}};

// Installs the handlers of every signal whose default action ends the process
// (the asynchronous ones and the crashes, these on a stack of their own), so
// that each removes the own output first. A signal ignored now stays ignored.
// Called once, first of all.
void install_removing_handlers();

// Holds of the asynchronous removing signals: while one is open they wait, and
// the last one to end lets them in. Never across a call that can wait.
void hold_removing_signals();
void release_removing_signals();
// Ends every hold at once: a signal that came meanwhile is acted on now.
void release_all_holds();

// Makes the regular file at fd, opened under `name` and not truncated yet, the
// run's own: 0, or the error that keeps it from being so (the file must then
// not be written). Standard output is never made its own (0 all the same).
int arm_own_output(int fd, const std::string& name, const struct stat& opened);
void disarm_own_output();
bool is_own_output(int fd);

// The lines a signal's handler writes to standard error when it cannot remove
// the own output: it emptied it instead, or it could not do that either.
void prepare_removal_reports(std::string_view emptied, std::string_view left);

// Removes the own output if its name in its folder is still that file: 0 (also
// when there was nothing to remove) or the error. Async-signal-safe.
int remove_own_output();

// The own output's descriptor is closed (also by a close that failed).
void own_descriptor_closed();

// Empties the own output through its descriptor (or, once that is closed,
// through its name while that still leads to it) and dates it to the epoch, so
// that a build takes it for out of date. False when that fails. Async-signal-safe.
bool empty_own_output();

}  // namespace runtime::os::posix
