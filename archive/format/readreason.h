// Why readArchive refused a file: one named reason per refusal, each with a
// stable short code (for scripts and tests) and a sentence that carries the
// values read from the file. The table lives in readreason.cpp.
#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>

enum class ReadReason : uint8_t {
    None, // the archive was read
    CannotOpen,
    TooShort,
    BadMagic,
    HeaderTruncated,
    UnknownType,
    NoFiles,
    UnsupportedCompression,
    EntryTableTruncated,
    NoNameTable,
    NameTableInsideEntryTable,
    NameTableTruncated,
    EntriesTooLarge,
    TooManyChunks,
    ChunkRecordTooSmall,
    ChunkRecordsTruncated,
    NamesTooLarge,
    NameLengthTruncated,
    NameTruncated,
    ReadFailed,
};

// "bad-magic", "entry-table-truncated", ...; "" for None.
const char *readReasonCode(ReadReason reason);

// The reason's sentence with its placeholders %1, %2, ... replaced by
// values, in one pass (a value that holds "%1" stays as it is).
QString readReasonText(ReadReason reason, std::initializer_list<QString> values);
