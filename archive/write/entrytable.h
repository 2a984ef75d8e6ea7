// The start of the archive as the write stage fills it in: the header and
// the entry table, kept in memory while the data is written behind the
// space kept for them, and the name table that follows the data.
#pragma once

#include "write/ddsimport.h"
#include "write/pathrecord.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

class EntryTable {
public:
    // The header and entries of an archive whose data starts at tableSize.
    // False when the memory cannot be had.
    bool allocate(uint64_t tableSize);

    // A general file's entry at entryPos: one piece.
    void recordGeneral(uint64_t entryPos, const PathRecord &rec, const ChunkPlan &piece);
    // A texture's entry at entryPos: its record from the DDS plan, then one
    // chunk record per piece. The record's scratch fields (chunkTablePos,
    // chunkCount, the cube-map flag) are set.
    void recordTexture(uint64_t entryPos, PathRecord &rec, const DdsImport &dds, const ChunkPlan *pieces, int count);
    // The header, once the name table's place is known.
    void writeHeader(uint32_t version, bool texture, uint32_t fileCount, uint64_t nameTableOffset);

    const uint8_t *data() const { return m_bytes.data(); }
    uint64_t size() const { return uint64_t(m_bytes.size()); }

private:
    std::vector<uint8_t> m_bytes;
};

// Appends the name record of rec (its archive name) to table.
void appendArchiveName(QByteArray &table, const PathRecord &rec);
