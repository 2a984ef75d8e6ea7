/*
 * Maps each refusal reason to a fixed short code and to a sentence template, both held in one
 * table. The two public functions find their row through the same checked lookup; one returns the
 * code as it is, the other copies the template and puts the caller's values in place of the
 * numbered placeholders. Adding a reason means adding its enum value and its row at the same
 * position.
 */
#include "format/readreason.h"

namespace {

// The sentence's placeholders are numbered from 1 and have one digit; the caller must pass its
// values in that order.
struct Row {
    ReadReason reason;
    const char *code;
    const char *sentence;
};

// In the order of the enum; readReasonRow checks that the two agree.
const Row kRows[] = {
    {ReadReason::None, "", ""},
    {ReadReason::CannotOpen, "cannot-open", "cannot open the file: %1"},
    {ReadReason::TooShort, "too-short", "not a BA2 file: %1 bytes, too short for the magic \"BTDX\""},
    {ReadReason::BadMagic, "bad-magic", "not a BA2 file: bad magic 0x%1 (\"%2\")"},
    {ReadReason::HeaderTruncated, "header-truncated",
     "truncated: the header ends past the file (%1 bytes needed, %2 in the file)"},
    {ReadReason::UnknownType, "unknown-type", "unknown archive type \"%1\" (0x%2)"},
    {ReadReason::NoFiles, "no-files", "the archive holds no files (file count 0)"},
    {ReadReason::UnsupportedCompression, "unsupported-compression",
     "unsupported version-3 compression method %1 (known: 0 zlib, 3 LZ4)"},
    {ReadReason::EntryTableTruncated, "entry-table-truncated",
     "truncated: the entry table ends past the file (%1 bytes needed, %2 in the file)"},
    {ReadReason::NoNameTable, "no-name-table", "the archive has no name table (name table offset 0)"},
    {ReadReason::NameTableInsideEntryTable, "name-table-inside-entry-table",
     "damaged: name table offset %1 lies inside the entry table (which ends at %2 or later)"},
    {ReadReason::NameTableTruncated, "name-table-truncated",
     "truncated: the name table ends past the file (offset %1, at least %2 bytes needed, %3 in the file)"},
    {ReadReason::EntriesTooLarge, "entries-no-memory", "not enough memory for %1 entries"},
    {ReadReason::TooManyChunks, "too-many-chunks", "entry %1 has %2 chunks, more than the %3 that can be read"},
    {ReadReason::ChunkRecordTooSmall, "chunk-record-size",
     "damaged: entry %1 declares chunk records of %2 bytes, fewer than %3"},
    {ReadReason::ChunkRecordsTruncated, "chunk-records-truncated",
     "truncated: the chunk records of entry %1 end past the file (%2 bytes needed, %3 in the file)"},
    {ReadReason::NamesTooLarge, "names-no-memory", "not enough memory for a name table of %1 bytes"},
    {ReadReason::NameLengthTruncated, "name-length-truncated",
     "truncated: the name table ends before the length of name %1 of %2 (%3 bytes left)"},
    {ReadReason::NameTruncated, "name-truncated",
     "truncated: name %1 of %2 ends past the name table (%3 bytes declared, %4 left)"},
    {ReadReason::ReadFailed, "read-failed", "the file cannot be read at offset %1: %2"},
};

// The enum value is the row index, so the lookup needs no search. The bounds test comes first,
// because the second test reads the row. A value past the table, or a row that is out of step with
// the enum, yields the None row with its empty strings, so a reason inserted in the enum without a
// row blanks those after it.
const Row &readReasonRow(ReadReason reason)
{
    const auto i = size_t(reason);
    if (i < sizeof kRows / sizeof kRows[0] && kRows[i].reason == reason)
        return kRows[i];
    return kRows[0];
}

} // namespace

const char *readReasonCode(ReadReason reason)
{
    return readReasonRow(reason).code;
}

QString readReasonText(ReadReason reason, std::initializer_list<QString> values)
{
    // The templates are plain ASCII, which Latin-1 reads unchanged; other text belongs in the
    // values.
    const QString sentence = QString::fromLatin1(readReasonRow(reason).sentence);
    QString out;
    out.reserve(sentence.size() + 32);
    for (int i = 0; i < sentence.size(); ++i) {
        const QChar c = sentence.at(i);
        // The length test keeps a '%' at the very end from reading past the sentence.
        if (c == QLatin1Char('%') && i + 1 < sentence.size() && sentence.at(i + 1).isDigit()) {
            const int n = sentence.at(i + 1).digitValue();
            // Without a value for its number, or with %0, the placeholder stays in the text as
            // written. With the one value "3", "%1 bytes" becomes "3 bytes", while a %2 would
            // remain "%2".
            if (n >= 1 && size_t(n) <= values.size()) {
                out += *(values.begin() + (n - 1));
                // Steps over the digit; the loop's own increment then moves past it. Output is
                // never scanned again, which is why values may contain '%'.
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}
