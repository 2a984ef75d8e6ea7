// A digest of an entry's content as extraction writes it: a general
// entry's decoded bytes; a texture's rebuilt DDS header and its decoded
// chunks. Two entries with the same digest extract to the same file, and
// a loose file whose bytes have that digest is the same file, whatever
// each archive's compression. The digest is SHA-1, taken block by block:
// no entry is held in memory whole.
#pragma once

#include "read/ba2archive.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

struct EntryDigest {
    QByteArray digest; // empty when the entry could not be decoded
    uint64_t size = 0; // the bytes digested
    QString problem; // why it could not be decoded ("chunk 2: ...")
    bool ok() const { return !digest.isEmpty(); }
};

// The entry of a read archive. buffers may be shared by every call of one
// thread.
EntryDigest entryDigest(Ba2Archive &archive, uint32_t index, Ba2ItemBuffers &buffers);

// A file's bytes, read block by block; an empty digest (with problem) when
// it cannot be read.
EntryDigest fileDigest(const QString &path);
