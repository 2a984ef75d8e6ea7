// korvo-cli merge: several archives of one kind into one, so that a mod
// (or a load order) takes fewer of the game's archive slots. Each entry
// comes from the last archive given that holds it. The entries are
// extracted into a hidden folder beside the new archive and packed from
// there by the writer, so the new archive is what create would write from
// the merged loose files, with the same settings.
#include "cli_archive.h"
#include "command.h"
#include "createsources.h"
#include "entrywinners.h"
#include "exitstatus.h"
#include "numbertext.h"
#include "output.h"

#include "format/crc32.h"
#include "format/entrynametext.h"
#include "format/extractresult.h"
#include "format/gameloading.h"
#include "format/writeresult.h"
#include "report/writebox.h"
#include "system/fileidentity.h"
#include "system/interruption.h"
#include "write/archivesettings.h"
#include "write/lightplugin.h"
#include "write/writer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

// Numbers from the command line before defaults are filled in. -1 means the option was not given,
// because 0 is a real choice for zlib and lz4 (no compression). jobs can use 0 for that, since
// --jobs starts at 1. mergeOptions turns the -1 values into settings taken from the archives.
struct Settings {
    int version = -1;
    int zlib = -1;
    int lz4 = -1;
    int jobs = 0;
};

// False when a value is missing or out of range; runMerge then returns the usage status and adds
// no message of its own.
bool takeSettings(const CliInvocation &call, Settings &s)
{
    // Runs parallel to the list of choices given to choiceValue, which answers with a position:
    // --version 7 gives at = 3, and versions[3] is 7. A version added to one list must be added at
    // the same place in the other.
    static const int versions[] = {1, 2, 3, 7, 8};
    int at = -1;
    if (!call.choiceValue("version", {"1", "2", "3", "7", "8"}, at) || !call.intValue("zlib", 0, 9, s.zlib) ||
        !call.intValue("lz4", 0, 2, s.lz4) || !call.intValue("jobs", 1, 1024, s.jobs))
        return false;
    // Still -1 when --version was not given, so s.version keeps its -1 and the first archive
    // decides.
    if (at >= 0)
        s.version = versions[at];
    return true;
}

// The words carry their article, so that the message in openInputs reads "A is a texture archive,
// B is a general archive".
QString kindText(const Ba2Archive &a)
{
    return a.isTexture ? QStringLiteral("a texture archive") : QStringLiteral("a general archive");
}

using Inputs = std::vector<std::unique_ptr<Ba2Archive>>;

// Opens every archive given, refusing the destination among them and
// archives of two kinds. Returns 0 or the exit status, after a message.
int openInputs(const CliInvocation &call, const QString &archivePath, Inputs &inputs,
               std::vector<const Ba2Archive *> &archives)
{
    // File identities are compared, not path strings, so the destination is also found when an
    // operand spells its path differently. Without a valid identity there is nothing to compare,
    // and the test is skipped.
    const FileIdentity destination = FileIdentity::ofPath(archivePath);
    for (const QString &path : call.args.operands) {
        if (destination.valid && FileIdentity::ofPath(path) == destination) {
            cliError(QStringLiteral("%1 is the archive to write; merge into a new name").arg(path));
            return exitstatus::kUsage;
        }
        // The archives sit behind unique_ptr so that their addresses stay the same when the vector
        // grows; the plain pointers in archives borrow them and must not outlive inputs.
        inputs.push_back(std::make_unique<Ba2Archive>());
        if (!openArchiveForCli(*inputs.back(), path))
            return exitstatus::kFailed;
        // Both vectors are filled in operand order, so one number a means the same archive in
        // inputs, archives and call.args.operands. The functions below rely on that.
        archives.push_back(inputs.back().get());
        // Each archive is held against the first, which passes against itself. With general,
        // general, texture, the third is refused and the message names the first and the third.
        if (inputs.back()->isTexture != inputs.front()->isTexture) {
            cliError(QStringLiteral("cannot merge archives of two kinds: %1 is %2, %3 is %4; nothing written")
                         .arg(call.args.operands[0], kindText(*inputs.front()), path, kindText(*inputs.back())));
            return exitstatus::kFailed;
        }
    }
    return 0;
}

// The settings left out are the first archive's: its version, and
// compression when it compresses. Returns 0 or the exit status.
int mergeOptions(const Settings &settings, const std::vector<const Ba2Archive *> &archives, WriteOptions &options)
{
    // Needs at least one archive; runMerge has refused an empty operand list before this is
    // called.
    const Ba2Archive &first = *archives.front();
    bool compressed = false;
    // One archive with packed data is enough: an uncompressed first archive followed by a
    // compressed one gives compressed = true, and so zlib level 1 and LZ4 mode 1 unless the
    // options say otherwise.
    for (const Ba2Archive *a : archives)
        compressed = compressed || a->packedTotal > 0;
    options.format = first.isTexture ? ArchiveFormat::Texture : ArchiveFormat::General;
    options.version = ArchiveVersion(settings.version >= 0 ? uint32_t(settings.version) : first.version);
    // The test is >= 0, not > 0, so that --zlib 0 counts as a choice: compressed archives with
    // --zlib 0 give level 0, and without the option level 1.
    options.zlibLevel = settings.zlib >= 0 ? settings.zlib : (compressed ? 1 : 0);
    options.lz4Mode = Lz4Mode(settings.lz4 >= 0 ? settings.lz4 : (compressed ? 1 : 0));
    options.jobs = settings.jobs;
    // As create packs loose files: a piece that does not shrink is stored.
    options.storeUnshrunk = true;
    // Checked on the final mix of given and inherited settings, and before runMerge makes its
    // folder, so a combination that cannot be written is refused before anything is extracted.
    const QString unusable = archiveSettingsProblem(options);
    if (!unusable.isEmpty()) {
        cliError(unusable);
        return exitstatus::kUsage;
    }
    return 0;
}

// --light-plugin: NAME.esp beside "NAME - Main.ba2" (or "- Textures"),
// for Fallout 4, whose archives are versions 1, 7 and 8. Returns 0 or the
// exit status.
int checkLightPlugin(const CliInvocation &call, const WriteOptions &options, const QString &pluginName)
{
    // Looks at the settled version, so mergeOptions has to run first: a version 2 inherited from
    // the first archive is refused just like --version 2.
    if (options.version == ArchiveVersion::V2 || options.version == ArchiveVersion::V3) {
        cliError(QStringLiteral("--light-plugin: %1 (a version %2 archive is Starfield's)")
                     .arg(lightPluginRefusal(Game::Starfield))
                     .arg(uint32_t(options.version)));
        return exitstatus::kUsage;
    }
    if (pluginName.isEmpty())
        return call.usageError(
            QStringLiteral("--light-plugin needs an archive named \"NAME - Main.ba2\" or \"NAME - Textures.ba2\""));
    return 0;
}

// The winning entries of every archive extracted below folder. Returns 0
// or the exit status, every failure named.
int extractWinners(const CliInvocation &call, Inputs &inputs, const EntryWinners &winners, const QString &folder,
                   int jobs)
{
    ExtractOptions run;
    run.jobs = jobs;
    // The archives are extracted one after another into the same folder, archive a with its own
    // list winners.chosen[a]. A name held by several archives is meant to be in the winner's list
    // alone, so the order of extraction does not decide who wins.
    for (size_t a = 0; a < inputs.size(); ++a) {
        Ba2Archive &archive = *inputs[a];
        ProgressHooks hooks;
        hooks.canceled = [] { return interrupted(); };
        const ExtractCode code = archive.extractEntries(folder + QLatin1Char('/'), winners.chosen[a], hooks, run);
        // Asked before the code is looked at, so that a run stopped by the user does not print a
        // list of failures.
        if (interrupted())
            return exitstatus::kFailed;
        // Anything short of Complete ends the merge, because the writer would otherwise pack a
        // folder with entries missing.
        if (code != ExtractCode::Complete) {
            cliError(QStringLiteral("%1: %2").arg(call.args.operands[int(a)], extractResultText(archive.extractResult)));
            // f.index points into this archive's entries, which gives the name to print; the
            // detailed reason is preferred, and the general text stands in when there is none.
            for (const ExtractFailure &f : archive.extractReport.failures)
                cliError(QStringLiteral("%1: %2").arg(entryNameText(archive.entries[f.index].name),
                                                      f.detail.isEmpty() ? f.text : f.detail));
            // The overall detail is printed when no single entry was blamed; otherwise the lines
            // above have given the reasons.
            if (archive.extractReport.failures.empty() && !archive.extractResult.detail.isEmpty())
                cliError(archive.extractResult.detail);
            cliError(QStringLiteral("nothing written"));
            return exitstatus::kFailed;
        }
    }
    return 0;
}

// The loose files extracted below folder, sorted; every one that cannot be
// added named. Returns 0 or the exit status.
int gatherMerged(const QString &folder, CreateSources &sources)
{
    const Crc32Table table;
    gatherCreateSources({QStringLiteral(".")}, folder, {}, {}, table, sources);
    // All refused paths are printed before giving up, so one run shows the whole list.
    for (const RefusedPath &r : sources.refused)
        cliError(QStringLiteral("cannot add %1: %2").arg(r.path, r.reason));
    if (!sources.refused.empty()) {
        cliError(QStringLiteral("nothing written"));
        return exitstatus::kFailed;
    }
    // The entry order then does not depend on the order in which the folder was read.
    sources.list.sort();
    return 0;
}

// An entry held by A, B and C, given in that order, is reported as "overwritten: NAME of A, B by
// C". The numbers in others and winner are operand positions.
void reportOverlaps(const CliInvocation &call, const EntryWinners &winners)
{
    for (const EntryWinners::Overlap &o : winners.overlaps) {
        QStringList others;
        for (int a : o.others)
            others << call.args.operands[a];
        // The three texts go into one arg call, which fills the places in a single pass: an entry
        // name that contains "%2" is printed as it is.
        cliOut(QStringLiteral("overwritten: %1 of %2 by %3")
                   .arg(o.name, others.join(QStringLiteral(", ")), call.args.operands[o.winner]));
    }
}

// The light plugin that loads the archive, unless a file of its name is
// there already. Returns the exit status.
int writePluginBeside(const CliInvocation &call, const QString &outFolder, const QString &pluginName)
{
    const QString plugin = outFolder + QLatin1Char('/') + lightPluginFileName(pluginName);
    // exists follows links and is false for a link whose target is gone; isSymLink catches that
    // case, so such a link is left alone too.
    if (QFileInfo::exists(plugin) || QFileInfo(plugin).isSymLink()) {
        if (!call.quiet())
            cliOut(QStringLiteral("%1 is there already and loads the archive; left as it is").arg(plugin));
        return exitstatus::kSuccess;
    }
    QString why;
    // The archive is already in place here and stays there; the status still says failure, because
    // the plugin that was asked for is missing.
    if (!writeLightPlugin(plugin, &why)) {
        cliError(QStringLiteral("cannot write the light plugin %1: %2 (the archive is written)").arg(plugin, why));
        return exitstatus::kFailed;
    }
    if (!call.quiet())
        cliOut(QStringLiteral("wrote %1, a light plugin: Fallout 4 loads the archive with it").arg(plugin));
    return exitstatus::kSuccess;
}

// Refusals come in order of cost: the command line, then the opened archives, then settings and
// plugin name, and only after those the folder and the extraction.
int runMerge(const CliInvocation &call)
{
    Settings settings;
    if (!takeSettings(call, settings))
        return exitstatus::kUsage;
    const ParsedArgs::Given *output = call.args.last("output");
    if (!output || output->value.isEmpty())
        return call.usageError(QStringLiteral("-o ARCHIVE is required"));
    if (output->value == QLatin1String("-")) {
        cliError(QStringLiteral("an archive cannot be written to standard output"));
        return exitstatus::kUsage;
    }
    if (call.args.operands.isEmpty())
        return call.usageError(QStringLiteral("no archive given"));
    // The staging folder and the plugin are placed from this path. In /mods, "-o out/../new.ba2"
    // becomes /mods/new.ba2.
    const QString archivePath = QDir::cleanPath(QFileInfo(output->value).absoluteFilePath());

    Inputs inputs;
    std::vector<const Ba2Archive *> archives;
    if (const int status = openInputs(call, archivePath, inputs, archives))
        return status;
    // One list of entry numbers per archive, in the order of archives. Nothing is filtered: an
    // archive of three entries offers 0, 1 and 2.
    std::vector<std::vector<uint32_t>> offered(inputs.size());
    for (size_t a = 0; a < inputs.size(); ++a) {
        for (uint32_t i = 0; i < inputs[a]->fileCount; ++i)
            offered[a].push_back(i);
    }
    const EntryWinners winners = chooseEntryWinners(archives, offered, false);
    if (winners.names == 0) {
        cliError(QStringLiteral("the archives hold no entry; nothing written"));
        return exitstatus::kFailed;
    }
    WriteOptions options;
    if (const int status = mergeOptions(settings, archives, options))
        return status;
    const bool lightPlugin = call.args.has("light-plugin");
    // Worked out for Fallout 4 whatever the settings, but used only with --light-plugin;
    // checkLightPlugin refuses the empty name.
    const QString pluginName = pluginLoadingArchive(Game::Fallout4, QFileInfo(archivePath).fileName());
    if (lightPlugin) {
        if (const int status = checkLightPlugin(call, options, pluginName))
            return status;
    }

    // The merged loose files, in a hidden folder beside the new archive (on
    // its file system, so that the space it needs is seen there), removed
    // whatever happens.
    const QString outFolder = QFileInfo(archivePath).absolutePath();
    // Must live until writeArchive has returned, since the writer reads the extracted files from
    // it. The X's are replaced by random characters, so two merges into one folder do not meet.
    // outFolder has to exist: it is not made here.
    QTemporaryDir staging(outFolder + QStringLiteral("/.korvo-merge-XXXXXX"));
    if (!staging.isValid()) {
        cliError(QStringLiteral("cannot make a folder in %1: %2").arg(outFolder, staging.errorString()));
        return exitstatus::kFailed;
    }
    if (const int status = extractWinners(call, inputs, winners, staging.path(), settings.jobs))
        return status;
    CreateSources sources;
    if (const int status = gatherMerged(staging.path(), sources))
        return status;
    // Printed before the write, so the overlaps are shown even when writing then fails.
    if (!call.quiet())
        reportOverlaps(call, winners);
    ProgressHooks hooks;
    hooks.canceled = [] { return interrupted(); };
    WriteSummary summary;
    const WriteResult written = writeArchive(sources.list.recordsForWriter(), archivePath, options, hooks, &summary);
    const WriteCode result = written.code;
    if (interrupted())
        return exitstatus::kFailed;
    if (result != WriteCode::Complete) {
        const ResultBox shown = result == WriteCode::EmptyList ? ResultBox() : writeResultBox(written, summary);
        // simplified turns line breaks and runs of spaces into single spaces, which keeps the
        // error on one line.
        cliError(shown.text + QStringLiteral(": ") + shown.informativeText.simplified());
        return exitstatus::kFailed;
    }
    // The count is filled in first, by a call of its own; the path and the two numbers follow in
    // one pass, so a "%3" in the path is not taken for a place to fill.
    if (!call.quiet())
        cliOut(QStringLiteral("merged %1 archives into %2: %3 entries, %4 of them held by more than one")
                   .arg(inputs.size())
                   .arg(archivePath, groupedText(summary.filesWritten), groupedText(uint64_t(winners.overlaps.size()))));
    return lightPlugin ? writePluginBeside(call, outFolder, pluginName) : exitstatus::kSuccess;
}

} // namespace

// The option names are the keys that takeSettings and runMerge look up, so a renamed option has to
// change in both places. The ranges and defaults in the help are written by hand and must follow
// takeSettings and mergeOptions.
const CliCommand kMergeCommand{
    "merge",
    "-o ARCHIVE [--light-plugin] [OPTION...] ARCHIVE...",
    "merge archives of one kind into one archive",
    "Writes one archive holding the entries of every ARCHIVE given: general\n"
    "archives into a general archive, texture archives into a texture archive\n"
    "(archives of both kinds are refused). An entry that several hold comes from\n"
    "the last of them, as in the load order they are given in, and is named.\n"
    "The entries are decoded and packed again as create packs loose files;\n"
    "settings left out are the first archive's version, compressed when any of\n"
    "the archives is.\n",
    {
        {"output", 'o', "ARCHIVE", "the archive to write (required; not one of those merged)"},
        {"version", 0, "1|2|3|7|8", "the archive version (default: the first archive's)"},
        {"zlib", 0, "0-9", "zlib level for versions other than 3 (default 1 when any archive is compressed, else 0)"},
        {"lz4", 0, "0|1|2", "LZ4 mode for version 3 (default 1 when any archive is compressed, else 0)"},
        {"jobs", 'j', "N", "threads that decode and compress: 1 to 1024 (default: one per core)"},
        {"light-plugin", 0, nullptr,
         "also write NAME.esp beside it, a light plugin that makes Fallout 4 load \"NAME - Main.ba2\" or \"NAME - "
         "Textures.ba2\" without a load-order slot of its own (a plugin of that name is left as it is)"},
        {"quiet", 'q', nullptr, "print nothing but errors"},
    },
    "The merged archive loads only under a name the game loads: \"NAME - Main.ba2\"\n"
    "or \"NAME - Textures.ba2\" beside an active plugin NAME.esp, which\n"
    "--light-plugin writes for Fallout 4.\n",
    runMerge,
};
