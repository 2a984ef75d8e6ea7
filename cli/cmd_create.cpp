// korvo-cli create: a new archive from folders and files, named as
// createsources.h says and sorted as the window sorts loose files, with
// settings chosen for the files and the options given: an option given is
// never overridden, and options that contradict each other are refused.
#include "command.h"
#include "createsources.h"
#include "exitstatus.h"
#include "namelist.h"
#include "numbertext.h"
#include "output.h"
#include "progressmeter.h"
#include "stephooks.h"

#include "format/crc32.h"
#include "format/writeresult.h"
#include "report/writebox.h"
#include "system/interruption.h"
#include "system/fileidentity.h"
#include "system/savefile.h"
#include "system/standardstreams.h"
#include "write/archivesettings.h"
#include "write/pathrecord.h"
#include "write/writer.h"
#include "write/writereasons.h"

#include <QDir>
#include <QFileInfo>

namespace {

struct Options {
    QString output;
    int format = -1; // 0 general, 1 texture, -1 chosen from the files
    int version = -1; // -1: chosen for the format and the compression given
    int zlib = -1; // -1: not given
    int lz4 = -1;
    int jobs = 0; // one per core
    bool share = false; // --share: files of identical content stored once
    bool storeAll = false; // --store-all: every file stored, none compressed
    // --store-by-kind: sounds, movies, scripts and strings stored and the
    // rest compressed; the default, off with --store-all.
    bool storeByKind = true;
    QString root; // -C, --root: names below this folder
    // The operands, followed by the names that readListedPaths() adds.
    QStringList paths;
    NamePatternList include;
    NamePatternList exclude;
};

// --version: 1, 2 or 3, or 7 or 8 (version 1's layout, for Fallout 4's
// current releases).
bool versionValue(const CliInvocation &call, int &version)
{
    // In the order of the choices passed below, because choiceValue() gives back a position: "7"
    // is position 3, and versions[3] is 7.
    static const int versions[] = {1, 2, 3, 7, 8};
    int at = -1;
    if (!call.choiceValue("version", {"1", "2", "3", "7", "8"}, at))
        return false;
    // Without the option, version keeps its -1 for chooseDefaults().
    if (at >= 0)
        version = versions[at];
    return true;
}

// "--zlib 6", "--version=1": an option as typed, with its value.
QString typed(const ParsedArgs::Given &g)
{
    return g.value.isEmpty() ? g.spelling : g.spelling + QLatin1Char(' ') + g.value;
}

// Options that say opposite things are refused, each named: an explicit
// option is never overridden by another. Returns 0 or the exit status.
int refuseContradictions(const CliInvocation &call, const Options &o)
{
    const ParsedArgs::Given *zlib = call.args.last("zlib");
    const ParsedArgs::Given *lz4 = call.args.last("lz4");
    const ParsedArgs::Given *version = call.args.last("version");
    const ParsedArgs::Given *storeAll = call.args.last("store-all");
    const ParsedArgs::Given *storeByKind = call.args.last("store-by-kind");
    if (zlib && lz4)
        return call.usageError(QStringLiteral("%1 and %2 do not go together: zlib is for versions 1, 2, 7 and 8, "
                                              "LZ4 for version 3")
                                   .arg(typed(*zlib), typed(*lz4)));
    if (lz4 && version && o.version != 3)
        return call.usageError(
            QStringLiteral("%1 is for version 3; %2 writes zlib (use --zlib)").arg(typed(*lz4), typed(*version)));
    if (zlib && version && o.version == 3)
        return call.usageError(QStringLiteral("%1 is for versions 1, 2, 7 and 8; %2 writes LZ4 (use --lz4)")
                                   .arg(typed(*zlib), typed(*version)));
    const ParsedArgs::Given *level = zlib ? zlib : lz4;
    if (storeAll && level && level->value.toInt() > 0)
        return call.usageError(QStringLiteral("%1 and %2 do not go together").arg(storeAll->spelling, typed(*level)));
    if (storeAll && storeByKind)
        return call.usageError(
            QStringLiteral("%1 and %2 do not go together").arg(storeAll->spelling, storeByKind->spelling));
    return 0;
}

// Returns 0 when parsed, otherwise the exit status (after a message).
int takeOptions(const CliInvocation &call, Options &o)
{
    if (const ParsedArgs::Given *output = call.args.last("output"))
        o.output = output->value;
    if (!call.choiceValue("format", {QStringLiteral("general"), QStringLiteral("texture")}, o.format) ||
        !versionValue(call, o.version) || !call.intValue("zlib", 0, 9, o.zlib) ||
        !call.intValue("lz4", 0, 2, o.lz4) || !call.intValue("jobs", 1, 1024, o.jobs))
        return exitstatus::kUsage;
    if (const int status = refuseContradictions(call, o))
        return status;
    o.share = call.args.has("share");
    o.storeAll = call.args.has("store-all");
    o.storeByKind = !o.storeAll;
    if (call.args.has("null") && !call.args.has("files-from"))
        return call.usageError(QStringLiteral("--null is for the list of --files-from"));
    QString invalid;
    if (!compileNamePatterns(call.args.values("include"), o.include, &invalid) ||
        !compileNamePatterns(call.args.values("exclude"), o.exclude, &invalid)) {
        cliError(invalid);
        return exitstatus::kUsage;
    }
    if (const ParsedArgs::Given *root = call.args.last("root")) {
        o.root = root->value;
        if (o.root.isEmpty())
            return call.usageError(QStringLiteral("the root folder is an empty name"));
    }
    o.paths = call.args.operands;
    if (o.output.isEmpty())
        return call.usageError(QStringLiteral("-o ARCHIVE is required"));
    if (o.output == QLatin1String("-")) {
        cliError(QStringLiteral("an archive cannot be written to standard output"));
        return exitstatus::kUsage;
    }
    if (o.paths.isEmpty() && !call.args.has("files-from"))
        return call.usageError(QStringLiteral("no folder or file given"));
    return 0;
}

// What the options leave unsaid, chosen for what they say: the format from
// the files (texture when every one is a DDS file); the version from the
// compression given (version 3 for --lz4; for --zlib 2, or 1 for textures,
// whose zlib archives are Fallout 4's and 76's), else from the format (3 for
// textures, 2 otherwise); zlib level 1 and LZ4's default compressor, the
// kinds that do not work compressed stored by their kind.
void chooseDefaults(const std::vector<PathRecord> &records, Options &o)
{
    const ArchiveSettingsChoice choice = chooseArchiveSettings(records);
    if (o.format < 0)
        o.format = choice.format;
    if (o.version < 0) {
        if (o.lz4 >= 0)
            o.version = 3;
        else if (o.zlib >= 0)
            o.version = o.format == 1 ? 1 : 2;
        else
            o.version = o.format == 1 ? 3 : 2;
    }
    if (o.storeAll) {
        o.zlib = 0;
        o.lz4 = 0;
    }
    if (o.zlib < 0)
        o.zlib = 1;
    if (o.lz4 < 0)
        o.lz4 = 1; // LZ4's default compressor
}

WriteOptions writeOptionsOf(const Options &o)
{
    WriteOptions settings;
    settings.format = o.format == 1 ? ArchiveFormat::Texture : ArchiveFormat::General;
    settings.version = ArchiveVersion(o.version);
    settings.zlibLevel = o.zlib;
    settings.lz4Mode = Lz4Mode(o.lz4);
    settings.jobs = o.jobs;
    settings.shareData = o.share;
    settings.storeByKind = o.storeByKind;
    settings.storeUnshrunk = true;
    return settings;
}

QString describe(const Options &o)
{
    QString s = QStringLiteral("%1, version %2, ")
                    .arg(o.format ? QStringLiteral("texture") : QStringLiteral("general"))
                    .arg(o.version);
    const bool stored = o.version == 3 ? o.lz4 == 0 : o.zlib == 0;
    if (o.version == 3)
        s += stored ? QStringLiteral("stored") : QStringLiteral("LZ4 mode %1").arg(o.lz4);
    else
        s += stored ? QStringLiteral("stored") : QStringLiteral("zlib level %1").arg(o.zlib);
    if (o.storeByKind && !stored && o.format == 0)
        s += QStringLiteral(", sounds, movies, scripts and strings stored");
    if (o.share)
        s += QStringLiteral(", identical files stored once");
    return s;
}

// The paths of --files-from, added to those given (in the local encoding of
// file names). False after a message when the list cannot be read.
bool readListedPaths(const CliInvocation &call, QStringList &paths)
{
    QList<QByteArray> names;
    if (!readFilesFrom(call, names))
        return false;
    // Decoded whole: a NUL in a name is kept, for the name to be refused
    // (QFile::decodeName would end it at the NUL, another file's name).
    for (const QByteArray &name : names)
        paths << QString::fromLocal8Bit(name.constData(), name.size());
    return true;
}

// Every path that is missing or could not be added, with its reason; true
// when there is none.
bool reportRefusals(const CreateSources &sources)
{
    // Goes through both lists to the end instead of stopping at the first entry, so one run shows
    // everything that has to be put right.
    for (const QString &p : sources.missing)
        cliError(QStringLiteral("no such file or folder: %1").arg(p));
    for (const RefusedPath &r : sources.refused)
        cliError(QStringLiteral("cannot add %1 %2: %3")
                     .arg(r.folder ? QStringLiteral("folder") : QStringLiteral("file"), r.path, r.reason));
    return sources.missing.isEmpty() && sources.refused.empty();
}

// A texture archive holds DDS files only: the others are named, up to five,
// with their count, before anything is written. True when there are none.
bool checkTextureFiles(const LooseFileList &list)
{
    QStringList others;
    int count = 0;
    for (const PathRecord &rec : list) {
        // Archive names are lower-cased, so a source file ending in .DDS passes as well.
        if (!rec.archiveName().endsWith(".dds")) {
            // count goes on after the fifth name: with 8 other files, five are named and the text
            // ends in "and 3 more".
            if (++count <= 5)
                others << rec.sourceFile();
        }
    }
    if (count == 0)
        return true;
    QString text = others.join(QStringLiteral(", "));
    if (count > others.size())
        text += QStringLiteral(" and %1 more").arg(groupedText(uint64_t(count - others.size())));
    cliError(QStringLiteral("a texture archive holds DDS files only, and %1 of the files %2 not: %3")
                 .arg(groupedText(uint64_t(count)), count == 1 ? QStringLiteral("is") : QStringLiteral("are"), text));
    return false;
}

// The position in list of the destination itself (it is there when the
// archive is saved into a folder it is made from, over an older copy), or
// -1. The writer leaves it out.
int destinationAmong(const LooseFileList &list, const QString &archivePath)
{
    // Files are compared by identity and not by the text of their paths, so the destination is
    // found even when the list spells its path differently.
    const FileIdentity destination = FileIdentity::ofPath(archivePath);
    // Without a valid identity there is nothing to compare the files with, and the list counts as
    // not holding the destination.
    if (!destination.valid)
        return -1;
    for (size_t i = 0; i < list.size(); ++i) {
        // The position holds only for the list's present order, so the list must be sorted before
        // this is called and left alone afterwards.
        if (FileIdentity::ofPath(list[i].sourceFile()) == destination)
            return int(i);
    }
    return -1;
}

// The first file of the list (the destination left out) that an entry
// cannot describe, as the writer would refuse it: checked before the
// "Creating" line, so that nothing is announced that is then refused.
// Returns WriteCode::Complete when there is none.
WriteCode checkFileSizes(const LooseFileList &list, int itself, ResultBox &box)
{
    for (size_t i = 0; i < list.size(); ++i) {
        const QFileInfo info(list[i].sourceFile());
        if (int(i) == itself || uint64_t(std::max<qint64>(info.size(), 0)) <= kMaxSourceFileSize)
            continue;
        WriteDetail detail;
        detail.file = list[i].sourceFile();
        detail.reason = bytesText(uint64_t(info.size()));
        box = writeResultBox(WriteCode::FileTooLarge, detail);
        return WriteCode::FileTooLarge;
    }
    return WriteCode::Complete;
}

// Only 1 takes the singular: 0 gives "0 files".
QString filesText(uint64_t n)
{
    return groupedText(n) + (n == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

// Success is the command's output, and what it left out of a file (the
// lines after the first) a warning each on stderr; a failure goes to
// stderr with the file and the system's reason on lines of their own.
int report(WriteCode result, const ResultBox &shown, bool quiet)
{
    const QStringList lines = shown.informativeText.split(QLatin1Char('\n'));
    if (result == WriteCode::Complete || result == WriteCode::Cancelled) {
        if (!quiet)
            cliOut(shown.text + QStringLiteral(": ") + lines.value(0).simplified());
        for (int i = 1; i < lines.size(); ++i)
            cliError(lines[i]);
        return result == WriteCode::Complete ? exitstatus::kSuccess : exitstatus::kFailed;
    }
    cliError(shown.text + QStringLiteral(": ") + lines.mid(0, 2).join(QLatin1Char(' ')).simplified());
    for (int i = 2; i < lines.size(); ++i)
        cliErrText(QStringLiteral("  ") + lines[i] + QLatin1Char('\n'));
    return exitstatus::kFailed;
}

// The destination and the paths to archive: refused with a message when
// the destination is a pipe or a device (before the scan: it is never
// replaced by the archive) or when --files-from cannot be read or names
// nothing. Returns 0 or the exit status.
int takeDestinationAndPaths(const CliInvocation &call, Options &o)
{
    const QString notAFile = saveDestinationProblem(o.output);
    if (!notAFile.isEmpty()) {
        cliError(QStringLiteral("cannot write %1: %2").arg(o.output, notAFile));
        return exitstatus::kFailed;
    }
    if (!readListedPaths(call, o.paths))
        return exitstatus::kFailed;
    if (o.paths.isEmpty()) {
        cliError(QStringLiteral("the list of --files-from names no file; nothing written"));
        return exitstatus::kFailed;
    }
    return 0;
}

// The files the paths give, every one refused named; with -v every file a
// pattern leaves out. Returns 0 when there are files to archive, otherwise
// the exit status.
int gatherSources(const CliInvocation &call, const Options &o, const Crc32Table &table, CreateSources &sources)
{
    gatherCreateSources(o.paths, o.root, o.include, o.exclude, table, sources);
    if (call.verbose()) {
        for (const QString &path : sources.leftOut)
            cliOut(QStringLiteral("left out by a pattern: ") + path);
    }
    if (!reportRefusals(sources)) {
        cliError(QStringLiteral("nothing written"));
        return exitstatus::kFailed;
    }
    if (sources.list.empty()) {
        cliError(sources.leftOut.isEmpty() ? QStringLiteral("no files found; nothing written")
                                           : QStringLiteral("the patterns leave out every file; nothing written"));
        return exitstatus::kFailed;
    }
    return 0;
}

// The settings left unsaid chosen for the files, then refused when they
// cannot be written: a version 3 general archive only when asked for by
// name, as the games load version 3 for textures. Returns 0 or the exit
// status.
int settleSettings(const CliInvocation &call, const LooseFileList &list, Options &o)
{
    const bool generalAsked = o.format == 0;
    chooseDefaults(list.records(), o);
    if (o.version == 3 && o.format == 0 && !generalAsked) {
        const ParsedArgs::Given *lz4 = call.args.last("lz4");
        cliError(lz4 && !call.args.has("version")
                     ? QStringLiteral("%1 writes version 3, whose archives hold textures only, and not every file is "
                                      "a DDS file (use --zlib, or --format general for a general version 3 archive)")
                           .arg(typed(*lz4))
                     : QStringLiteral("version 3 archives hold textures only (use --format texture, or --version 1 "
                                      "or 2)"));
        return exitstatus::kUsage;
    }
    const QString unusable = archiveSettingsProblem(writeOptionsOf(o));
    if (!unusable.isEmpty()) {
        cliError(unusable);
        return exitstatus::kUsage;
    }
    return 0;
}

// What the writer would refuse, checked before anything is announced: in
// a texture archive a file that is not a DDS file (the destination, at
// position itself, left out whatever it holds), and a file too large for
// an entry. Returns 0 or the exit status.
int checkBeforeWriting(const CliInvocation &call, const Options &o, const LooseFileList &list, int itself)
{
    if (o.format == 1) {
        LooseFileList checked;
        for (size_t i = 0; i < list.size(); ++i) {
            if (int(i) != itself)
                checked.append(list[i]);
        }
        if (!checkTextureFiles(checked)) {
            cliError(QStringLiteral("nothing written"));
            return exitstatus::kFailed;
        }
    }
    ResultBox tooLarge;
    if (checkFileSizes(list, itself, tooLarge) != WriteCode::Complete)
        return report(WriteCode::FileTooLarge, tooLarge, call.quiet());
    return 0;
}

// What is about to be made, for the one watching: on a terminal, or asked
// for with -v; a script sees only the result.
void announce(const CliInvocation &call, const Options &o, const QString &archivePath, const CreateSources &sources,
              int itself)
{
    if (call.quiet() || !(isTerminal(StandardStream::Error) || call.verbose()))
        return;
    QString line = QStringLiteral("Creating %1 (%2) from %3")
                       .arg(archivePath, describe(o), filesText(sources.list.size() - (itself >= 0 ? 1 : 0)));
    if (!sources.leftOut.isEmpty())
        line += QStringLiteral("; %1 left out by --include/--exclude").arg(filesText(sources.leftOut.size()));
    if (itself >= 0)
        line += QStringLiteral("; the archive itself left out");
    cliErrText(line + QLatin1Char('\n'));
}

// The counts of a complete save that say what was not simply compressed.
void reportCounts(const WriteSummary &summary)
{
    if (summary.filesSharingData)
        cliOut(QStringLiteral("%1 data with another")
                   .arg(groupedText(summary.filesSharingData) +
                        (summary.filesSharingData == 1 ? QStringLiteral(" file shares")
                                                       : QStringLiteral(" files share"))));
    if (summary.filesStoredByKind)
        cliOut(QStringLiteral("%1 stored by their kind").arg(filesText(summary.filesStoredByKind)));
    if (summary.filesStoredUnshrunk)
        cliOut(QStringLiteral("%1 stored, as compressed %2 not smaller")
                   .arg(filesText(summary.filesStoredUnshrunk),
                        summary.filesStoredUnshrunk == 1 ? QStringLiteral("it is") : QStringLiteral("they are")));
}

// Writes the archive with progress on a terminal (and with -v each file's
// name as it is packed), then reports the result. Returns the exit status.
int writeWithProgress(const CliInvocation &call, const Options &o, LooseFileList &list, const QString &archivePath,
                      int itself)
{
    ProgressMeter meter(isTerminal(StandardStream::Error) && !call.quiet(), QStringLiteral("files"));
    std::vector<uint64_t> bytes(list.size(), 0);
    if (meter.shown()) {
        for (size_t i = 0; i < list.size(); ++i)
            bytes[i] = int(i) == itself ? 0 : uint64_t(QFileInfo(list[i].sourceFile()).size());
    }
    StepHooks steps(meter, bytes);
    if (call.verbose()) {
        steps.stepDone = [&](size_t i) {
            if (int(i) != itself) {
                cliOut(QString::fromLocal8Bit(list[i].archiveName()));
                cliOutFlush();
            }
        };
    }
    const WriteOptions settings = writeOptionsOf(o);
    WriteSummary summary;
    const WriteResult written = writeArchive(list.recordsForWriter(), archivePath, settings, steps.hooks(), &summary);
    const WriteCode result = written.code;
    if (interrupted())
        return exitstatus::kFailed; // the program ends with "interrupted"
    meter.clear();
    const ResultBox shown = result == WriteCode::EmptyList ? ResultBox() : writeResultBox(written, summary);
    const int status = report(result, shown, call.quiet());
    if (result == WriteCode::Complete && !call.quiet())
        reportCounts(summary);
    if (result == WriteCode::Complete) {
        cliOutFlush();
        meter.finish(QStringLiteral("%1, %2 packed into %3 in %4 (%5)")
                         .arg(filesText(summary.filesWritten), sizeText(summary.sourceBytes),
                              sizeText(summary.archiveBytes), durationText(meter.elapsedSeconds()),
                              percentText(summary.archiveBytes, summary.sourceBytes)));
    }
    return status;
}

int runCreate(const CliInvocation &call)
{
    Options o;
    if (const int status = takeOptions(call, o))
        return status;
    if (const int status = takeDestinationAndPaths(call, o))
        return status;
    const Crc32Table table;
    CreateSources sources;
    if (const int status = gatherSources(call, o, table, sources))
        return status;
    LooseFileList &list = sources.list;
    if (const int status = settleSettings(call, list, o))
        return status;
    list.sort();
    const QString archivePath = QDir::cleanPath(QFileInfo(o.output).absoluteFilePath());
    const int itself = destinationAmong(list, archivePath);
    if (const int status = checkBeforeWriting(call, o, list, itself))
        return status;
    announce(call, o, archivePath, sources, itself);
    return writeWithProgress(call, o, list, archivePath, itself);
}

} // namespace

const CliCommand kCreateCommand{
    "create",
    "-o ARCHIVE [OPTION...] PATH...\n"
    "-o ARCHIVE -C DIR [OPTION...] PATH...",
    "write a new archive from folders and files",
    "Writes a new archive from the folders and files given. Options left out are\n"
    "chosen for the files and for the options given, which are never overridden:\n"
    "options that contradict each other are refused. Sounds, Flash movies,\n"
    "compiled scripts and string tables are stored, the rest compressed, and a\n"
    "file that would not be smaller compressed is stored. The archive replaces\n"
    "one of that name only once it is complete.\n",
    {
        {"output", 'o', "ARCHIVE",
         "the archive to write (required; a regular file: not \"-\", a pipe or a device)"},
        {"root", 'C', "DIR",
         "name every file by its path below DIR, folders kept (a PATH is taken from DIR; \".\" is all of it)"},
        {"include", 0, "PATTERN", "archive only the files whose name PATTERN matches (may be given more than once)",
         "a pattern"},
        {"exclude", 0, "PATTERN", "leave out the files whose name PATTERN matches (may be given more than once)",
         "a pattern"},
        {"files-from", 'T', "FILE",
         "also archive the files and folders FILE names, one a line (\"-\": standard input), as find prints them"},
        cliopt::kNull,
        {"format", 0, "general|texture",
         "a general archive, or a texture archive of DDS files (default: texture when every file is a DDS file)"},
        {"version", 0, "1|2|3|7|8",
         "the archive version: 1 (Fallout 4/76), 2 (Starfield), 3 (Starfield textures, LZ4; a general archive "
         "with --format general), 7 or 8 (version 1's layout, for Fallout 4's current releases only); default: 3 "
         "with --lz4; with --zlib 1 for textures, 2 otherwise; else 3 for textures, 2 otherwise"},
        {"zlib", 0, "0-9",
         "zlib level for versions 1, 2, 7 and 8: 0 stores the files, 9 packs them hardest (default 1); without "
         "--version it picks a zlib version; refused with --lz4 or --version 3"},
        {"lz4", 0, "0|1|2",
         "LZ4 for version 3: 0 stores the files, 1 is LZ4's own compressor (16 KiB table; the default), 2 the same "
         "with a 1 GiB table: smaller output, slower, 1 GiB of memory per piece; without --version it picks "
         "version 3; refused with --zlib or another --version"},
        {"jobs", 'j', "N",
         "threads that compress: 1 to 1024 (default: one per core; 1 does everything on one thread); the archive "
         "is the same for any number"},
        {"share", 0, nullptr,
         "store files of identical content once, every entry of them pointing at the same data"},
        {"store-all", 0, nullptr,
         "store every file uncompressed (by default sounds, lip files, Flash movies, compiled scripts and string "
         "tables are stored and the rest compressed)"},
        {"store-by-kind", 0, nullptr,
         "store sounds (wav xwm fuz wem), lip files (lip), Flash movies (swf), compiled scripts (pex) and string "
         "tables (strings dlstrings ilstrings) uncompressed and compress the rest: the default, kept for scripts "
         "that say so; its former name --store-kinds is also accepted",
         "a value", "store-kinds"},
        cliopt::kQuiet,
        {"verbose", 'v', nullptr,
         "say what is being created (as on a terminal), name each file as it is packed, and each file a "
         "pattern leaves out"},
    },
    "Names: without -C, a folder given is named from its own name and a file by its\n"
    "bare name (create -o x.ba2 MyMod gives mymod/meshes/a.nif). With -C DIR, each\n"
    "PATH is named by its path below DIR and a file keeps its folders: create -o\n"
    "x.ba2 -C MyMod meshes textures/a.dds gives meshes/... and textures/a.dds, and\n"
    "-C MyMod . archives all of MyMod (as tar -C MyMod -cf x.tar . does). Names are\n"
    "lower-cased with \"/\" between folders. Hidden files and folders are archived\n"
    "like any other; --include and --exclude take patterns as extract does (see\n"
    "korvo-cli extract --help), matched against these names. A file that cannot be\n"
    "archived is named with the reason, and nothing is written.\n",
    runCreate,
};
