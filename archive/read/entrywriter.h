// The work of extracting one entry, as a worker (or the calling thread)
// does it: the checks of its name and its place in the output folder, what
// the options say of a file that is there, then its file, with no name
// yet, in its folder of the output tree (outputtree.h): a texture's rebuilt DDS header and the decoded items.
// The file is placed under its name later, in entry order, by whoever runs
// the extraction (entrywalk.h). Any thread may call write(), several at
// once. A large texture's chunks may be done apart, by several threads at
// once (split()): each is decoded into its own range of the file, written
// at its position.
#pragma once

#include "read/entrynames.h"
#include "read/entrywalk.h"
#include "read/extractoptions.h"
#include "system/fileidentity.h"
#include "system/outputtree.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class Ba2Archive;

class EntryWriter {
public:
    // outputDir ends in "/"; selection: the entries of the run, by position.
    EntryWriter(const Ba2Archive &archive, const QString &outputDir, const std::vector<uint32_t> &selection,
                const ExtractOptions &options);

    // The entry at position pos: a file ready to be placed (Complete, with its
    // destination), skipped, or a failure with its subject and detail.
    void write(size_t pos, EntryWorkContext &context, EntryOutcome &out);

    // The same work as write() in the parts of an entry done apart
    // (entrywalk.h): its beginning, each item, and the outcome from the
    // items' results.
    SplitEntryWork split();

    // The decoded bytes of the entry at position pos (its DDS header left out).
    uint64_t bytesOf(size_t pos) const;

    // What the work buffers need for the run's largest item (bufferNeed).
    uint64_t largestBufferNeed() const;

    // Whether the archive can be read from any thread (at positions); where
    // it cannot, write() must only run on the thread that owns the file.
    bool readsFromAnyThread() const { return m_readHandle >= 0; }

private:
    // Where an entry's file goes: a folder of the output tree and the
    // file's name in it, with what is there now.
    struct Place {
        OutputFolderRef folder; // null while the folder is still to be made
        QString folderName; // the entry's folder part, to make it
        QString leaf;
        PathState state;
        FileIdentity identity;
    };
    bool keepsExisting(const PathState &state) const;
    bool findPlace(const QString &name, EntryOutcome &out, Place &place);
    bool refuseLookup(const QString &name, const OutputLookup &lookup, EntryOutcome &out);
    bool makeFile(const QString &name, Place &place, EntryOutcome &out);
    bool writeItems(uint32_t index, const QString &name, EntryWorkContext &context, EntryOutcome &out);
    bool begin(size_t pos, EntryOutcome &out);
    int itemsApart(size_t pos) const;
    ItemResult writeItemAt(size_t pos, int item, EntryWorkContext &context, const EntryOutcome &out) const;
    void endApart(const std::vector<ItemResult> &results, EntryOutcome &out) const;
    QString itemPlace(const QString &name, int item) const;

    const Ba2Archive &m_archive;
    const std::vector<uint32_t> &m_selection;
    const ExtractOptions m_options;
    const EntryNameCheck m_names;
    OutputTree m_tree;
    FileIdentity m_archiveIdentity; // the open archive, which no entry may replace
    int64_t m_archiveModifiedNs = 0;
    int m_readHandle = -1; // reads at positions, from any thread
};

// Called (when set) on the thread that does a chunk apart (EntryWriter::split),
// before it is decoded (done false) and after (done true): tests hold one
// chunk back to have the others written before it. Empty by default.
void setChunkApartObserver(std::function<void(size_t pos, int item, bool done)> observer);
