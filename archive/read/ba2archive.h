// One opened BA2 archive: its file, its header fields, one entry per record
// of its entry table with the entry's name, and the size totals shown in the
// archive summary. Reading is readArchive(); extraction is extractAll().
#pragma once

#include "format/ba2entry.h"
#include "format/ba2format.h"
#include "codec/itemdecode.h"
#include "progress.h"
#include "format/readreason.h"
#include "read/extractoptions.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Frees an entry table that the reader took as raw memory (its entries are
// made one by one as their records are read; they need no destructor).
struct Ba2EntryTableDeleter {
    void operator()(Ba2FileEntry *table) const;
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

    // Closes the file and frees the entry table and names; the header
    // fields stay. Closing a closed archive does nothing.
    void closeArchive();

    // Writes every entry below outputDir (an existing folder ending in "/").
    // Returns how the run ended; the whole result is kept in extractResult.
    // jobs: threads that decode and write (0: one per core; 1: everything
    // on the calling thread). The files written, the result and the
    // progress are the same for every number of jobs.
    ExtractCode extractAll(const QString &outputDir, const ProgressHooks &hooks, int jobs = 0);

    // The same run for the entries whose indexes are given (each written
    // once, in archive order; numbers past the last entry are ignored), with
    // the same name checks and results. The progress range
    // counts the chosen entries.
    ExtractCode extractEntries(const QString &outputDir, const std::vector<uint32_t> &indexes,
                               const ProgressHooks &hooks, int jobs = 0);

    // The same runs with options: what becomes of output files that are
    // there already, whether a failing entry ends the run, and the jobs.
    // With the default options they are the runs above. The run's report
    // is kept in extractReport.
    ExtractCode extractAll(const QString &outputDir, const ProgressHooks &hooks, const ExtractOptions &options);
    ExtractCode extractEntries(const QString &outputDir, const std::vector<uint32_t> &indexes,
                               const ProgressHooks &hooks, const ExtractOptions &options);

    QFile file;
    uint64_t fileSize = 0;
    uint32_t version = 0;
    uint32_t archiveType = 0;
    uint32_t fileCount = 0;
    uint64_t nameTableOffset = 0;
    uint32_t compressionMethod = 0; // version 3: 3 LZ4, 0 zlib
    // True when compressed items are LZ4 blocks (version 3 with method 3);
    // every other archive holds zlib streams.
    bool usesLz4() const { return version == 3 && compressionMethod == ba2::kCompressionLz4; }
    bool isTexture = false;
    std::unique_ptr<Ba2FileEntry[], Ba2EntryTableDeleter> entries;
    // The chunk records of every texture entry, entry after entry, in file
    // order: one array for the archive instead of 16 slots in each entry.
    std::vector<Ba2Chunk> chunks;
    std::unique_ptr<char[]> names; // nameTableSize + 1 bytes
    uint64_t nameTableSize = 0;
    uint64_t packedTotal = 0;
    uint64_t unpackedTotal = 0;

    // Why the last readArchive returned false: the named reason, and its
    // sentence with the values read (None and "" after success).
    ReadReason readReason = ReadReason::None;
    QString readError;
    // How the last extraction run ended: its code, the subject of its
    // failure and, for a failure, the line that says where and why
    // ("textures/a.dds: Permission denied"). extractResultText words it.
    ExtractResult extractResult;
    // What the last extraction run wrote, skipped and failed, entry by entry.
    ExtractReport extractReport;

    // Chunk c (from 0, below chunkCount) of texture entry index.
    const Ba2Chunk &chunk(uint32_t index, int c) const { return chunks[entries[index].firstChunk + size_t(c)]; }

    // How an item of this archive with packedSize is stored: packedSize 0 is
    // stored; otherwise as usesLz4() says, general entries and texture
    // chunks alike.
    ItemCodec codecFor(uint32_t packedSize) const;
    // The items of entry index, in order: a texture's chunks; a general
    // entry's data, or none when both its sizes are 0.
    int itemCount(uint32_t index) const;
    Ba2Item item(uint32_t index, int k) const;
    // The bytes entry index decodes to: the unpacked sizes of its items (a
    // texture's DDS header left out).
    uint64_t decodedSize(uint32_t index) const;

    // Reads one item and decodes it into sink (codec/itemdecode.h).
    ItemResult decodeItem(const Ba2Item &item, Ba2ItemBuffers &buffers, const ByteSink &sink);


private:
    bool refuse(ReadReason reason, std::initializer_list<QString> values);
    bool refuseRead(); // a read that the size checks said would succeed failed
    // The steps of readArchive, in order; each refuses with its own reason.
    bool openFile(const QString &path);
    bool readHeader();
    bool checkTableSizes();
    bool readEntryTable(const ProgressHooks &hooks);
    bool readGeneralRecord(uint32_t index);
    bool readTextureRecord(uint32_t index);
    bool readChunkRecords(uint32_t index);
    bool readNameTable(const ProgressHooks &hooks);
    void countItem(uint32_t packedSize, uint32_t unpackedSize);
    bool reserveChunks(size_t count); // room for count chunks; false without memory
    void releaseChunks();
};
