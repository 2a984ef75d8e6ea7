// Writing the archives of a pack plan (packplan.h), all of them or none.
//
// Each archive is written by the writer (writer.h), the usual safe save,
// into a hidden staging folder of this pack's own in the output folder
// (packstaging.h), through that folder's descriptor. Only when every
// archive is complete are they moved into place, each replacing an archive
// of its name in one step, and the folder flushed to the disk. A failure or
// Cancel before that leaves the output folder as it was; the staging
// folder goes with whatever it holds. A pack killed between two renames
// leaves one archive new and the other old until the next pack into the
// folder, which puts the rest in place before anything else and names
// them (finishedEarlier). A pipe, a device or a folder where an archive is
// to go refuses the pack before any work.
#pragma once

#include "format/writeresult.h"
#include "progress.h"
#include "write/packplan.h"
#include "write/writeoptions.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct WrittenArchive {
    QString fileName;
    QString path;
    WriteSummary summary; // the writer's account of its save
};

struct PackOutcome {
    WriteCode code = WriteCode::Complete; // the writer's codes (writeresult.h)
    QString archive; // the archive a failure concerns ("" for none)
    WriteDetail detail; // what a failure concerns, the writer's or the pack's own steps': folder, file and reason
    std::vector<WrittenArchive> written; // in place, in plan order
    // Archives a pack that was stopped while placing had left in its
    // staging folder, which this one put in place before it began.
    QStringList finishedEarlier;
};

// Writes every archive of plan (which must be writable()) with its preset's
// settings. jobs as in WriteOptions. The progress counts the files of all
// archives; Cancel is seen between files. Returns outcome.code; its box is
// packResultBox (report/packbox.h).
WriteCode writePack(PackPlan &plan, const ProgressHooks &hooks, int jobs, PackOutcome &outcome);
