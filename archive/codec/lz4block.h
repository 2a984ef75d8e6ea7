// A decoder for one LZ4 block (the block format, no frame) of a known
// decoded size that needs no buffer of that size: the output goes through a
// window that keeps the last 64 KiB (the farthest an LZ4 match reaches back)
// and hands each block of output to a sink as the window fills.
//
// It accepts exactly the blocks that decode to the declared size under the
// format's rules: a match copies from at most 65535 bytes back and never from
// before the start (offset 0 is damage); the last five bytes are literals;
// no match starts within the last 12 bytes; the block ends with a sequence
// of literals only, at the last byte of both input and output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

constexpr size_t kLz4History = 65536;

enum class Lz4BlockResult {
    Ok,
    Damaged, // not a block of exactly the declared size
    SinkFailed, // the sink refused a block of output
};

// The window size for a given output block size: history, block and the
// few bytes that copies may write past the block.
constexpr size_t lz4WindowSize(size_t block)
{
    return kLz4History + block + 64;
}

// Decodes the srcSize bytes at src into exactly decodedSize bytes, handed to
// sink in order in pieces of at most kLz4History + block bytes; window holds
// lz4WindowSize(block) bytes. On Damaged, sink may have had a part. With a
// block of at least decodedSize the window is never flushed early: on Ok it
// holds the whole output from its start, handed to sink once.
Lz4BlockResult decodeLz4Block(const char *src, size_t srcSize, uint64_t decodedSize, char *window, size_t block,
                              const std::function<bool(const char *data, uint64_t size)> &sink);
