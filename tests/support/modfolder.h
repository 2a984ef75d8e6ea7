// A mod-shaped folder for the pack tests: a plugin beside its meshes,
// compiled scripts and their sources, sounds, voice files, strings, a Flash
// movie, textures, the desktop's own files, an earlier archive and a stray
// text file among the textures. Names are spelt in mixed case on disk, as
// modders' folders are.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

struct ModFixture {
    QString folder;
    // What each archive must hold: archive name (lower case) -> file bytes.
    QMap<QByteArray, QByteArray> main;
    QMap<QByteArray, QByteArray> textures;
    // The files that are left out, relative to the folder as spelt on disk,
    // with the kind leftOutKindName() gives them.
    QMap<QString, QString> leftOut;
    // The general files that must be stored uncompressed (sounds, movies,
    // compiled scripts, strings), by archive name.
    QList<QByteArray> storedKinds;
    // Archive names of general files whose content another file has too.
    QList<QByteArray> duplicates;
    // The non-DDS file under textures/ (relative, as spelt on disk); "" when
    // the fixture was written without it.
    QString stray;
};

// Writes the fixture into folder (which must exist, empty) and returns what
// it holds. withStray: the stray text file among the textures.
ModFixture writeModFixture(const QString &folder, bool withStray);
