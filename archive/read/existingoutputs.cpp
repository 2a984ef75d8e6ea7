/*
 * Joins the output folder to each chosen entry's name, as extraction does, and counts the paths
 * where a file already stands.
 */
#include "read/existingoutputs.h"
#include "format/entrynametext.h"
#include "read/ba2archive.h"
#include "read/chosenentries.h"
#include "read/entrynames.h"
#include "system/pathstate.h"

uint64_t countExistingOutputs(const Ba2Archive &archive, const QString &outputDir,
                              const std::vector<uint32_t> &selection)
{
    if (!archive.entries || outputDir.isEmpty())
        return 0;
    QString folder = outputDir;
    // Names are appended as they are: without the slash, "out" and "a.dds" would give "outa.dds".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    uint64_t count = 0;
    for (const uint32_t index : chosenEntries(selection, archive.fileCount)) {
        const QString name = entryNameText(archive.entries[index].name);
        // Tested before the path is built, so a refused name never reaches the file system.
        if (name.isEmpty() || !isSafeEntryName(name))
            continue;
        const PathState state = pathStateOf(folder + name);
        if (state.exists && !state.isDirectory)
            ++count;
    }
    return count;
}
