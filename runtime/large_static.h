// A large static buffer of which a run touches a page or two: on x86-64 ELF
// placed apart from the small statics, in the section for large zeroed data
// that the linker puts after them, so that the small ones lie together on the
// few pages that a run touches, not spread between the buffers. (Elsewhere,
// and with clang, the compiler does not take that section for zeroed data and
// would store the zeros in the program.)
#pragma once

#if defined(__ELF__) && defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SYMCONV_LARGE_STATIC [[gnu::section(".lbss")]]
#else
#define SYMCONV_LARGE_STATIC
#endif
