// Shared data: files of identical content stored once, every entry of them
// pointing at the same bytes. A file's content is known by its size and a
// SHA3-256 digest of its bytes (or, in a texture archive, of the header and
// pixel data taken), made by the reader that read it.
//
// The read stage keeps the first file of each content it has seen, so that
// a later file of a content already seen is not compressed at all. The
// write stage decides, in list order: a file whose content an earlier file
// has already put into the archive gets that file's offsets and sizes and
// adds no data. Since that decision is taken in list order alone, the
// archive is the same for any number of threads, whichever file a reader
// happened to see first.
#pragma once

#include "write/chunkplan.h"
#include "write/ddsimport.h"

#include <QByteArray>
#include <QHash>

#include <cstddef>
#include <cstdint>
#include <mutex>

// The key of size bytes at data: the size and the digest.
QByteArray contentKey(const uint8_t *data, uint64_t size);

class SeenContents {
public:
    // True when a file before file (in list order) with the same key has
    // been seen; otherwise file is kept as the first seen of its key.
    bool laterThanOneSeen(const QByteArray &key, size_t file);

private:
    std::mutex m_mutex;
    QHash<QByteArray, size_t> m_first;
};

// The pieces of the first file of each content written.
struct WrittenPieces {
    int count = 0;
    ChunkPlan pieces[kMaxTextureChunks];
};

class WrittenContents {
public:
    // The pieces of the content already written, or null.
    const WrittenPieces *find(const QByteArray &key) const;
    // False when there is no memory to keep them (the file then simply
    // does not share its data with later ones).
    bool add(const QByteArray &key, const ChunkPlan *pieces, int count);

private:
    QHash<QByteArray, WrittenPieces> m_written;
};
