// What travels the pipeline of a save: a batch of planned files with their
// bytes, their pieces and, once compressed, the pieces' packed bytes. The
// read stage fills it, the compress stage packs it, the write stage puts it
// into the archive and drops it; every stage that fails on a file says so
// in the batch, which goes on in its turn so that the write stage reports
// the first failure in list order.
#pragma once

#include "write/chunkplan.h"
#include "write/ddsimport.h"
#include "format/writeresult.h"
#include "system/sharedbuffers.h"
#include "system/sourcefile.h"
#include "system/workbuffers.h"

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct FileWork {
    size_t file = 0; // in WritePlan::files
    uint64_t size = 0; // of the file when it was opened
    uint64_t inOffset = 0; // where its bytes begin in the batch's input
    bool store = false; // its pieces are stored
    bool unshrunk = false; // a piece was stored as its compressed form was not smaller
    // Shared data: the file's content key (sharedcontent.h); laterCopy when
    // an earlier file of the same content was seen, so that its pieces are
    // not compressed; sharing once the write stage gave it that file's data.
    QByteArray content;
    bool laterCopy = false;
    bool sharing = false;
    DdsImport dds; // texture archives
    int pieceCount = 1;
    ChunkPlan pieces[kMaxTextureChunks];
};

struct Batch {
    size_t seq = 0; // in WritePlan::batches
    std::vector<FileWork> files;
    WorkBuffer in; // the files' bytes back to back
    WorkBuffer out; // the packed pieces back to back
    // A large stored file that the write stage copies from the file itself.
    std::unique_ptr<SourceFile> copySource;
    uint64_t copyFrom = 0;

    // The first failure: its code (Complete: none), the planned file it concerns,
    // and whether it concerns the folder the archive is made in instead.
    WriteCode code = WriteCode::Complete;
    size_t failedFile = 0;
    bool inFolder = false;
    WriteDetail detail;

    void fail(WriteCode failCode, size_t plannedFile, const QString &source, const QString &reason)
    {
        code = failCode;
        failedFile = plannedFile;
        detail.file = source;
        detail.reason = reason;
    }
};

using BatchPtr = std::unique_ptr<Batch>;

// A read batch while the compress stage has it, cut into parts that its
// threads take apart: the whole batch, or for a large texture runs of its
// chunks, so that several threads compress one texture at once. Each
// compressed piece has its own room in the batch's output, at outAt; the
// thread that finishes the last part passes the batch on.
struct PartedBatch {
    BatchPtr batch;
    std::vector<uint64_t> outAt; // each piece's room in the output, pieces file after file
    std::atomic<size_t> partsLeft{0};
    std::atomic<size_t> failedPiece{SIZE_MAX}; // the earliest piece that failed
    std::mutex mutex; // the failure's details
    WriteCode code = WriteCode::Complete;
    size_t failedFile = 0;
    QString reason;
};

// One part: the pieces [firstPiece, endPiece) of the batch, file after file.
struct CompressPart {
    std::shared_ptr<PartedBatch> batch;
    size_t firstPiece = 0;
    size_t endPiece = 0;
};

// The buffers batches are made of, kept from batch to batch by the write
// stage and taken again by the read stage. Inputs and outputs are kept
// apart, so that an output (touched only as far as the packed bytes go)
// never serves as an input (touched all over).
struct BatchBuffers {
    SharedBufferStock inputs;
    SharedBufferStock outputs;
};
