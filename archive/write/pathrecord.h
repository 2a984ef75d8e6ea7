// One loose file to archive: its lower-cased path, the offsets of its parts,
// its BA2 hashes and the key that fixes its place in the archive.
#pragma once

#include "format/crc32.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The longest archive name a record holds: the lengths inside it are one
// byte wide. The path above it (the folders that hold the scanned one) may
// be as long as the system allows.
constexpr int kMaxArchiveNameBytes = 255;
// The longest full path: its length and the offsets into it are 16-bit.
constexpr int kMaxRecordPathBytes = 65535;

struct PathRecord {
    QByteArray path; // full path, lower case, '/' separators, local 8-bit encoding
    uint16_t length = 0; // bytes in path
    uint16_t dirStart = 0;
    uint8_t dirLength = 0;
    uint16_t nameStart = 0;
    uint8_t nameLength = 0;
    uint16_t extStart = 0;
    uint8_t extLength = 0;
    uint16_t relStart = 0; // where the archive name begins
    uint8_t dirDepth = 0;
    uint32_t nameHash = 0;
    uint32_t extension = 0; // first four extension bytes, little-endian, zero-padded
    uint32_t dirHash = 0;
    QByteArray sortKey; // archive name with '_' replaced by '|'
    uint64_t chunkTablePos = 0; // writer scratch
    uint8_t chunkCount = 0; // writer scratch
    uint8_t flags = 0; // bit 0: cube-map texture (set by the writer from the DDS file)
    // Where the file is on disk when that differs from path (path is lower
    // case, which a case-sensitive file system does not find); empty: path.
    QString sourcePath;

    // The name the file gets inside the archive: path from relStart.
    QByteArray archiveName() const { return path.mid(relStart); }
    // The file on disk.
    QString sourceFile() const { return sourcePath.isEmpty() ? QString::fromLocal8Bit(path) : sourcePath; }
};

// Builds the record for a path, or returns null when the path has no '/',
// ends with one, has its file name begin before rootPrefixLen bytes, or
// would give an archive name (the path from rootPrefixLen, or the bare file
// name when it is 0) over kMaxArchiveNameBytes.
std::unique_ptr<PathRecord> buildPathRecord(const char *pathBytes, uint16_t length, uint16_t rootPrefixLen,
                                            const Crc32Table &table);

// True when a sorts before b in an archive.
bool pathRecordLess(const PathRecord &a, const PathRecord &b);

// Sorts a list in archive order.
void sortPathRecords(std::vector<PathRecord> &list);
