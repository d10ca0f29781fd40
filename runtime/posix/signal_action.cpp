#include "runtime/posix/signal_action.h"

#include <cerrno>

#ifdef SYMCONV_KERNEL_SIGNAL_ACTION
#include <sys/syscall.h>
#include <unistd.h>

#ifdef __x86_64__
// Where a handler returns to: the call that restores what the signal
// interrupted. The kernel of x86-64 takes it from the action (SA_RESTORER);
// these are the bytes debuggers know a signal's frame by. (AArch64's kernel
// has its own, in the vDSO.)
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
#endif

namespace runtime::os::posix {

#ifdef SYMCONV_KERNEL_SIGNAL_ACTION

SignalAction make_action(void (*handler)(int), std::uint64_t mask, int flags) {
  SignalAction action;
  action.handler = handler;
  action.flags = static_cast<unsigned long>(flags);
#ifdef __x86_64__
  action.flags |= SA_RESTORER;
  action.restorer = symconv_signal_return;
#else
  action.restorer = nullptr;
#endif
  action.mask = mask;
  return action;
}

namespace {
// The call itself, without the C library's variadic syscall(): the kernel's
// answer, or minus its error.
long kernel_sigaction(int sig, const SignalAction* action, SignalAction* old) {
  constexpr long kMaskSize = sizeof(SignalAction::mask);
#ifdef __x86_64__
  long answer;
  register long mask_size asm("r10") = kMaskSize;
  asm volatile("syscall"
               : "=a"(answer)
               : "0"(long{SYS_rt_sigaction}), "D"(long{sig}), "S"(action), "d"(old), "r"(mask_size)
               : "rcx", "r11", "memory");
  return answer;
#else
  register long number asm("x8") = SYS_rt_sigaction;
  register long first asm("x0") = sig;
  register const SignalAction* second asm("x1") = action;
  register SignalAction* third asm("x2") = old;
  register long fourth asm("x3") = kMaskSize;
  asm volatile("svc 0"
               : "+r"(first)
               : "r"(number), "r"(second), "r"(third), "r"(fourth)
               : "memory");
  return first;
#endif
}
}  // namespace

int signal_action(int sig, const SignalAction* action, SignalAction* old) {
  const long answer = kernel_sigaction(sig, action, old);
  if (answer >= 0) return 0;
  errno = static_cast<int>(-answer);
  return -1;
}

#else

SignalAction make_action(void (*handler)(int), std::uint64_t mask, int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int sig = 1; sig <= 64; ++sig) {
    if ((mask >> (sig - 1) & 1) != 0) sigaddset(&action.sa_mask, sig);
  }
  action.sa_flags = flags;
  return action;
}

int signal_action(int sig, const SignalAction* action, SignalAction* old) {
  return ::sigaction(sig, action, old);
}

#endif

}  // namespace runtime::os::posix
