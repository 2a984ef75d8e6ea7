/*
 * Builds a plugin from the inside out: payloads, then subrecords, then the record header, which
 * needs the subrecords' total size. The bytes are complete in memory before writeLightPlugin
 * writes them to a new file. lightPluginRefusal stands apart: writeLightPlugin takes no game and
 * does not consult it, so asking first is the caller's part.
 */
#include "write/lightplugin.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>

#include <functional>

namespace {

constexpr uint32_t kLightFlag = 0x200;
constexpr uint16_t kFallout4FormVersion = 131;
constexpr uint32_t kNextObjectId = 0x800;

void subrecord(QDataStream &out, const char type[5], const QByteArray &data)
{
    out.writeRawData(type, 4);
    // Two bytes hold the size, so data may have at most 65535 bytes.
    out << quint16(data.size());
    out.writeRawData(data.constData(), data.size());
}

QByteArray littleEndian(const std::function<void(QDataStream &)> &write)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // QDataStream writes a float as eight bytes by default; single precision keeps HEDR at 12.
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    write(out);
    return bytes;
}

QByteArray zeroEnded(const QByteArray &text)
{
    // A QByteArray's own terminator is not counted in its size, so the zero is added as real data.
    return text + QByteArray(1, '\0');
}

} // namespace

QString lightPluginRefusal(Game game)
{
    if (game == Game::Fallout4 || game == Game::Fallout4V8)
        return QString();
    if (game == Game::Fallout76)
        return QStringLiteral("Fallout 76 loads no plugins: list the archives in %1 instead")
            .arg(QLatin1String(kFallout76Ini));
    return QStringLiteral("a light plugin is written for Fallout 4 only: %1's plugin header differs; "
                          "make the plugin with the game's own tools")
        .arg(gameTitle(game));
}

QByteArray lightPluginBytes(const QString &author)
{
    // Each subrecord costs 6 bytes plus its data. With the author "Korvo" that is 18 + 12 + 19 +
    // 14 + 10 = 73, and the file has 97 bytes with its header.
    const QByteArray data = littleEndian([&author](QDataStream &out) {
        subrecord(out, "HEDR", littleEndian([](QDataStream &h) { h << 1.0f << quint32(0) << kNextObjectId; }));
        subrecord(out, "CNAM", zeroEnded(author.toUtf8()));
        subrecord(out, "MAST", zeroEnded(gameMaster(Game::Fallout4).toLatin1()));
        subrecord(out, "DATA", QByteArray(8, '\0'));
        subrecord(out, "INTV", littleEndian([](QDataStream &i) { i << quint32(1); }));
    });
    return littleEndian([&data](QDataStream &out) {
        out.writeRawData("TES4", 4);
        out << quint32(data.size()) << kLightFlag << quint32(0) << quint32(0) << kFallout4FormVersion << quint16(0);
        out.writeRawData(data.constData(), data.size());
    });
}

QString lightPluginFileName(const QString &name)
{
    return name + QStringLiteral(".esp");
}

bool writeLightPlugin(const QString &path, QString *why)
{
    // The file is made new (never one that is there replaced) and removed
    // again when it could not be written whole.
    QFile file(path);
    // NewOnly makes the open fail on an existing file, so the remove below can only delete a file
    // created here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (why)
            *why = file.exists() ? QStringLiteral("a file of that name is there already") : file.errorString();
        return false;
    }
    const QByteArray bytes = lightPluginBytes();
    // write may only fill a buffer; flush brings out errors such as a full disk while the file can
    // still be removed.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    if (!written) {
        if (why)
            *why = file.errorString();
        file.close();
        file.remove();
        return false;
    }
    file.close();
    return true;
}
