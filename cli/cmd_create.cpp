// korvo-cli create: a new archive from folders and files, named and sorted
// as the window names loose files, with the settings the create-archive
// assistance would choose for options left out.
#include "command.h"
#include "exitstatus.h"
#include "output.h"

#include "write/archivesettings.h"
#include "format/crc32.h"
#include "write/loosefiles.h"
#include "write/pathrecord.h"
#include "write/writer.h"
#include "format/writeresult.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

struct Options {
    QString output;
    int format = -1; // 0 general, 1 texture, -1 chosen from the files
    int version = -1;
    int zlib = -1;
    int lz4 = -1;
    int jobs = 0; // one per core
    QStringList paths;
};

// Returns 0 when parsed, otherwise the exit status (after a message).
int takeOptions(const CliInvocation &call, Options &o)
{
    if (const ParsedArgs::Given *output = call.args.last("output"))
        o.output = output->value;
    if (!call.choiceValue("format", {QStringLiteral("general"), QStringLiteral("texture")}, o.format) ||
        !call.intValue("version", 1, 3, o.version) || !call.intValue("zlib", 0, 9, o.zlib) ||
        !call.intValue("lz4", 0, 2, o.lz4) || !call.intValue("jobs", 1, 1024, o.jobs))
        return exitstatus::kUsage;
    o.paths = call.args.operands;
    if (o.output.isEmpty())
        return call.usageError(QStringLiteral("-o ARCHIVE is required"));
    if (o.paths.isEmpty())
        return call.usageError(QStringLiteral("no folder or file given"));
    return 0;
}

// The settings the create-archive assistance picks, for the options left out.
void chooseDefaults(const std::vector<PathRecord> &records, Options &o)
{
    const ArchiveSettingsChoice choice = chooseArchiveSettings(records);
    if (o.format < 0)
        o.format = choice.format;
    if (o.version < 0)
        o.version = choice.version;
    if (o.zlib < 0)
        o.zlib = choice.zlibLevel;
    if (o.lz4 < 0)
        o.lz4 = choice.lz4Mode >= 0 ? choice.lz4Mode : 1; // LZ4's default compressor
}

QString describe(const Options &o)
{
    QString s = QStringLiteral("%1, version %2, ")
                    .arg(o.format ? QStringLiteral("texture") : QStringLiteral("general"))
                    .arg(o.version);
    if (o.version == 3)
        s += o.lz4 == 0 ? QStringLiteral("stored") : QStringLiteral("LZ4 mode %1").arg(o.lz4);
    else
        s += o.zlib == 0 ? QStringLiteral("stored") : QStringLiteral("zlib level %1").arg(o.zlib);
    return s;
}


// Scans every path given into list. Files the writer could not open would
// end the save halfway, so they are looked for now; every path that is
// missing or left out is printed with its reason. True when all is there.
bool gatherFiles(const Options &o, const Crc32Table &table, LooseFileList &list)
{
    RefusedPaths refused;
    QStringList missing;
    for (const QString &given : o.paths) {
        const QFileInfo info(given);
        if (!info.exists()) {
            missing << given;
            continue;
        }
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        // Every folder is named from its own name; a single file by its bare name.
        LooseFileRoot root;
        scanLooseFolder(list, path, false, root, table, {}, &refused);
    }
    for (const PathRecord &rec : list) {
        const QString source = rec.sourceFile();
        const QFileInfo info(source);
        if (!info.isFile() || !info.isReadable())
            refused.push_back({source, QStringLiteral("cannot be read"), false});
    }
    for (const QString &p : missing)
        cliError(QStringLiteral("no such file or folder: %1").arg(p));
    for (const RefusedPath &r : refused)
        cliError(QStringLiteral("cannot add %1 %2: %3")
                     .arg(r.folder ? QStringLiteral("folder") : QStringLiteral("file"), r.path, r.reason));
    return missing.isEmpty() && refused.empty();
}

// The save's progress as "n/total" on one line of stderr, and its result
// box kept for the report.
struct SaveProgress {
    int total = -1;
    bool finished = false;
    int lastShown = -1;
    ResultBox shown;

    ProgressHooks hooks()
    {
        ProgressHooks h;
        // The first range counts the files; the second one marks the end.
        h.setRange = [this](int, int hi) {
            if (total < 0)
                total = hi;
            else
                finished = true;
        };
        h.setValue = [this](int v) {
            if (finished || total <= 0 || v == lastShown)
                return;
            lastShown = v;
            std::fprintf(stderr, "\r%d/%d", v + 1, total);
            std::fflush(stderr);
        };
        h.close = [this] {
            if (lastShown >= 0)
                std::fputs("\n", stderr);
        };
        h.showBox = [this](const ResultBox &b) { shown = b; };
        return h;
    }
};

// Success is the command's output; a failure goes to stderr with the file
// and the system's reason on lines of their own.
int report(int result, const ResultBox &shown)
{
    if (result >= 0) {
        QTextStream(stdout) << shown.text << ": " << shown.informativeText.simplified() << '\n';
        return result == writecode::kComplete ? 0 : 1;
    }
    const QStringList lines = shown.informativeText.split(QLatin1Char('\n'));
    const QString headline = lines.mid(0, 2).join(QLatin1Char(' ')).simplified();
    QTextStream err(stderr);
    err << "korvo-cli: " << shown.text << ": " << headline << '\n';
    for (int i = 2; i < lines.size(); ++i)
        err << "  " << lines[i] << '\n';
    return 1;
}

int runCreate(const CliInvocation &call)
{
    Options o;
    if (const int status = takeOptions(call, o))
        return status;

    const Crc32Table table;
    LooseFileList list;
    if (!gatherFiles(o, table, list)) {
        cliError(QStringLiteral("nothing written"));
        return 1;
    }
    if (list.empty()) {
        cliError(QStringLiteral("no files found; nothing written"));
        return 1;
    }
    chooseDefaults(list.records(), o);
    if (o.version == 3 && o.format == 0) {
        cliError(QStringLiteral("version 3 archives hold textures only (use --format texture, or --version 1 or 2)"));
        return 2;
    }
    list.sort();

    const QString archivePath = QDir::cleanPath(QFileInfo(o.output).absoluteFilePath());
    QTextStream(stderr) << "Creating " << archivePath << " (" << describe(o) << ") from " << list.size()
                        << (list.size() == 1 ? " file" : " files") << '\n';
    SaveProgress progress;
    const int result = writeArchive(list.recordsForWriter(), archivePath, o.format == 1, o.version, o.zlib, o.lz4,
                                    progress.hooks(), o.jobs);
    return report(result, progress.shown);
}

} // namespace

const CliCommand kCreateCommand{
    "create",
    "-o ARCHIVE [OPTION...] PATH...",
    "write a new archive from folders and files",
    "Writes a new archive from the folders and files given. A folder's name\n"
    "becomes the first part of the names of the files below it; a file is\n"
    "named by its bare name. Names are lower-cased. Settings left out are\n"
    "chosen from the files, as the window's create-archive assistance does.\n",
    {
        {"output", 'o', "ARCHIVE", "the archive to write (required)"},
        {"format", 0, "general|texture", "a general archive, or a texture archive of DDS files"},
        {"version", 0, "1|2|3",
         "the archive version: 1 (Fallout 4/76), 2 (Starfield), 3 (Starfield, textures only, LZ4)"},
        {"zlib", 0, "0-9", "zlib level for versions 1 and 2 (0: stored)"},
        {"lz4", 0, "0|1|2",
         "LZ4 for version 3: 0 stored, 1 LZ4's own compressor (16 KiB table), 2 the same with a 1 GiB "
         "table: smaller output, slower, 1 GiB of memory per piece"},
        {"jobs", 'j', "N",
         "threads that compress: 1 to 1024 (default: one per core; 1 does everything on one thread); "
         "the archive is the same for any number"},
    },
    "",
    runCreate,
};
