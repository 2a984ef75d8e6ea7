#include "ba2archive.h"

Ba2Archive::Ba2Archive() = default;

Ba2Archive::~Ba2Archive() = default;

bool Ba2Archive::closeArchive()
{
    file.close();
    fileSize = 0;
    if (entries) {
        entries.reset();
        names.reset();
        nameTableSize = 0;
    }
    return true;
}

// The reader and the extraction are not built yet.
bool Ba2Archive::readArchive(const QString &, const ProgressHooks &)
{
    readError = QStringLiteral("reading is not available in this build yet");
    return false;
}

int Ba2Archive::extractAll(const QString &, const ProgressHooks &)
{
    return -1;
}
