// How much more address space the process may take, where the system
// limits it (RLIMIT_AS, ulimit -v). Each worker thread takes a share of its
// own beyond what it allocates: its stack, and the C library's heap for the
// thread (64 MiB reserved at once on 64-bit glibc), which is not given back
// while the process runs. Under a limit, fewer workers leave room for the
// work itself.
#pragma once

#include <cstdint>

// The bytes of address space left below the limit; UINT64_MAX without a
// limit, or where it cannot be told.
uint64_t addressSpaceLeft();
