// Folders shaped like the mods the archiver is used on, for the benchmarks.
//
// writeModTree() makes one mod's data folder: about 2,000 files of 4-64 KB
// (meshes with repeated vertex and triangle structures, compiled scripts
// with string tables and byte code, interface movies and layouts, string
// tables, materials, text, XML and JSON) beside about 60 large files: DDS
// textures of 1024-2048 pixels (BC1, BC3 and BC7, with full mip chains and
// valid headers) and sounds of 5-25 MB (PCM wave files, compressed music
// streams and voice files that wrap one). writeSmallFileTree() makes the
// data folder of several mods together: many files of 1-20 KB spread over
// a deep hierarchy, the shape that stresses per-file costs.
//
// The content is as compressible as real mod data: text and materials
// shrink to a fraction, meshes and scripts to about half, BC1 textures a
// little, BC7 textures, music and voice hardly at all. Everything (names,
// sizes, bytes) follows from the seed, so two runs write the same trees.
//
// The top folders are textures/, sound/, meshes/, scripts/, interface/,
// strings/ and materials/ (those a tree has), with mixed-case names below.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

struct GeneratedTree {
    QString folder; // holds the top folders
    QStringList topFolders; // their names, sorted
    QStringList files; // every file written, full paths
    QStringList textures; // the DDS files, all under textures/
    qint64 bytes = 0; // of all files
    qint64 textureBytes = 0; // of the DDS files
    qint64 largest = 0; // the largest file
    bool ok = false; // every folder and file was written

    // The top folders' full paths, sorted: scanned one after the other
    // into one list, they give archive names such as "meshes/...".
    QStringList topFolderPaths() const
    {
        QStringList paths;
        for (const QString &top : topFolders)
            paths << folder + '/' + top;
        return paths;
    }
};

// One mod: scale 1 gives 2,000 small files, 48 textures and 14 sounds
// (about 360 MB); a smaller scale gives proportionally fewer of each kind
// (at least one), for a quick run.
GeneratedTree writeModTree(const QString &folder, uint32_t seed = 1, double scale = 1.0);

// The textures of a large mod alone: 84 DDS files of 0.7 to 22 MB under
// textures/ (about 280 MB), the shape that texture archives take most time on.
GeneratedTree writeTextureTree(const QString &folder, uint32_t seed = 3);

// Several mods of count files of 1-20 KB each (no textures).
GeneratedTree writeSmallFileTree(const QString &folder, int count = 20000, uint32_t seed = 2);
