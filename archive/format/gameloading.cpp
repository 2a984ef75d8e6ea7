/*
 * Answers which archives a game loads, through a plugin, as its own or from its ini files, and
 * whether it reads a given archive version. The names that differ per game come from one constant
 * table, looked up by the Game value; the loading and version rules are branches in the functions
 * themselves. Archive and plugin names are judged by their text alone, and no file is opened: ini
 * content comes in as bytes and goes out as a list of names.
 */
#include "format/gameloading.h"

#include <QList>
#include <QRegularExpression>

namespace {

struct GameFacts {
    Game game;
    const char *option;
    const char *title;
    const char *master;
    // Unused slots are null, and gameIniFiles skips them.
    const char *iniFiles[3];
};

// The row order is the order gameOptions lists, and the first row also answers for a Game value
// that has no row.
const GameFacts kGames[] = {
    {Game::Fallout4, "fo4", "Fallout 4", "Fallout4.esm", {"Fallout4.ini", "Fallout4Custom.ini", nullptr}},
    {Game::Fallout4V8,
     "fo4-v8",
     "Fallout 4 (current release)",
     "Fallout4.esm",
     {"Fallout4.ini", "Fallout4Custom.ini", nullptr}},
    {Game::Fallout76, "fo76", "Fallout 76", "SeventySix.esm", {"Fallout76.ini", "Fallout76Custom.ini", nullptr}},
    {Game::Starfield, "starfield", "Starfield", "Starfield.esm", {"Starfield.ini", "StarfieldCustom.ini", nullptr}},
};

const GameFacts &facts(Game game)
{
    for (const GameFacts &f : kGames)
        if (f.game == game)
            return f;
    return kGames[0];
}

// The part of an archive's name after "P - " that a plugin P loads.
const QRegularExpression &pluginSuffix(Game game)
{
    // The greedy (.+) splits at the last " - " that still fits: "A - B - Main.ba2" gives "A - B".
    // A numbered name such as "A - Textures1.ba2" does not match.
    static const QRegularExpression fallout4(QStringLiteral("^(.+) - (main|textures|voices_[a-z]+)\\.ba2$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Differs from the other pattern only in taking digits after main, so "A - Main01.ba2" matches
    // here alone.
    static const QRegularExpression starfield(QStringLiteral("^(.+) - (main|main[0-9]+|textures|voices_[a-z]+)\\.ba2$"),
                                              QRegularExpression::CaseInsensitiveOption);
    return game == Game::Starfield ? starfield : fallout4;
}

} // namespace

const char *gameOption(Game game)
{
    return facts(game).option;
}

QString gameTitle(Game game)
{
    return QLatin1String(facts(game).title);
}

QStringList gameOptions()
{
    QStringList options;
    for (const GameFacts &f : kGames)
        options << QLatin1String(f.option);
    return options;
}

bool gameFromOption(const QString &option, Game &game)
{
    for (const GameFacts &f : kGames) {
        // The match is exact, case included; when no row matches, game keeps the caller's value.
        if (option == QLatin1String(f.option)) {
            game = f.game;
            return true;
        }
    }
    return false;
}

QString gameMaster(Game game)
{
    return QLatin1String(facts(game).master);
}

bool gameLoadsPlugins(Game game)
{
    return game != Game::Fallout76;
}

bool isPluginFileName(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".esp"), Qt::CaseInsensitive) ||
           fileName.endsWith(QLatin1String(".esm"), Qt::CaseInsensitive) ||
           fileName.endsWith(QLatin1String(".esl"), Qt::CaseInsensitive);
}

QString pluginBaseName(const QString &fileName)
{
    // The 4 is the length of each of the three suffixes isPluginFileName accepts.
    return isPluginFileName(fileName) ? fileName.left(fileName.size() - 4) : fileName;
}

QString pluginLoadingArchive(Game game, const QString &archiveFileName)
{
    if (!gameLoadsPlugins(game))
        return QString();
    const QRegularExpressionMatch m = pluginSuffix(game).match(archiveFileName);
    return m.hasMatch() ? m.captured(1) : QString();
}

bool isGameOwnArchive(Game game, const QString &archiveFileName)
{
    // For Fallout 4 the prefix is "Fallout4 - ", so "Fallout4 - Textures1.ba2" counts although
    // pluginSuffix would turn it down. Whatever stands between prefix and extension is accepted.
    const QString prefix = pluginBaseName(gameMaster(game)) + QStringLiteral(" - ");
    return archiveFileName.startsWith(prefix, Qt::CaseInsensitive) &&
           archiveFileName.endsWith(QLatin1String(".ba2"), Qt::CaseInsensitive);
}

QStringList gameIniFiles(Game game)
{
    QStringList files;
    for (const char *f : facts(game).iniFiles)
        if (f)
            files << QLatin1String(f);
    return files;
}

QStringList archivesListedInIni(const QByteArray &iniText)
{
    static const char *const keys[] = {"sresourcearchivelist", "sresourcearchivelist2", "sresourceindexfilelist",
                                       "sresourcestartuparchivelist", "sresourcearchive2list"};
    QStringList names;
    for (QByteArray line : iniText.split('\n')) {
        line = line.trimmed();
        const int eq = line.indexOf('=');
        // eq is -1 without a '=' and 0 with an empty key; neither can name a list. Section lines
        // such as "[Archive]" drop out here too, as sections are not tracked.
        if (eq <= 0 || line.startsWith(';') || line.startsWith('#'))
            continue;
        const QByteArray key = line.left(eq).trimmed().toLower();
        bool listing = false;
        // Whole keys are compared, in lower case on both sides, so a longer key that merely starts
        // like one of these is not taken.
        for (const char *k : keys)
            listing = listing || key == k;
        if (!listing)
            continue;
        for (const QByteArray &name : line.mid(eq + 1).split(',')) {
            // Every byte counts: a NUL would otherwise cut the name short.
            const QByteArray bytes = name.trimmed();
            const QString n = QString::fromUtf8(bytes.constData(), bytes.size());
            // Drops the empty pieces that a trailing or doubled comma leaves; repeated names stay,
            // in file order.
            if (!n.isEmpty())
                names << n;
        }
    }
    return names;
}

QString iniArchiveLine(const QStringList &archiveFileNames)
{
    return QLatin1String(kFallout76IniKey) + QLatin1Char('=') + archiveFileNames.join(QStringLiteral(", "));
}

VersionFit archiveVersionFit(Game game, uint32_t version, QString *why)
{
    QString reason;
    VersionFit fit = VersionFit::Reads;
    // Version 8, for example, passes this test, then gets Warning for Fallout4 and Reads for
    // Fallout4V8, while version 2 is refused for both.
    const bool fallout4Layout = version == 1 || version == 7 || version == 8;
    switch (game) {
    case Game::Fallout4:
    case Game::Fallout4V8:
        if (!fallout4Layout) {
            fit = VersionFit::Refuses;
            reason = QStringLiteral("Fallout 4 reads versions 1, 7 and 8");
        } else if (version != 1 && game == Game::Fallout4) {
            fit = VersionFit::Warning;
            reason = QStringLiteral("version %1 loads only in Fallout 4's current release (from the "
                                    "next-generation update on); older game versions need version 1")
                         .arg(version);
        }
        break;
    case Game::Fallout76:
        if (version != 1) {
            fit = VersionFit::Warning;
            reason = QStringLiteral("Fallout 76's own archives are version 1");
        }
        break;
    case Game::Starfield:
        if (version != 2 && version != 3) {
            fit = VersionFit::Warning;
            reason = QStringLiteral("Starfield's own archives are versions 2 and 3");
        }
        break;
    }
    // The caller's string is overwritten even when the version fits, so an old reason never
    // lingers; null means no reason is wanted.
    if (why)
        *why = reason;
    return fit;
}

bool gameHasArchiveCountLimits(Game game)
{
    return game == Game::Fallout4 || game == Game::Fallout4V8;
}
