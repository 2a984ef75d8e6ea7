// The reader and the extraction as the window calls them: with the status-bar
// progress bar and the extraction's progress dialog.
#include "read/ba2archive.h"
#include "qtprogress.h"

bool Ba2Archive::readArchive(const QString &path, QProgressBar *progress)
{
    return readArchive(path, hooksForBar(progress));
}

int Ba2Archive::extractAll(const QString &outputDir, QProgressDialog *progress)
{
    return extractAll(outputDir, hooksForDialog(progress));
}

int Ba2Archive::extractEntries(const QString &outputDir, const std::vector<uint32_t> &indexes,
                               QProgressDialog *progress)
{
    return extractEntries(outputDir, indexes, hooksForDialog(progress));
}
