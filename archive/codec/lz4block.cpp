#include "codec/lz4block.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMinMatch = 4;
constexpr int kLastLiterals = 5; // the block's last bytes are always literals
constexpr int kMatchLimit = 12; // no match starts within this many bytes of the end

// Copies n bytes from offset bytes back (1 <= offset, the source written
// before), overlapping when offset < n. May write up to 16 bytes past n.
inline void copyMatch(uint8_t *d, size_t offset, size_t n)
{
    const uint8_t *s = d - offset;
    uint8_t *const end = d + n;
    if (offset >= 8) {
        // Most matches are short: one or two 8-byte copies without a loop
        // (the second reads what the first wrote when offset < 16).
        std::memcpy(d, s, 8);
        if (n <= 8)
            return;
        std::memcpy(d + 8, s + 8, 8);
        if (n <= 16)
            return;
        d += 16;
        s += 16;
        if (offset >= 16) {
            do {
                std::memcpy(d, s, 16);
                d += 16;
                s += 16;
            } while (d < end);
            return;
        }
    } else if (offset == 1) {
        std::memset(d, *s, n);
        return;
    } else {
        // Eight bytes one by one; the bytes from s on then repeat with a
        // period of offset, so a multiple of it of at least 8 serves as the
        // distance of 8-byte copies.
        for (int i = 0; i < 8; ++i)
            d[i] = s[i];
        d += 8;
        s = d - offset * ((offset + 8) / offset);
    }
    while (d < end) {
        std::memcpy(d, s, 8);
        d += 8;
        s += 8;
    }
}

// A length's continuation bytes (each 255 adds 255 and asks for one more).
inline bool extendLength(const uint8_t *&ip, const uint8_t *iend, uint64_t &length)
{
    unsigned b;
    do {
        if (ip >= iend)
            return false;
        b = *ip++;
        length += b;
    } while (b == 255);
    return true;
}

// The window a block is decoded into: op is the next byte to write,
// flushed the first byte not yet passed on to the sink; dropped counts the
// bytes moved out of the window, so dropped + (op - w) bytes are decoded.
struct Lz4Window {
    Lz4Window(char *window, size_t block, const std::function<bool(const char *data, uint64_t size)> &sink) :
            w(reinterpret_cast<uint8_t *>(window)), wlimit(w + kLz4History + block), op(w), flushed(w), sink(sink)
    {
    }

    uint8_t *const w;
    uint8_t *const wlimit;
    uint8_t *op;
    uint8_t *flushed;
    uint64_t dropped = 0;
    const std::function<bool(const char *data, uint64_t size)> &sink;

    uint64_t decoded() const { return dropped + uint64_t(op - w); }

    bool passOn()
    {
        if (op > flushed && !sink(reinterpret_cast<const char *>(flushed), uint64_t(op - flushed)))
            return false;
        flushed = op;
        return true;
    }

    // Passes the new bytes on, then keeps only the last kLz4History bytes,
    // more than any offset reaches back.
    bool flush()
    {
        if (!passOn())
            return false;
        if (size_t(op - w) > kLz4History) {
            std::memmove(w, op - kLz4History, kLz4History);
            dropped += uint64_t(op - w) - kLz4History;
            op = w + kLz4History;
        }
        flushed = op;
        return true;
    }

    // Copies n literals from ip on, flushing the window whenever it is full.
    bool copyLiterals(const uint8_t *&ip, uint64_t n)
    {
        while (n > 0) {
            if (op == wlimit && !flush())
                return false;
            const size_t k = size_t(std::min<uint64_t>(n, uint64_t(wlimit - op)));
            std::memcpy(op, ip, k);
            op += k;
            ip += k;
            n -= k;
        }
        return true;
    }

    // Copies a match of length bytes from offset back. One in the window's
    // middle is copied at once; one that reaches its end goes in pieces,
    // the window flushed in between. After a flush the window keeps
    // kLz4History bytes, more than any offset reaches back; before the
    // first, it holds all the output.
    bool copyMatchOf(size_t offset, uint64_t length)
    {
        if (uint64_t(wlimit - op) >= length + 16) {
            copyMatch(op, offset, size_t(length));
            op += length;
            return true;
        }
        for (uint64_t n = length; n > 0;) {
            if (op == wlimit && !flush())
                return false;
            const size_t k = size_t(std::min<uint64_t>(n, uint64_t(wlimit - op)));
            copyMatch(op, offset, k);
            op += k;
            n -= k;
        }
        return true;
    }
};

} // namespace

Lz4BlockResult decodeLz4Block(const char *src, size_t srcSize, uint64_t decodedSize, char *window, size_t block,
                              const std::function<bool(const char *data, uint64_t size)> &sink)
{
    const auto *ip = reinterpret_cast<const uint8_t *>(src);
    const uint8_t *const iend = ip + srcSize;
    if (srcSize == 0)
        return Lz4BlockResult::Damaged;
    // An empty block is the single token 0.
    if (decodedSize == 0)
        return srcSize == 1 && ip[0] == 0 ? Lz4BlockResult::Ok : Lz4BlockResult::Damaged;

    Lz4Window win(window, block, sink);
    for (;;) {
        if (ip >= iend)
            return Lz4BlockResult::Damaged;
        const unsigned token = *ip++;
        uint64_t length = token >> 4;
        if (length == 15 && !extendLength(ip, iend, length))
            return Lz4BlockResult::Damaged;
        const auto inputLeft = uint64_t(iend - ip);
        const uint64_t outputLeft = decodedSize - win.decoded();
        if (length > inputLeft || length > outputLeft)
            return Lz4BlockResult::Damaged;
        // Literals that reach into the last 12 bytes of output, or that
        // leave no room for an offset, a token and the five last literals
        // after them, end the block.
        if (int64_t(length) > int64_t(outputLeft) - kMatchLimit || int64_t(length) > int64_t(inputLeft) - 8) {
            if (length != inputLeft || length != outputLeft)
                return Lz4BlockResult::Damaged;
            // The last bytes are passed on where they are: a window as large
            // as the output then holds all of it.
            return win.copyLiterals(ip, length) && win.passOn() ? Lz4BlockResult::Ok : Lz4BlockResult::SinkFailed;
        }

        // Far from the ends of input and window, literals are copied in
        // fixed widths; what those write past them is overwritten later.
        if (inputLeft - length >= 32 && uint64_t(win.wlimit - win.op) >= length + 32) {
            if (length <= 16) {
                std::memcpy(win.op, ip, 16);
            } else {
                for (uint64_t i = 0; i < length; i += 32)
                    std::memcpy(win.op + i, ip + i, 32);
            }
            win.op += length;
            ip += length;
        } else if (!win.copyLiterals(ip, length)) {
            return Lz4BlockResult::SinkFailed;
        }

        // The match: at least 8 input bytes follow the literals.
        const size_t offset = size_t(ip[0]) | size_t(ip[1]) << 8;
        ip += 2;
        length = token & 15;
        if (length == 15 && !extendLength(ip, iend, length))
            return Lz4BlockResult::Damaged;
        length += kMinMatch;
        const uint64_t room = decodedSize - win.decoded();
        if (offset == 0 || offset > win.decoded() || length > room || room - length < kLastLiterals)
            return Lz4BlockResult::Damaged;
        if (!win.copyMatchOf(offset, length))
            return Lz4BlockResult::SinkFailed;
    }
}
