// The checks of loose files, before they are packed: by name and size
// (namerules.h), a DDS file's header against the texture rules
// (texturerules.h), a .wav file's header for PCM data (wavheader.h).
#pragma once

#include "check/checkoptions.h"
#include "check/findings.h"

#include <vector>

struct LooseCheckFile {
    QString name; // its name in an archive: relative, "/" between folders
    QString path; // where it is read from
    QString shown; // how a finding names it
};

void checkLooseFiles(const std::vector<LooseCheckFile> &files, const CheckOptions &options, CheckReport &report);
