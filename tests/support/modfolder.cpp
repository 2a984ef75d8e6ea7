/*
 * Writes a mod folder to disk and records, in the same step, what a pack of it should contain.
 * Each helper writes the file through add and then enters it in the matching list of the
 * ModFixture, so disk and expectations stay in step. Contents come from fixed seeds and are the
 * same on every run.
 */
#include "modfolder.h"

#include "checkcases.h"
#include "ddsbuilder.h"
#include "files.h"
#include "patterns.h"

namespace {

// Ends the test program when a write fails, so callers need no check. m.folder must be set before
// the first call.
void add(ModFixture &m, const QString &name, const QByteArray &bytes)
{
    if (!writeWholeFile(m.folder + QLatin1Char('/') + name, bytes))
        qFatal("cannot write the fixture file %s", qPrintable(name));
}

void addMain(ModFixture &m, const QString &name, const QByteArray &bytes, bool stored = false)
{
    add(m, name, bytes);
    // The keys are lower case while the disk keeps the mixed case: "Meshes/MyMod/Chair.nif" is
    // expected as "meshes/mymod/chair.nif".
    const QByteArray archiveName = name.toLower().toLocal8Bit();
    m.main.insert(archiveName, bytes);
    if (stored)
        m.storedKinds << archiveName;
}

void addTexture(ModFixture &m, const QString &name, const QByteArray &bytes)
{
    add(m, name, bytes);
    m.textures.insert(name.toLower().toLocal8Bit(), bytes);
}

// Keyed by the name as spelt on disk, not lowered as in the archive maps.
void addLeftOut(ModFixture &m, const QString &name, const char *kind, const QByteArray &bytes)
{
    add(m, name, bytes);
    m.leftOut.insert(name, QLatin1String(kind));
}

} // namespace

ModFixture writeModFixture(const QString &folder, bool withStray)
{
    ModFixture m;
    m.folder = folder;
    const QByteArray chair = patternBytes(24000, 1);
    addMain(m, "Meshes/MyMod/Chair.nif", chair);
    addMain(m, "Meshes/MyMod/ChairCopy.nif", chair);
    // These literals must equal the lowered names of the two files above, which share one byte
    // array.
    m.duplicates << "meshes/mymod/chair.nif"
                 << "meshes/mymod/chaircopy.nif";
    addMain(m, "Materials/MyMod/Chair.bgsm", patternBytes(900, 2));
    // 16 x 16 pixels are 4 x 4 blocks of 8 bytes in DXT1, hence 128 data bytes.
    addMain(m, "Interface/MyMod/Icon.dds", DdsBuilder().size(16, 16).data(patternBytes(128, 3)).build());
    addMain(m, "readme.txt", patternBytes(3000, 4));
    addMain(m, "Scripts/MyMod/Quest.pex", patternBytes(5000, 5), true);
    addMain(m, "Sound/FX/MyMod/Hit.wav", waveBytes(1, 20000), true); // PCM, as the game plays
    addMain(m, "Sound/FX/MyMod/Hum.xwm", patternBytes(7000, 7), true);
    addMain(m, "Sound/Voice/MyMod.esp/MaleEvenToned/Line_0001.fuz", patternBytes(9000, 8), true);
    addMain(m, "Sound/FX/MyMod/Steps.wem", patternBytes(6000, 9), true);
    addMain(m, "Interface/MyMod/Menu.swf", patternBytes(8000, 10), true);
    addMain(m, "Strings/MyMod_en.strings", patternBytes(4000, 11), true);
    addMain(m, "Strings/MyMod_en.dlstrings", patternBytes(4000, 12), true);
    addMain(m, "Strings/MyMod_en.ilstrings", patternBytes(4000, 13), true);

    // The data size must fit the whole mip chain: 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8
    // = 43704, as levels below 4 x 4 still take a full block.
    addTexture(m, "Textures/MyMod/Chair_d.dds",
               DdsBuilder().size(256, 256).mips(9).fourCC("DXT1").data(patternBytes(43704, 20)).build());
    addTexture(m, "Textures/MyMod/Chair_n.dds",
               DdsBuilder().size(128, 128).mips(8).dx10(98).data(patternBytes(21872, 21)).build());
    addTexture(m, "Textures/MyMod/Sub/Glow.DDS",
               DdsBuilder().size(1024, 1024).mips(11).fourCC("DXT5").data(patternBytes(1398128, 22)).build());

    addLeftOut(m, "MyMod.esp", "plugin", patternBytes(700, 30));
    addLeftOut(m, "Scripts/Source/User/MyMod/Quest.psc", "script source", patternBytes(900, 31));
    addLeftOut(m, "Textures/MyMod/Thumbs.db", "desktop file", patternBytes(300, 32));
    addLeftOut(m, "desktop.ini", "desktop file", "[.ShellClassInfo]\r\n");
    addLeftOut(m, "Meshes/.DS_Store", "desktop file", patternBytes(200, 33));
    addLeftOut(m, "MyMod - Old.ba2", "archive", "BTDX");
    if (withStray) {
        // The stray goes into none of the expectation maps, so a test has to decide for itself
        // what becomes of it.
        m.stray = QStringLiteral("Textures/MyMod/readme.txt");
        add(m, m.stray, "notes\n");
    }
    return m;
}
