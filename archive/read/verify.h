// Checks a read archive without writing anything: every item is read and
// decoded in memory and compared with its declared size, and every entry
// is checked for what extraction would refuse.
#pragma once

#include "read/ba2archive.h"

#include <QString>
#include <QVector>

// An entry that verify found damaged, and what is wrong with it.
struct DamagedEntry {
    uint32_t index = 0; // entry index, from 0
    QString name; // the entry's name as text (format/entrynametext.h)
    QString reason; // one line: "chunk 2: data outside the file", ...
    QVector<ExtractCode> codes; // the extraction code of each problem in reason, in order
};

struct VerifyReport {
    QVector<DamagedEntry> issues; // damaged entries, in archive order
    uint64_t itemsChecked = 0; // items read and decoded
    // Complete, or why the check could not go on (ExtractCode::NoMemory: "Out of
    // Memory.", with the entry and the size in the detail). That is no
    // verdict on the archive: the entries checked so far are in issues.
    ExtractCode failureCode = ExtractCode::Complete;
    QString failure;
    QString failureDetail;
    // Every entry was checked and none is damaged.
    bool intact() const { return issues.isEmpty() && failureCode == ExtractCode::Complete; }
};

// The archive must have been read successfully. hooks: range(0, fileCount),
// value(i) before entry i; Cancel is not offered. jobs: threads that decode,
// as for extraction (0: one per core; 1: all on the calling thread); the
// report is the same for every number.
VerifyReport verifyArchive(Ba2Archive &archive, const ProgressHooks &hooks = ProgressHooks(), int jobs = 0);
