// Little-endian numbers appended to bytes, for the benchmarks that build
// archives by hand.
#pragma once

#include <QByteArray>

#include <cstdint>

inline void put32(QByteArray &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char(v >> (8 * i)));
}

inline void put64(QByteArray &b, uint64_t v)
{
    put32(b, uint32_t(v));
    put32(b, uint32_t(v >> 32));
}
