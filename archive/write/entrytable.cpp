/*
 * Fills one zeroed memory buffer with an archive's header and entries, each put at its own offset.
 * allocate must succeed first, because the record methods and writeHeader write straight into the
 * buffer and never grow it. After that they may run in any order, as long as every entryPos leaves
 * room for its whole record. appendArchiveName works apart from the buffer, on the caller's name
 * table.
 */
#include "write/entrytable.h"

#include "format/ba2records.h"

#include <new>
#include <stdexcept>

bool EntryTable::allocate(uint64_t tableSize)
{
    try {
        // Also wipes the contents of an earlier use. A size beyond what a vector can hold throws
        // length_error, not bad_alloc, so both are caught.
        m_bytes.assign(size_t(tableSize), 0);
    } catch (const std::bad_alloc &) {
        return false;
    } catch (const std::length_error &) {
        return false;
    }
    return true;
}

void EntryTable::recordGeneral(uint64_t entryPos, const PathRecord &rec, const ChunkPlan &piece)
{
    ba2::GeneralRecord g;
    g.nameHash = rec.nameHash;
    g.extension = rec.extension;
    g.dirHash = rec.dirHash;
    g.offset = piece.offset;
    g.packedSize = piece.packedSize;
    g.unpackedSize = piece.unpackedSize;
    ba2::writeGeneralRecord(g, m_bytes.data() + entryPos);
}

void EntryTable::recordTexture(uint64_t entryPos, PathRecord &rec, const DdsImport &dds, const ChunkPlan *pieces,
                               int count)
{
    uint8_t *e = m_bytes.data() + entryPos;
    // The old bit is cleared before the new one is set, so a record used again keeps no stale
    // cube-map mark.
    rec.flags = uint8_t((rec.flags & ~ba2::kTextureFlagCubeMap) | (dds.cubeMap ? ba2::kTextureFlagCubeMap : 0));
    ba2::TextureRecordHead t;
    t.nameHash = rec.nameHash;
    t.extension = rec.extension;
    t.dirHash = rec.dirHash;
    // Stored in one byte, so count must not exceed 255.
    t.chunkCount = uint8_t(count);
    t.height = dds.height;
    t.width = dds.width;
    t.mipCount = dds.mipCount;
    t.dxgiFormat = dds.dxgiFormat;
    t.textureFlags = uint16_t(ba2::kTextureFlagsWritten | (rec.flags & ba2::kTextureFlagCubeMap));
    ba2::writeTextureRecordHead(t, e);
    for (int c = 0; c < count; ++c) {
        ba2::ChunkRecord chunk;
        chunk.offset = pieces[c].offset;
        chunk.packedSize = pieces[c].packedSize;
        chunk.unpackedSize = pieces[c].unpackedSize;
        chunk.firstMip = pieces[c].firstMip;
        chunk.lastMip = pieces[c].lastMip;
        ba2::writeChunkRecord(chunk, e + ba2::kTextureHeadSize + c * ba2::kChunkRecordSize);
    }
    // A position within the table, not a pointer: the first chunk record, right behind the head.
    rec.chunkTablePos = entryPos + ba2::kTextureHeadSize;
    rec.chunkCount = uint8_t(count);
}

void EntryTable::writeHeader(uint32_t version, bool texture, uint32_t fileCount, uint64_t nameTableOffset)
{
    ba2::Header h;
    h.version = version;
    h.archiveType = texture ? ba2::kTypeTexture : ba2::kTypeGeneral;
    h.fileCount = fileCount;
    h.nameTableOffset = nameTableOffset;
    ba2::writeHeader(h, m_bytes.data());
}

void appendArchiveName(QByteArray &table, const PathRecord &rec)
{
    // With relStart 8 and length 30, the name is the 22 bytes from index 8.
    ba2::appendNameRecord(table, rec.path.constData() + rec.relStart, uint16_t(rec.length - rec.relStart));
}
