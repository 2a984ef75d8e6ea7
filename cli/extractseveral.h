// korvo-cli extract with several archives, or a folder of them, into one
// output folder: the archives in load order (as given; a folder's in the
// order Fallout 4 loads them), each entry written once, from the archive
// that wins it: the last that holds it, or with --skip-existing the first,
// as if each archive were extracted over the ones before. The entries one
// archive takes over from another are named in the summary.
#pragma once

#include "entrychoice.h"

#include "read/extractoptions.h"

#include <QString>
#include <QStringList>

class CliInvocation;

struct SeveralExtraction {
    QStringList operands; // archives and folders, in load order
    QString outputDir; // made once the archives are read
    ExtractOptions run;
};

// Returns the exit status, after the messages.
int extractSeveral(const CliInvocation &call, const SeveralExtraction &job, const EntryChooser &chooser);
