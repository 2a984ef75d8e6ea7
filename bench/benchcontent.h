// Generated file content for the benchmarks.
#pragma once

#include <QByteArray>

#include <cstdint>

// Mixed content: runs of text-like bytes, repeats from up to 64 KiB back and
// noise, so that every compressor has work of the kind real mods give it
// (zlib level 1 and LZ4 take it to about half).
inline QByteArray benchContent(int size, uint32_t seed)
{
    QByteArray b(size, 0);
    uint32_t x = seed * 2654435761u + 17;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    static const char words[] = "the archive texture mesh sound script quest actor weapon armor ";
    int i = 0;
    while (i < size) {
        const uint32_t kind = next() % 4;
        const int run = int(64 + next() % 4096);
        for (int k = 0; k < run && i < size; ++k, ++i) {
            if (kind == 0)
                b[i] = char(next());
            else if (kind == 1 && i > 70000)
                b[i] = b[i - 1 - int(next() % 65000)];
            else
                b[i] = words[(i + seed) % (sizeof(words) - 1)];
        }
    }
    return b;
}
