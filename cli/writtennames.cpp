/*
 * Compares the archive's count of written files before and after each step, so a step that wrote
 * nothing prints no name.
 */
#include "writtennames.h"

#include "output.h"

#include "format/entrynametext.h"
#include "read/ba2archive.h"

#include <memory>

void nameEntriesAsWritten(StepHooks &steps, const Ba2Archive &archive, const std::vector<uint32_t> &chosen)
{
    // What the report said after the last step named.
    auto seen = std::make_shared<uint64_t>(0);
    // seen is shared, so that copies of this function keep one count.
    steps.stepDone = [&archive, &chosen, seen](size_t step) {
        const uint64_t written = archive.extractReport.written;
        if (written > *seen) {
            cliOut(entryNameText(archive.entries[chosen[step]].name));
            cliOutFlush();
        }
        *seen = written;
    };
}
