/*
 * Maps the reason stored in the archive by its last read to a box, for the two refusals that have
 * one.
 */
#include "report/readbox.h"
#include "format/ba2format.h"

bool readRefusalBox(const Ba2Archive &archive, ResultBox &box)
{
    switch (archive.readReason) {
    case ReadReason::UnsupportedCompression:
        box = {BoxIcon::Warning,
               QString::asprintf("This is Ver3-BA2 of a kind not yet supported.(code:%d)",
                                 int(archive.compressionMethod)),
               QStringLiteral("Please report to the author.")};
        return true;
    case ReadReason::TooManyChunks:
        box = {BoxIcon::Warning,
               QString::asprintf("The maximum number of chunks that Korvo can process is %d.", ba2::kMaxChunks),
               QString()};
        return true;
    // box is left as it was here, so callers must test the return value before showing it.
    default:
        return false;
    }
}
