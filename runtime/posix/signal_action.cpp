#include "runtime/posix/signal_action.h"

#include <cstring>

#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace {

// The action as the kernel lays it out on both.
struct KernelAction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  std::uint64_t mask;  // bit n - 1: signal n
};

}  // namespace

#ifdef __x86_64__
// Where a handler returns to: the call that restores what the signal
// interrupted. The kernel of x86-64 takes it from the action (SA_RESTORER);
// these are the bytes debuggers know a signal's frame by.
extern "C" void symconv_signal_return();
asm(".pushsection .text\n"
    ".p2align 4\n"
    ".type symconv_signal_return, @function\n"
    "symconv_signal_return:\n"
    "  movq $15, %rax\n"  // rt_sigreturn
    "  syscall\n"
    ".size symconv_signal_return, . - symconv_signal_return\n"
    ".popsection\n");
#ifndef SA_RESTORER
#define SA_RESTORER 0x04000000
#endif
#endif

namespace runtime::os::posix {

int signal_action(int sig, const struct sigaction* action, struct sigaction* old) {
  KernelAction in, out;
  if (action) {
    in.handler = action->sa_handler;
    in.flags = static_cast<unsigned long>(action->sa_flags);
#ifdef __x86_64__
    in.flags |= SA_RESTORER;
    in.restorer = symconv_signal_return;
#else
    in.restorer = nullptr;  // the kernel's own (AArch64: in the vDSO)
#endif
    std::memcpy(&in.mask, &action->sa_mask, sizeof in.mask);  // signals 1 to 64 come first
  }
  const long done = ::syscall(SYS_rt_sigaction, sig, action ? &in : nullptr, old ? &out : nullptr,
                              sizeof in.mask);
  if (done == 0 && old) {
    old->sa_handler = out.handler;
    old->sa_flags = static_cast<int>(out.flags);
    std::memcpy(&old->sa_mask, &out.mask, sizeof out.mask);
  }
  return static_cast<int>(done);
}

}  // namespace runtime::os::posix

#else

namespace runtime::os::posix {

int signal_action(int sig, const struct sigaction* action, struct sigaction* old) {
  return ::sigaction(sig, action, old);
}

}  // namespace runtime::os::posix

#endif
