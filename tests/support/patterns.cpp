#include "patterns.h"

QByteArray patternBytes(int size, uint32_t seed, bool compressible)
{
    QByteArray b(size, 0);
    char *bytes = b.data(); // once: indexing the array would look at its sharing at every byte
    uint32_t x = seed * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = compressible ? char("korvo archive "[(x >> 16) % 14]) : char(x >> 24);
    }
    return b;
}
