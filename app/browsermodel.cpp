/*
 * Backs the browser's table with one row per archive entry and sorts or narrows it without moving
 * the rows. rebuild() lists the rows in load order, marks name conflicts and makes m_order, a
 * sorted list of row numbers; a filter's result goes into m_shown instead. A line of the view
 * leads through lineRow() to a row number, and from there to the archive and its entry. Rows and
 * order sit behind shared pointers and are replaced, not changed, once a snapshot can hold them.
 * Two generation counters tell whether a filter result made from a snapshot still fits.
 */
#include "browsermodel.h"

#include "codec/itemdecode.h"
#include "format/ddsheader.h"
#include "format/dxgiformats.h"
#include "format/entrynametext.h"
#include "read/ba2archive.h"

#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace {

const char *nameOf(const Ba2FileEntry &e)
{
    return e.name ? e.name : "";
}

// The name's last part, after its last "/".
const char *filePart(const char *name)
{
    const char *slash = std::strrchr(name, '/');
    return slash ? slash + 1 : name;
}

// The folder part's length (0 for a name without "/").
size_t folderLength(const char *name)
{
    const char *slash = std::strrchr(name, '/');
    return slash ? size_t(slash - name) : 0;
}

inline unsigned char fold(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// Compares n1 bytes at a with n2 at b ignoring ASCII letter case.
int foldedCompare(const char *a, size_t n1, const char *b, size_t n2)
{
    const size_t n = std::min(n1, n2);
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, so that bytes from 0x80 up sort after ASCII, in agreement with foldedPrefix().
        const unsigned char x = fold(uchar(a[i]));
        const unsigned char y = fold(uchar(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one is the start of the other the shorter comes first: "arm" before "armor".
    return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
}

// The first eight bytes folded, as a number that sorts as they do.
uint64_t foldedPrefix(const char *s, size_t n)
{
    // The first byte ends up highest and missing bytes count as 0: "Ab" gives 0x6162000000000000.
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i)
        key = (key << 8) | (i < n ? fold(uchar(s[i])) : 0u);
    return key;
}

// The place of each DXGI format's name in alphabetical order; formats
// without a name after every named one.
const std::array<uint16_t, 256> &formatRanks()
{
    // Made once, at the first call. The language guards the initialisation of a static local,
    // which matters because a model from builder() may be sorted on another thread.
    static const std::array<uint16_t, 256> ranks = [] {
        std::array<uint16_t, 256> order{};
        std::iota(order.begin(), order.end(), uint16_t(0));
        std::sort(order.begin(), order.end(), [](uint16_t a, uint16_t b) {
            const char *x = dxgiFormatInfo(a).name;
            const char *y = dxgiFormatInfo(b).name;
            // Covers the pairs with a missing name: the named one goes first, and two nameless
            // ones go by number, so the order is strict as std::sort demands.
            if (!x || !y)
                return (x != nullptr) > (y != nullptr) || (!x && !y && a < b);
            const int c = std::strcmp(x, y);
            return c != 0 ? c < 0 : a < b;
        });
        std::array<uint16_t, 256> r{};
        // Turns the list round, from place to format into format to place: order[0] == 9 gives
        // r[9] == 0.
        for (size_t i = 0; i < order.size(); ++i)
            r[order[i]] = uint16_t(i);
        return r;
    }();
    return ranks;
}

QString formatText(uint8_t format)
{
    const char *name = dxgiFormatInfo(format).name;
    return name ? QString::fromLatin1(name) : QStringLiteral("DXGI format %1").arg(format);
}

uint64_t doubleKey(double d)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits); // non-negative doubles order as their bits
    return bits;
}

} // namespace

BrowserModel::BrowserModel(QObject *parent) : QAbstractTableModel(parent)
{
    // Even an empty model needs its row and order lists, as rowCount() and others dereference the
    // pointers without a test.
    rebuild();
}

BrowserModel::~BrowserModel() = default;

// An archive that is already open gives no error, so the result is true although nothing was
// added.
bool BrowserModel::addArchive(const QString &path, QString *error)
{
    QStringList errors;
    addArchives({path}, &errors);
    if (error)
        *error = errors.value(0);
    return errors.isEmpty();
}

int BrowserModel::addArchives(const QStringList &paths, QStringList *errors)
{
    std::vector<std::pair<QString, std::shared_ptr<Ba2Archive>>> read;
    // The paths read in this call. wants() knows only the archives in the model, and these join it
    // at the end, so a path given twice has to be caught here.
    QStringList taken;
    for (const QString &path : paths) {
        QString error;
        // The form that m_archives stores, so that a relative and an absolute spelling of one path
        // compare equal.
        const QString canonical = QFileInfo(path).absoluteFilePath();
        if (taken.contains(canonical) || !wants(path, &error)) {
            if (errors && !error.isEmpty())
                errors->append(error);
            continue;
        }
        auto archive = std::make_shared<Ba2Archive>();
        if (!archive->readArchive(path, ProgressHooks())) {
            if (errors)
                errors->append(QFileInfo(path).fileName() + QStringLiteral(": ") + archive->readError);
            continue;
        }
        taken.append(canonical);
        read.emplace_back(path, std::move(archive));
    }
    // Added together, so that the table is rebuilt and reset once for the whole list.
    return addRead(std::move(read), errors);
}

// False without an error text means the archive is open already, which callers pass over in
// silence; with a text, there is no room for it.
bool BrowserModel::wants(const QString &path, QString *error) const
{
    const QString canonical = QFileInfo(path).absoluteFilePath();
    if (std::any_of(m_archives.begin(), m_archives.end(), [&](const BrowserArchive &a) { return a.path == canonical; }))
        return false;
    // A row keeps its archive's index in 16 bits, so the number of archives has to stay within
    // that.
    if (m_archives.size() >= 0xFFFF) {
        if (error)
            *error = QFileInfo(path).fileName() + QStringLiteral(": too many archives open");
        return false;
    }
    return true;
}

// Takes archives already read; the pointers must not be null, as rebuild() reads fileCount through
// them. wants() is asked again here, since it also sees those added earlier in this loop and so
// drops repeats.
int BrowserModel::addRead(std::vector<std::pair<QString, std::shared_ptr<Ba2Archive>>> read, QStringList *errors)
{
    int added = 0;
    for (auto &r : read) {
        QString error;
        if (!wants(r.first, &error)) {
            if (errors && !error.isEmpty())
                errors->append(error);
            continue;
        }
        // Appending leaves the indices in the present rows valid, so the reset can wait until the
        // whole list is in.
        m_archives.push_back({QFileInfo(r.first).absoluteFilePath(), QFileInfo(r.first).fileName(), std::move(r.second)});
        ++added;
    }
    if (added > 0) {
        beginResetModel();
        rebuild();
        endResetModel();
        emit archivesChanged();
    }
    return added;
}

std::function<std::shared_ptr<BrowserModel>(const BrowserModel::ReadArchives &)> BrowserModel::builder() const
{
    // Captures copies, not this, so the function can run on another thread while this model goes
    // on changing. adopt() later checks whether the result still fits.
    return [base = m_archives, column = m_sortColumn, order = m_sortOrder](const ReadArchives &read) {
        auto built = std::make_shared<BrowserModel>();
        built->m_archives = base;
        built->m_sortColumn = column;
        built->m_sortOrder = order;
        for (const auto &r : read) {
            if (built->wants(r.first))
                built->m_archives.push_back({QFileInfo(r.first).absoluteFilePath(), QFileInfo(r.first).fileName(), r.second});
        }
        // Done once after all are in; this also sorts, with the column and order copied above.
        built->rebuild();
        return built;
    };
}

// Takes over the lists of a model made by builder() in place of rebuilding here. Returns the
// number of archives gained, or -1 when the sorting differs or the archives here are not the first
// ones there, in the same order; nothing is changed then.
int BrowserModel::adopt(BrowserModel &built)
{
    if (built.m_archives.size() < m_archives.size() || built.m_sortColumn != m_sortColumn ||
        built.m_sortOrder != m_sortOrder)
        return -1;
    for (size_t a = 0; a < m_archives.size(); ++a) {
        // Compares the objects, not the paths: an archive closed and read again has the same path
        // but is another object.
        if (built.m_archives[a].archive != m_archives[a].archive)
            return -1;
    }
    const int added = int(built.m_archives.size() - m_archives.size());
    if (added == 0)
        return 0;
    beginResetModel();
    m_archives.swap(built.m_archives);
    // The rows refer to archives by index and the conflict lists to rows by number, so archives,
    // rows, order and conflicts have to come over together.
    m_rows = built.m_rows;
    m_order = built.m_order;
    m_conflictOf.swap(built.m_conflictOf);
    m_conflictGroups.swap(built.m_conflictGroups);
    // A filter in force is dropped, as its list lacks the new rows; it has to be applied again.
    m_shown.clear();
    m_filtered = false;
    // Higher than both counters, so that no earlier snapshot of either model matches: 5 here and 1
    // there give 6.
    m_rowsGeneration = std::max(m_rowsGeneration, built.m_rowsGeneration) + 1;
    m_generation = std::max(m_generation, built.m_generation) + 1;
    endResetModel();
    emit archivesChanged();
    return added;
}

void BrowserModel::clear()
{
    beginResetModel();
    m_archives.clear();
    // With no archives this leaves empty lists, not null pointers. The sort column and order stay
    // as they were.
    rebuild();
    endResetModel();
    emit archivesChanged();
}

// Makes everything anew from m_archives. On a model that views may be using, the caller has to
// wrap it in beginResetModel() and endResetModel().
void BrowserModel::rebuild()
{
    size_t total = 0;
    for (const BrowserArchive &a : m_archives)
        total += a.archive->fileCount;
    auto rows = std::make_shared<std::vector<BrowserRow>>();
    rows->reserve(total);
    // A row's number is its place in this list, by archive and then by entry. With archives of 3
    // and 2 entries, row 3 is entry 0 of the second. A higher number thus never means an earlier
    // archive, which the conflict marks rely on.
    for (size_t a = 0; a < m_archives.size(); ++a) {
        for (uint32_t i = 0; i < m_archives[a].archive->fileCount; ++i)
            rows->push_back({i, uint16_t(a), 0});
    }
    m_conflictOf.clear();
    m_conflictGroups.clear();
    // A conflict needs two archives, so a single one is spared the hashing and sorting.
    if (m_archives.size() > 1)
        markConflicts(*rows);
    // Has to come before sortRows(), which looks the rows up through m_rows.
    m_rows = rows;
    ++m_rowsGeneration;
    auto order = std::make_shared<std::vector<uint32_t>>(total);
    std::iota(order->begin(), order->end(), 0u);
    m_order = order;
    sortRows(*order);
    m_shown.clear();
    m_filtered = false;
    ++m_generation;
}

// Rows of the same name, letter case ignored, in different archives: all
// rows sorted by name, then each run of equal names with more than one
// archive is a group.
void BrowserModel::markConflicts(std::vector<BrowserRow> &rows)
{
    // (hash of the folded name, row), sorted: equal names are neighbours,
    // and a run of equal hashes is checked name by name.
    std::vector<std::pair<uint64_t, uint32_t>> keyed(rows.size());
    for (uint32_t r = 0; r < rows.size(); ++r) {
        uint64_t h = 1469598103934665603ull; // FNV-1a
        for (const char *p = nameOf(archiveOf(rows[r]).entries[rows[r].entry]); *p; ++p)
            h = (h ^ fold(uchar(*p))) * 1099511628211ull;
        // The row number is the second part of the key, so rows with equal hashes stay in load
        // order.
        keyed[r] = {h, r};
    }
    std::sort(keyed.begin(), keyed.end());
    auto sameName = [&](uint32_t a, uint32_t b) {
        const char *x = nameOf(archiveOf(rows[a]).entries[rows[a].entry]);
        const char *y = nameOf(archiveOf(rows[b]).entries[rows[b].entry]);
        return foldedCompare(x, std::strlen(x), y, std::strlen(y)) == 0;
    };
    for (size_t i = 0; i < keyed.size();) {
        size_t j = i + 1;
        while (j < keyed.size() && keyed[j].first == keyed[i].first)
            ++j;
        // Rows of one hash, in load order; those that share the first's
        // name form its group, the rest are looked at again.
        std::vector<uint32_t> pending;
        for (size_t k = i; k < j; ++k)
            pending.push_back(keyed[k].second);
        // The front row always matches itself and goes into group, so pending shrinks with each
        // pass and the loop ends.
        while (pending.size() > 1) {
            std::vector<uint32_t> group, rest;
            for (uint32_t r : pending)
                (sameName(pending.front(), r) ? group : rest).push_back(r);
            // The group is in load order, so first and last differ in archive exactly when it
            // spans more than one. A name repeated within a single archive is no conflict.
            if (group.size() > 1 && rows[group.front()].archive != rows[group.back()].archive) {
                // For the group 2, 7, 9: row 2 is overridden, row 7 is overridden and overrides,
                // and row 9, the winner, only overrides.
                for (size_t k = 0; k < group.size(); ++k) {
                    if (k + 1 < group.size())
                        rows[group[k]].flags |= BrowserRow::kOverridden;
                    if (k > 0)
                        rows[group[k]].flags |= BrowserRow::kOverrides;
                    // The size before the push below is the index this group is about to get.
                    m_conflictOf.push_back({group[k], uint32_t(m_conflictGroups.size())});
                }
                m_conflictGroups.push_back(std::move(group));
            }
            pending = std::move(rest);
        }
        i = j;
    }
    // Sorted by row number for the lower_bound() lookups in entriesOf() and archiveText().
    std::sort(m_conflictOf.begin(), m_conflictOf.end());
}

uint64_t BrowserModel::sizeOf(const BrowserRow &row) const
{
    const Ba2Archive &a = archiveOf(row);
    uint64_t size = a.decodedSize(row.entry);
    // The archive does not store the DDS header, so it is added here, in the length that the
    // format calls for. The Ratio column leaves it out.
    if (a.isTexture)
        size += dxgiFormatInfo(a.entries[row.entry].dxgiFormat).legacyHeader ? kDdsHeaderSize : kDdsHeaderDx10Size;
    return size;
}

uint64_t BrowserModel::packedOf(const BrowserRow &row) const
{
    const Ba2Archive &a = archiveOf(row);
    uint64_t packed = 0;
    for (int k = 0; k < a.itemCount(row.entry); ++k)
        packed += storedSize(a.item(row.entry, k));
    return packed;
}

namespace {

// A row's place in a sort: five numbers compared in turn (for names, the
// first 24 bytes of the name sorted by and 16 of the other part, letter
// case folded), then for the rare rows that agree in all of them the two
// parts whole.
struct SortKey {
    uint64_t k[5];
    uint32_t row;
    // Points into the archive's own entry, not at a copy, so a key is of use only while the sort
    // runs.
    const char *name; // text columns: the whole name, its folder ending at fileOffset - 1
    uint16_t fileOffset;
    uint16_t length;
};

void prefixKey(uint64_t *k, int count, const char *s, size_t n)
{
    // Past the end a number is 0, and the test also keeps n - 8 * i from wrapping. For 10 bytes
    // and a count of 3: eight bytes, then two bytes and six zeros, then 0.
    for (int i = 0; i < count; ++i)
        k[i] = n > size_t(8 * i) ? foldedPrefix(s + 8 * i, n - size_t(8 * i)) : 0;
}

} // namespace

namespace {

// The key of a name for the Name column (file part first, then folder) or
// the Folder column (folder first).
void setTextKey(SortKey &key, const char *name, bool byName)
{
    const size_t length = std::min<size_t>(std::strlen(name), 0xFFFF);
    // For "textures/a.dds" folder is 8 and file is 9; without a "/" both are 0 and the whole name
    // is the file part.
    const size_t folder = folderLength(name);
    const size_t file = folder ? folder + 1 : 0;
    key.name = name;
    key.length = uint16_t(length);
    key.fileOffset = uint16_t(std::min<size_t>(file, length));
    if (byName) {
        // For "textures/a.dds" the first three numbers come from "a.dds" and the last two from
        // "textures"; by folder it is the other way round.
        prefixKey(key.k, 3, name + file, length - file);
        prefixKey(key.k + 3, 2, name, folder);
    } else {
        prefixKey(key.k, 3, name, folder);
        prefixKey(key.k + 3, 2, name + file, length - file);
    }
}

// Sorts by the five numbers, then (text columns) the names whole, then
// the row number, so that ties keep load and archive order.
void sortKeys(std::vector<SortKey> &keyed, bool byText, bool byName)
{
    auto textCompare = [byName](const SortKey &x, const SortKey &y) {
        const int byFile = foldedCompare(x.name + x.fileOffset, size_t(x.length - x.fileOffset),
                                         y.name + y.fileOffset, size_t(y.length - y.fileOffset));
        // The folder ends before its slash, one short of fileOffset. An offset of 0 means no
        // folder, and the test keeps 0 - 1 from wrapping.
        const int byFolder = foldedCompare(x.name, x.fileOffset ? x.fileOffset - 1u : 0u, y.name,
                                           y.fileOffset ? y.fileOffset - 1u : 0u);
        return byName ? (byFile ? byFile : byFolder) : (byFolder ? byFolder : byFile);
    };
    std::sort(keyed.begin(), keyed.end(), [&](const SortKey &x, const SortKey &y) {
        for (int k = 0; k < 5; ++k) {
            if (x.k[k] != y.k[k])
                return x.k[k] < y.k[k];
        }
        if (byText) {
            const int c = textCompare(x, y);
            if (c != 0)
                return c < 0;
        }
        // No two rows are equal this way, so std::sort, which is not stable, still gives one
        // definite order.
        return x.row < y.row;
    });
}

} // namespace

// The number a row sorts by in a column that is not text.
uint64_t BrowserModel::numberKey(const BrowserRow &row, int column) const
{
    const Ba2Archive &a = archiveOf(row);
    const Ba2FileEntry &e = a.entries[row.entry];
    switch (column) {
    case Size:
        return sizeOf(row);
    case Packed:
        return packedOf(row);
    case Ratio: {
        const uint64_t size = a.decodedSize(row.entry);
        // An entry without data counts as 0.0, which spares a division by zero and puts it among
        // the lowest.
        return doubleKey(size ? double(packedOf(row)) / double(size) : 0.0);
    }
    case Format:
        // The ranks start at 0, so adding 1 keeps the first format apart from entries that are not
        // textures.
        return a.isTexture ? 1u + formatRanks()[e.dxgiFormat] : 0u;
    case Dimensions:
        // Sorts by area, then by width. 512 x 512 and 1024 x 256 both cover 262144 pixels, so the
        // width in the low bits puts the second one after the first.
        return a.isTexture ? (uint64_t(e.width) * e.height << 16) | e.width : 0u;
    case Mips:
        return a.isTexture ? e.mipCount : 0u;
    default:
        // The Archive column sorts by load order, not by file name.
        return row.archive;
    }
}

void BrowserModel::sortRows(std::vector<uint32_t> &list) const
{
    // A column outside the table means unsorted: rows in load order, whatever m_sortOrder says.
    if (m_sortColumn < 0 || m_sortColumn >= ColumnCount) {
        std::sort(list.begin(), list.end());
        return;
    }
    const std::vector<BrowserRow> &rows = *m_rows;
    const int column = m_sortColumn;
    const bool byText = column == Name || column == Folder;
    // The keys are worked out once per row before sorting, as a packed size, for one, means a walk
    // over the entry's items that would otherwise be repeated at each comparison.
    std::vector<SortKey> keyed(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        SortKey &key = keyed[i];
        // A number column fills the first place only; the other four have to be equal for the row
        // number to decide.
        std::fill(std::begin(key.k), std::end(key.k), 0);
        key.row = list[i];
        key.name = nullptr;
        const BrowserRow &row = rows[key.row];
        if (byText)
            setTextKey(key, nameOf(archiveOf(row).entries[row.entry]), column == Name);
        else
            key.k[0] = numberKey(row, column);
    }
    sortKeys(keyed, byText, column == Name);
    // Turning the list round turns ties too, so equal rows then come with the higher row number
    // first.
    if (m_sortOrder == Qt::DescendingOrder)
        std::reverse(keyed.begin(), keyed.end());
    for (size_t i = 0; i < list.size(); ++i)
        list[i] = keyed[i].row;
}

void BrowserModel::sort(int column, Qt::SortOrder order)
{
    if (column == m_sortColumn && order == m_sortOrder)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Views keep selection and current line as persistent indexes. They are noted as row numbers
    // while the old order still stands, and pointed at the new lines after sorting.
    const QModelIndexList before = persistentIndexList();
    std::vector<uint32_t> keptRows;
    keptRows.reserve(size_t(before.size()));
    for (const QModelIndex &i : before)
        keptRows.push_back(lineRow(i.row()));

    m_sortColumn = column;
    m_sortOrder = order;
    // A copy is sorted, as a snapshot on another thread may still be reading the old list. m_shown
    // is in no snapshot and is sorted in place.
    auto sorted = std::make_shared<std::vector<uint32_t>>(*m_order);
    sortRows(*sorted);
    m_order = sorted;
    if (m_filtered)
        sortRows(m_shown);
    // The rows are the same, so m_rowsGeneration stays: a filter result on its way is still right
    // and needs only sorting again.
    ++m_generation;

    if (!before.isEmpty()) {
        const std::vector<uint32_t> &lines = m_filtered ? m_shown : *m_order;
        std::unordered_map<uint32_t, int> lineOf;
        lineOf.reserve(keptRows.size());
        // Holds just the rows that indexes point at, so one pass over the lines finds their new
        // places without a map of the whole table.
        for (uint32_t r : keptRows)
            lineOf.emplace(r, -1);
        for (size_t l = 0; l < lines.size(); ++l) {
            auto it = lineOf.find(lines[l]);
            if (it != lineOf.end())
                it->second = int(l);
        }
        QModelIndexList after;
        for (int k = 0; k < before.size(); ++k)
            after.append(index(lineOf[keptRows[size_t(k)]], before[k].column()));
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Shows just these rows, the outcome of a filter run on the snapshot. False, with nothing changed,
// when the rows were rebuilt since, as the numbers might then stand for other entries.
bool BrowserModel::setShown(std::vector<uint32_t> rows, const BrowserSnapshot &snapshot)
{
    if (snapshot.rowsGeneration != m_rowsGeneration || snapshot.rows != m_rows)
        return false;
    // Only the order has changed since the snapshot, so the same rows are put into the present
    // one.
    if (snapshot.generation != m_generation)
        sortRows(rows);
    beginResetModel();
    m_shown = std::move(rows);
    m_filtered = true;
    endResetModel();
    return true;
}

void BrowserModel::showAll()
{
    if (!m_filtered)
        return;
    beginResetModel();
    m_shown.clear();
    // clear() keeps the memory, which can be large after a wide filter.
    m_shown.shrink_to_fit();
    m_filtered = false;
    endResetModel();
}

size_t BrowserModel::ownBytes() const
{
    // Counts capacity, as that is what is allocated. What the archives themselves hold is not
    // included.
    size_t bytes = m_rows->capacity() * sizeof(BrowserRow) + m_order->capacity() * sizeof(uint32_t) +
                   m_shown.capacity() * sizeof(uint32_t) + m_conflictOf.capacity() * sizeof(m_conflictOf[0]);
    for (const auto &g : m_conflictGroups)
        bytes += sizeof g + g.capacity() * sizeof(uint32_t);
    return bytes;
}

BrowserSnapshot BrowserModel::snapshot() const
{
    BrowserSnapshot s;
    // Copies pointers, not lists, so this is cheap. The order is the full one even while a filter
    // is in force, so a new filter starts from all rows.
    s.rows = m_rows;
    s.order = m_order;
    // Shares ownership, so that the names stay readable even if the model is cleared while a
    // filter runs.
    for (const BrowserArchive &a : m_archives)
        s.archives.push_back(a.archive);
    s.generation = m_generation;
    s.rowsGeneration = m_rowsGeneration;
    return s;
}

// line has to be from 0 to rowCount() - 1. The reference points into m_rows and must not be kept
// across a rebuild.
const BrowserRow &BrowserModel::rowAt(int line) const
{
    return (*m_rows)[lineRow(line)];
}

QString BrowserModel::fullName(int line) const
{
    const BrowserRow &row = rowAt(line);
    return entryNameText(archiveOf(row).entries[row.entry].name);
}

// Gives one list of entry numbers per archive, in load order, with empty lists for archives that
// have nothing chosen.
std::vector<std::vector<uint32_t>> BrowserModel::entriesOf(const QModelIndexList &lines, bool winnersOnly) const
{
    std::vector<uint32_t> chosen;
    for (const QModelIndex &i : lines) {
        if (i.isValid() && i.model() == this && i.row() < rowCount())
            chosen.push_back(lineRow(i.row()));
    }
    std::sort(chosen.begin(), chosen.end());
    // A selected line can bring an index for each of its columns, so the same row may turn up many
    // times. The sorted list also serves the binary search below.
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    std::vector<std::vector<uint32_t>> out(m_archives.size());
    for (uint32_t r : chosen) {
        const BrowserRow &row = (*m_rows)[r];
        // The flag guarantees an item for r in m_conflictOf, and (r, 0) sorts no later than it, so
        // lower_bound() lands on it.
        if (winnersOnly && (row.flags & BrowserRow::kOverridden)) {
            // Left out when a later row of its group is chosen too.
            auto it = std::lower_bound(m_conflictOf.begin(), m_conflictOf.end(), std::make_pair(r, 0u));
            const std::vector<uint32_t> &group = m_conflictGroups[it->second];
            // In the group 2, 7, 9 with 2 and 7 chosen, 2 is left out but 7 stays: row 9 overrides
            // it in the table but was not chosen.
            const bool beaten = std::any_of(group.begin(), group.end(), [&](uint32_t other) {
                return other > r && std::binary_search(chosen.begin(), chosen.end(), other);
            });
            if (beaten)
                continue;
        }
        out[row.archive].push_back(row.entry);
    }
    return out;
}

int BrowserModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Goes by the flag, not by whether m_shown is empty, as a filter may accept nothing.
    return int(m_filtered ? m_shown.size() : m_order->size());
}

int BrowserModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString BrowserModel::sizeText(uint64_t bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    static const char *const units[] = {"KiB", "MiB", "GiB", "TiB"};
    double v = double(bytes) / 1024.0;
    int u = 0;
    // 1536 bytes become "1.5 KiB". The limit on u stops at TiB, the last unit in the list.
    while (v >= 1024.0 && u < 3) {
        v /= 1024.0;
        ++u;
    }
    return QStringLiteral("%1 %2").arg(v, 0, 'f', 1).arg(QLatin1String(units[u]));
}

QString BrowserModel::archiveText(uint32_t r) const
{
    const BrowserRow &row = (*m_rows)[r];
    const QString own = m_archives[row.archive].fileName;
    if (!(row.flags & (BrowserRow::kOverridden | BrowserRow::kOverrides)))
        return own;
    auto it = std::lower_bound(m_conflictOf.begin(), m_conflictOf.end(), std::make_pair(r, 0u));
    const std::vector<uint32_t> &group = m_conflictGroups[it->second];
    // Tested first, so a row in the middle of a group names the winner, the group's last row, and
    // says nothing of those it overrides itself. Only the winner goes on to the list below.
    if (row.flags & BrowserRow::kOverridden)
        return own + QStringLiteral(" (overridden by %1)").arg(m_archives[(*m_rows)[group.back()].archive].fileName);
    QStringList others;
    for (uint32_t g : group) {
        if (g != r)
            others.append(m_archives[(*m_rows)[g].archive].fileName);
    }
    return own + QStringLiteral(" (wins over %1)").arg(others.join(QStringLiteral(", ")));
}

QVariant BrowserModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    const uint32_t r = lineRow(index.row());
    const BrowserRow &row = (*m_rows)[r];
    const Ba2Archive &a = archiveOf(row);
    const Ba2FileEntry &e = a.entries[row.entry];
    const char *name = nameOf(e);
    if (role == kFullNameRole)
        return entryNameText(name);
    if (role == Qt::TextAlignmentRole) {
        const int c = index.column();
        if (c == Size || c == Packed || c == Ratio || c == Mips || c == Dimensions)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    if (role == Qt::ToolTipRole) {
        switch (index.column()) {
        case Size:
            return QStringLiteral("%1 bytes").arg(sizeOf(row));
        case Packed:
            return QStringLiteral("%1 bytes").arg(packedOf(row));
        case ArchiveName:
            return m_archives[row.archive].path;
        default:
            return entryNameText(name);
        }
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Name: {
        const QString text = entryNameText(filePart(name));
        return row.flags & BrowserRow::kOverridden ? text + QStringLiteral(" \u2020") : text; // † overridden
    }
    case Folder:
        // The length leaves out the slash, so "textures/a.dds" shows "textures".
        return entryNameText(name, int(folderLength(name)));
    case Size:
        return sizeText(sizeOf(row));
    case Packed:
        return sizeText(packedOf(row));
    case Ratio: {
        // Of the entry's data: a texture's DDS header is not stored.
        const uint64_t size = a.decodedSize(row.entry);
        return size ? QStringLiteral("%1%").arg(100.0 * double(packedOf(row)) / double(size), 0, 'f', 1)
                    : QStringLiteral("-");
    }
    case Format:
        return a.isTexture ? formatText(e.dxgiFormat) : QString();
    case Dimensions:
        return a.isTexture ? QStringLiteral("%1 \u00d7 %2").arg(e.width).arg(e.height) : QString();
    case Mips:
        // An empty text, not 0, so that the cell stays blank for an entry that is not a texture.
        return a.isTexture ? QVariant(int(e.mipCount)) : QVariant(QString());
    case ArchiveName:
        return archiveText(r);
    default:
        return {};
    }
}

QVariant BrowserModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Picked by column number, so the titles have to stand in the order of the column values.
    static const char *const titles[] = {"Name", "Folder", "Size", "Packed", "Ratio",
                                         "Format", "Width \u00d7 Height", "Mips", "Archive"};
    return QString::fromUtf8(titles[section]);
}

Qt::ItemFlags BrowserModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList BrowserModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

Qt::DropActions BrowserModel::supportedDragActions() const
{
    // What is dragged are files extracted for the purpose; the archives lose nothing, so moving is
    // not offered.
    return Qt::CopyAction;
}

QString BrowserModel::dragFolder() const
{
    return m_dragDir ? m_dragDir->path() : QString();
}

// Extracts the chosen entries to a temporary folder right away, before it returns, and offers the
// files as local URLs. Of chosen entries that share a name across archives, the last loaded one is
// taken.
QMimeData *BrowserModel::mimeData(const QModelIndexList &indexes) const
{
    const std::vector<std::vector<uint32_t>> chosen = entriesOf(indexes, true);
    // Deletes the folder of the drag before, which is kept until now because a drop target may
    // read the files after the drop.
    m_dragDir.reset();
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid())
        return nullptr;
    const QString folder = dir->path() + QLatin1Char('/');
    QList<QUrl> urls;
    QStringList tops;
    for (size_t a = 0; a < chosen.size(); ++a) {
        if (chosen[a].empty())
            continue;
        Ba2Archive &archive = *m_archives[a].archive;
        ExtractOptions options;
        options.existing = ExtractOptions::Existing::Replace;
        options.keepGoing = true;
        // The outcome is not looked at; the isFile() test below decides entry by entry what is
        // offered.
        archive.extractEntries(folder, chosen[a], ProgressHooks(), options);
        // The files as dropped: each entry's file, without the folders of
        // its name, so that the drop target gets what was dragged.
        for (uint32_t i : chosen[a]) {
            const QString path = folder + entryNameText(archive.entries[i].name);
            // Leaves out entries that produced no file, and a path that two entries share is
            // offered once.
            if (QFileInfo(path).isFile() && !tops.contains(path)) {
                tops.append(path);
                urls.append(QUrl::fromLocalFile(path));
            }
        }
    }
    // Nothing to drag: dir goes out of scope here and takes the folder with it.
    if (urls.isEmpty())
        return nullptr;
    auto *mime = new QMimeData;
    mime->setUrls(urls);
    // Kept by the model from here on, as the files have to outlast this call.
    m_dragDir = std::move(dir);
    return mime;
}
