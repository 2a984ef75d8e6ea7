#include "read/entrynames.h"
#include "read/ba2archive.h"
#include "format/extractresult.h"
#include "format/entrynametext.h"
#include "format/windowsnames.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <climits>

namespace {

// Longest part of a path that file systems take, in bytes of the name as
// it is written (UTF-8).
constexpr int kMaxPartBytes = 255;

// Longest path the system takes, in bytes without the terminating NUL: a
// name longer than that cannot be a path below any folder.
#if defined(_WIN32)
constexpr int kMaxPathBytes = 32767 - 1;
#else
constexpr int kMaxPathBytes = PATH_MAX - 1;
#endif

// A null name becomes an empty view, since building a string_view from a null pointer is
// undefined. The view borrows the archive's characters, so the maps keyed by it are valid only
// while those names stay in place.
std::string_view nameOf(const Ba2FileEntry &e)
{
    return e.name ? std::string_view(e.name) : std::string_view();
}

} // namespace

EntryNameCheck::EntryNameCheck(const Ba2Archive &archive) : m_archive(archive)
{
    if (!archive.entries)
        return;
    m_files.reserve(archive.fileCount);
    for (uint32_t i = 0; i < archive.fileCount; ++i) {
        const std::string_view name = nameOf(archive.entries[i]);
        // emplace keeps an existing key, so among duplicate names the lowest index stays and is
        // the one reported.
        m_files.emplace(name, i);
        // "a/b/c" adds the folders "a" and "a/b". A slash at position 0 has no folder name before
        // it and is skipped.
        for (size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', slash + 1)) {
            if (slash > 0)
                m_folders.emplace(name.substr(0, slash), i);
        }
    }
}

NameVerdict EntryNameCheck::check(uint32_t index) const
{
    const Ba2FileEntry &entry = m_archive.entries[index];
    const std::string_view bytes = nameOf(entry);
    const QString name = entryNameText(bytes.data(), int(bytes.size()));
    const auto invalid = [](const QString &reason) { return NameVerdict{ExtractCode::InvalidName, reason}; };
    // Every reader takes a name only as far as a NUL in it: the entry would
    // be written under another name than the one stored.
    if (entry.name && bytes.size() < entry.nameSize)
        return invalid(QStringLiteral("a NUL byte in its name, at byte %1 of the %2 stored")
                           .arg(bytes.size() + 1)
                           .arg(entry.nameSize));
    if (name.isEmpty())
        return invalid(QStringLiteral("the name is empty"));
    if (!isSafeEntryName(name))
        return {ExtractCode::UnsafeName, QStringLiteral("the name leads outside the output folder")};
    if (name.endsWith(QLatin1Char('/')))
        return invalid(QStringLiteral("the name ends in \"/\""));
    const QStringList parts = name.split(QLatin1Char('/'));
    if (parts.last() == QLatin1String("."))
        return invalid(QStringLiteral("the name ends in a \".\" part"));
    if (name.at(0).isSpace())
        return invalid(QStringLiteral("the name begins with white space"));
    if (const char16_t control = controlCharacterIn(name))
        return invalid(
            QStringLiteral("the name holds the control character \\%1").arg(int(control), 3, 8, QLatin1Char('0')));
#if defined(Q_OS_WIN)
    // Opening "con.txt" there opens the console, "a:b" a stream of "a".
    if (windowsRefusesName(name))
        return invalid(QStringLiteral("a name Windows cannot hold"));
#endif
    int total = int(parts.size()) - 1; // the separators
    for (const QString &part : parts) {
        const int size = part.toUtf8().size();
        if (size > kMaxPartBytes)
            return invalid(
                QStringLiteral("a part of the name is %1 bytes long, more than %2").arg(size).arg(kMaxPartBytes));
        total += size;
    }
    if (total > kMaxPathBytes)
        return invalid(QStringLiteral("the name is %1 bytes long, more than the system's limit of %2 for a path")
                           .arg(total)
                           .arg(kMaxPathBytes));
    const auto folder = m_folders.find(bytes);
    if (folder != m_folders.end())
        return invalid(QStringLiteral("entry %1 (%2) uses the name as a folder")
                           .arg(uint64_t(folder->second) + 1)
                           .arg(entryNameText(m_archive.entries[folder->second].name)));
    for (size_t slash = bytes.find('/'); slash != std::string_view::npos; slash = bytes.find('/', slash + 1)) {
        const auto file = m_files.find(bytes.substr(0, slash));
        if (slash > 0 && file != m_files.end())
            return invalid(QStringLiteral("entry %1 (%2) is a file where the name has a folder")
                               .arg(uint64_t(file->second) + 1)
                               .arg(entryNameText(m_archive.entries[file->second].name)));
    }
    return {};
}

bool isSafeEntryName(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(name))
        return false;
    // "c:" or "c:x" would name a drive (or its current folder) on Windows.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return false;
    // Windows drops blanks at the ends of a path component, so " .. " is ".." there.
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.trimmed() == QLatin1String(".."))
            return false;
    }
    return true;
}

bool isInsideFolder(const QString &folder, const QString &path)
{
    if (path == folder)
        return true;
    // The added slash keeps "/out2/f" from passing as inside "/out".
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

bool staysInside(const QString &root, int prefixLength, const QString &path)
{
    QString p = path;
    while (p.size() >= prefixLength) {
        const QFileInfo fi(p);
        if (fi.isSymLink() || fi.exists()) {
            const QString canon = fi.canonicalFilePath();
            if (canon.isEmpty())
                return false; // a dangling link: opening it would create its target
            return isInsideFolder(root, canon);
        }
        const int slash = p.lastIndexOf(QLatin1Char('/'), p.endsWith(QLatin1Char('/')) ? -2 : -1);
        if (slash < 0)
            break;
        p.truncate(slash);
    }
    return true;
}
