// LZ4 block compressor with a 2^28-slot hash table ("high-memory" mode).
//
// The algorithm is LZ4's fast block compressor; only its hash table is far
// larger (1 GiB instead of 16 KiB), so more and longer matches survive. The
// output is a plain LZ4 block that any LZ4 block decoder reads.
#pragma once

#include <atomic>
#include <cstddef>

// Size of the working state: the 2^30-byte table plus a 32-byte tail.
constexpr size_t kLz4HighMemoryStateSize = (size_t(1) << 30) + 32;

// Compresses sourceSize bytes into dest (at most destCapacity bytes).
// Returns the block size, or 0 when the input is too large, the output does
// not fit, the working memory cannot be had, or stop (when given) was set:
// it is looked at after every MiB of input.
int lz4CompressHighMemory(const char *source, char *dest, int sourceSize, int destCapacity,
                          const std::atomic<bool> *stop = nullptr);

// The same in memory of the caller's that reads as zero: work, aligned to 8,
// of workSize bytes, at least lz4HighMemoryWorkingSize(sourceSize) (0 is
// returned otherwise). The compressor writes into the first
// lz4HighMemoryWorkingSize(sourceSize) bytes of it; the caller makes them
// read as zero again before the next call.
int lz4CompressHighMemoryIn(void *work, size_t workSize, const char *source, char *dest, int sourceSize,
                            int destCapacity, const std::atomic<bool> *stop = nullptr);

// The working memory lz4CompressHighMemory takes for an input of this size:
// a table sized to the input for inputs up to a few MiB, the whole
// kLz4HighMemoryStateSize above that. Callers that compress several pieces
// at once weigh it against the memory they have.
size_t lz4HighMemoryWorkingSize(int sourceSize);

// The compressor proper, in a caller-supplied state of
// kLz4HighMemoryStateSize bytes aligned to 8. The state is cleared first.
// Returns 0 for a null or misaligned state.
int lz4CompressHighMemoryState(void *state, const char *source, char *dest, int sourceSize, int destCapacity,
                               int acceleration);
