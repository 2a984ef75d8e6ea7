// The first stage of a save: which records go into the archive, where each
// one's entry goes, and how the files are grouped into batches for the
// stages after it. For a texture archive it reads every file's DDS header
// first, since a texture's entry size depends on its chunk count and the
// data follows the whole entry table: several threads read them, so that
// the opens of many files do not wait on each other.
#pragma once

#include "write/ddsimport.h"
#include "write/pathrecord.h"
#include "write/writeoptions.h"
#include "format/writeresult.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

struct PlannedFile {
    size_t record = 0; // in the list
    uint64_t size = 0; // when planned: a hint for the batches (the read stage takes the size again)
    uint64_t entryPos = 0; // where its entry goes in the archive
    bool store = false; // stored whatever the archive's setting
};

// A run of planned files that travel the pipeline together: one large
// file, or up to kBatchFiles small ones of kBatchBytes in all, so that a
// small file costs no more in hand-overs than it costs to compress.
struct PlannedBatch {
    size_t first = 0; // in WritePlan::files
    size_t count = 0;
    uint64_t bytes = 0; // planned sizes in all
};

constexpr uint64_t kBatchBytes = 1u << 20;
constexpr size_t kBatchFiles = 64;

struct WritePlan {
    std::vector<PlannedFile> files; // the records archived, in list order
    std::vector<DdsImport> textures; // texture archives: each planned file's plan from its header
    std::vector<PlannedBatch> batches;
    size_t leftOut = 0; // records that are the destination itself
    uint64_t tableSize = 0; // the header and the entry table: the data starts here
    uint64_t nameTableSize = 0;
};

// The largest piece the plan holds that is compressed (a general file, or a
// texture's chunk): what one working state of a compressor must take.
uint64_t largestCompressedPiece(const WritePlan &plan, bool texture);

class PlanStage {
public:
    PlanStage(const std::vector<PathRecord> &list, const QString &archivePath, const WriteOptions &options,
              const std::atomic<bool> &stop);

    // The records to archive and their sizes: the destination, when it is
    // among the files (saved into the folder it is made from), is left out.
    WriteCode findFiles();
    // Texture archives: every file's header, for the size of its entry. A
    // file that cannot be opened or is not a texture the archive can hold
    // ends the save here, as it would when its turn came.
    WriteCode planTextures();
    // Entry positions and batches.
    WriteCode layOut();

    WritePlan &plan() { return m_plan; }
    const WriteDetail &detail() const { return m_detail; }

private:
    WriteCode fail(WriteCode code, const QString &file, const QString &reason);
    WriteCode planTexture(size_t file, QString &source, QString &reason);

    // Threads that read the texture headers: one for so many files, up to
    // the most (and one with a single job).
    static constexpr int kMostHeaderReaders = 4;
    static constexpr size_t kHeadersPerReader = 16;
    uint64_t entrySize(size_t file) const;
    void cutBatches();

    const std::vector<PathRecord> &m_list;
    const QString m_archivePath;
    const WriteOptions m_options;
    const std::atomic<bool> &m_stop;
    WritePlan m_plan;
    WriteDetail m_detail;
};
