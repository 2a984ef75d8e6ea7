// Generated file contents for tests: the same bytes for the same seed on
// every run, different bytes for different seeds.
#pragma once

#include <QByteArray>

#include <cstdint>

// size bytes from seed: compressible ones are drawn from a few letters (zlib
// and LZ4 shrink them well), the others are noise that does not shrink.
QByteArray patternBytes(int size, uint32_t seed, bool compressible = true);
