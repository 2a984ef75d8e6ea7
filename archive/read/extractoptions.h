// What an extraction run is asked to do beyond writing every chosen entry,
// and what it reports back entry by entry.
#pragma once

#include "format/extractresult.h"

#include <QString>

#include <cstdint>
#include <vector>

struct ExtractOptions {
    // What happens to an output file that is there already.
    enum class Existing {
        Replace, // the entry's file takes its place
        Skip, // it stays untouched and counts as skipped
        KeepNewer, // it stays when it was modified after the archive file was, else it is replaced
    };
    Existing existing = Existing::Replace;
    // An entry that fails (damaged, refused, not writable) does not end
    // the run: every other entry is still written, each failure is listed,
    // and the run's result is the code of the first failure in entry order.
    bool keepGoing = false;
    // Threads that decode: 0 one per core, 1 everything on the calling thread.
    int jobs = 0;
};

struct ExtractFailure {
    uint32_t index = 0; // the entry, from 0
    ExtractCode code = ExtractCode::Aborted; // its failure (extractresult.h)
    QString text; // that code's text: "Decompress(zlib) Error.", "Invalid Entry Name: a/../b"
    QString detail; // where and why: "meshes/a.nif: does not inflate (zlib) to its size of 100 bytes"
};

struct ExtractReport {
    uint64_t written = 0; // files placed under their names
    uint64_t skipped = 0; // existing files left as they were (Existing::Skip, KeepNewer)
    // Chosen entries that were neither written, skipped nor failed: those
    // after the failure that ended the run, or from the entry where Cancel
    // was seen on.
    uint64_t notWritten = 0;
    std::vector<ExtractFailure> failures; // in entry order
};
