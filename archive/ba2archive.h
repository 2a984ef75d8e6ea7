// One opened BA2 archive: its file, its header fields, one entry per record
// of its entry table with the entry's name, and the size totals shown in the
// archive summary. Reading is readArchive(); extraction is extractAll().
#pragma once

#include "progress.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>

class QProgressBar;
class QProgressDialog;

// The two work buffers of one extraction or verification run. A holds
// compressed bytes from byte 4 on (bytes 0..3 take the zlib size prefix), B
// holds stored bytes or LZ4 output. They start at 512 MiB, are allocated on
// first use with malloc (untouched pages stay out of memory), and are only
// replaced when an item needs more, then with 4096 bytes to spare.
struct Ba2ItemBuffers {
    static constexpr uint64_t kInitialCapacity = 0x20000000u;
    uint64_t capacity;
    char *a = nullptr;
    char *b = nullptr;
    QByteArray inflated; // output of the zlib path

    explicit Ba2ItemBuffers(uint64_t initialCapacity = kInitialCapacity) : capacity(initialCapacity) {}
    ~Ba2ItemBuffers();
    Ba2ItemBuffers(const Ba2ItemBuffers &) = delete;
    Ba2ItemBuffers &operator=(const Ba2ItemBuffers &) = delete;

    // Makes both buffers hold at least need bytes. False when memory for
    // them cannot be had.
    bool reserve(uint64_t need);
    void release();
};

struct Ba2Chunk {
    uint64_t offset = 0;
    uint32_t packedSize = 0; // 0 = stored
    uint32_t unpackedSize = 0;
    uint8_t firstMip = 0; // low byte of the record's 16-bit value
    uint8_t lastMip = 0;
};

struct Ba2FileEntry {
    uint32_t nameHash = 0;
    uint8_t extension[4] = {0, 0, 0, 0};
    uint32_t dirHash = 0;

    // General archives.
    uint32_t fileFlags = 0;
    uint64_t offset = 0;
    uint32_t packedSize = 0; // 0 = stored
    uint32_t unpackedSize = 0;

    // Texture archives.
    uint8_t reservedByte = 0;
    uint8_t chunkCount = 0; // valid elements of chunks, 0..16
    uint16_t chunkRecordSize = 0;
    uint16_t height = 0;
    uint16_t width = 0;
    uint8_t mipCount = 0;
    uint8_t dxgiFormat = 0;
    uint16_t textureFlags = 0; // bit 0: cube map
    Ba2Chunk chunks[16];

    uint16_t nameSize = 0;
    const char *name = nullptr; // zero-terminated, inside Ba2Archive::names
};

class Ba2Archive {
public:
    Ba2Archive();
    ~Ba2Archive();
    Ba2Archive(const Ba2Archive &) = delete;
    Ba2Archive &operator=(const Ba2Archive &) = delete;

    // Opens the file at path as given and reads header, entry table and
    // name table. True when the archive was read; its file stays open.
    bool readArchive(const QString &path, const ProgressHooks &hooks);
    bool readArchive(const QString &path, QProgressBar *progress); // archive/widgets

    // Closes the file and frees the entry table and names. Always true.
    bool closeArchive();

    // Writes every entry below outputDir (an existing folder ending in "/").
    // Returns the result code (1 complete, 0 cancelled, negative failures).
    int extractAll(const QString &outputDir, const ProgressHooks &hooks);
    int extractAll(const QString &outputDir, QProgressDialog *progress); // archive/widgets

    QFile file;
    uint64_t fileSize = 0;
    uint32_t version = 0;
    uint32_t archiveType = 0;
    uint32_t fileCount = 0;
    uint64_t nameTableOffset = 0;
    uint32_t compressionMethod = 0;
    bool isTexture = false;
    std::unique_ptr<Ba2FileEntry[]> entries;
    std::unique_ptr<char[]> names; // nameTableSize + 1 bytes
    uint64_t nameTableSize = 0;
    uint64_t packedTotal = 0;
    uint64_t unpackedTotal = 0;

    // Why the last readArchive returned false, in one line ("" after success).
    QString readError;
    // The text of the last extractAll result ("Complete.", "File Read Error.",
    // "Unsafe Entry Name: ../x", ...), as its result box shows it.
    QString extractMessage;

    // Reads one item (a general entry or one texture chunk) at offset and
    // decodes it: stored when packedSize is 0, else LZ4 when lz4 is true and
    // zlib otherwise. On success *data points at unpackedSize bytes inside
    // buffers and the result is 1; otherwise it is the extraction code of the
    // failure (-4 read, -5 LZ4, -6 zlib, -10 memory).
    int decodeItem(uint64_t offset, uint32_t packedSize, uint32_t unpackedSize, bool lz4, Ba2ItemBuffers &buffers,
                   const char **data);

private:
    bool refuse(const QString &reason);
};

// The most bytes that packedSize bytes of an LZ4 block (lz4) or of a zlib
// stream can decode to. decodeItem refuses a larger unpackedSize as damage
// before it allocates anything for the item.
uint64_t maxDecodedSize(uint32_t packedSize, bool lz4);

// True when name (as the archive stores it, "/" separated) stays inside the
// folder it is extracted to: not absolute, no drive prefix, no ".." part.
bool isSafeEntryName(const QString &name);
