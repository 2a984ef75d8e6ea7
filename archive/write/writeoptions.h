// What a save is asked to do, and what it did.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// What an archive holds: any files ("GNRL"), or DDS textures only ("DX10").
enum class ArchiveFormat { General, Texture };

// The version written into the header: the games load 1, 2, 3, 7 and 8.
// 2 and 3 have headers of their own; every other number has version 1's
// layout. Version 3 stores LZ4 blocks, every other version zlib streams.
// A number from elsewhere (a setting, another archive) is taken as it is
// and checked by archiveSettingsProblem (archivesettings.h).
enum class ArchiveVersion : uint32_t { V1 = 1, V2 = 2, V3 = 3, V7 = 7, V8 = 8 };

// How version 3 compresses: stores, LZ4's default compressor, or the
// high-memory compressor (lz4highmem.h: smaller blocks, 1 GiB per piece).
enum class Lz4Mode : int { Store = 0, Default = 1, HighMemory = 2 };

struct WriteOptions {
    ArchiveFormat format = ArchiveFormat::General;
    ArchiveVersion version = ArchiveVersion::V1;
    int zlibLevel = 0; // 0..9, versions other than 3; 0 stores
    Lz4Mode lz4Mode = Lz4Mode::Store; // version 3

    bool texture() const { return format == ArchiveFormat::Texture; }
    // Threads that compress (OrderedPool::workersFor): 0 or less one per CPU
    // the process may use, 1 a single one.
    int jobs = 0;
    // Files of identical content are stored once, every entry of them
    // pointing at the same bytes (empty files have none to share).
    bool shareData = false;
    // Files of kinds that do not work compressed (sounds, Flash movies,
    // compiled scripts, string tables) are stored; the others compressed
    // with the archive's setting.
    bool storeByKind = false;
    // A piece whose compressed form is not smaller than the piece is stored
    // instead (the format marks it per item: packed size 0), so that no
    // item takes more room than its bytes. Off, the compressed form is kept
    // whatever its size, as the window saves and as other BA2 tools write
    // archives that are compared byte for byte.
    bool storeUnshrunk = false;
    // A descriptor of the archive's folder, held by the caller, that the
    // save works relative to instead of opening the folder by its path
    // (POSIX; -1: by the path).
    int folderFd = -1;
};

// What the last save did. Filled whatever the result; the counts of a save
// that failed or was cancelled say how far it got.
struct WriteSummary {
    uint64_t filesWritten = 0; // entries in the archive
    uint64_t filesLeftOut = 0; // records not archived: the destination itself among the files
    uint64_t filesSharingData = 0; // entries whose data is an earlier entry's
    uint64_t filesStoredByKind = 0; // entries stored because of their kind (storeByKind), copies too
    uint64_t filesStoredUnshrunk = 0; // entries with a piece stored as it did not shrink (storeUnshrunk)
    uint64_t sourceBytes = 0; // bytes of the files archived, as they are on disk
    uint64_t archiveBytes = 0; // size of the archive written; 0 unless it was
    // Texture files with bytes after their last mip level, which no entry
    // holds (ddsimport.h): each file and how many were left out.
    struct LeftOutTail {
        QString file;
        uint64_t bytes = 0;
    };
    std::vector<LeftOutTail> trailingBytesLeftOut;
};
