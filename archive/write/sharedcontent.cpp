/*
 * Makes content keys and looks files up by them in two tables. SeenContents is locked, since
 * several readers share it, and its answer only saves compressing; WrittenContents has no lock, so
 * its calls must not overlap.
 */
#include "write/sharedcontent.h"

#include <QCryptographicHash>

#include <algorithm>
#include <climits>
#include <new>

QByteArray contentKey(const uint8_t *data, uint64_t size)
{
    QByteArray key(8, 0);
    // Lowest byte first: a size of 258 gives 2, 1 and six zeros.
    for (int i = 0; i < 8; ++i)
        key[i] = char(size >> (8 * i));
    QCryptographicHash digest(QCryptographicHash::Sha3_256);
    for (uint64_t done = 0; done < size;) {
        const int n = int(std::min<uint64_t>(size - done, INT_MAX / 2));
        digest.addData(reinterpret_cast<const char *>(data + done), n);
        done += uint64_t(n);
    }
    return key + digest.result();
}

bool SeenContents::laterThanOneSeen(const QByteArray &key, size_t file)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    try {
        auto it = m_first.find(key);
        if (it == m_first.end()) {
            m_first.insert(key, file);
            return false;
        }
        if (it.value() < file)
            return true;
        // Files 5, 3, 7 of one content, seen in that order: 5 is kept, 3 replaces it, both return
        // false; 7 returns true.
        it.value() = file;
    } catch (const std::bad_alloc &) {
        // Not kept: the file is compressed, and the write stage still
        // finds any earlier copy.
    }
    return false;
}

const WrittenPieces *WrittenContents::find(const QByteArray &key) const
{
    const auto it = m_written.constFind(key);
    return it == m_written.constEnd() ? nullptr : &it.value();
}

bool WrittenContents::add(const QByteArray &key, const ChunkPlan *pieces, int count)
{
    WrittenPieces w;
    w.count = count;
    for (int c = 0; c < count; ++c) {
        w.pieces[c] = pieces[c];
        // The entry outlives the batch, so it keeps no pointers into the batch's bytes.
        w.pieces[c].source = nullptr;
        w.pieces[c].packed = nullptr;
    }
    try {
        m_written.insert(key, w);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}
