// What the preview shows for an archive entry or a loose file: a texture,
// text, the first bytes in hexadecimal, or why none of these can be shown;
// with the line that names it and gives its format and sizes. Only the one
// entry or file is read, and no more of it than what is shown needs.
#pragma once

#include "textureimage.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class Ba2Archive;

// A texture as its record or its DDS header describes it, before any of
// its data is read.
struct TextureFacts {
    uint32_t dxgiFormat = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int mips = 1;
    bool cube = false;
};

struct PreviewRules {
    uint64_t textureBytes = 512u << 20; // the most a texture's data may take in memory
    uint64_t textBytes = 4u << 20; // text is shown up to this many bytes
    uint64_t hexBytes = 64u << 10; // other contents up to this many
    int sniffBytes = 4096; // an entry whose first bytes are UTF-8 text is text
    // "" when a texture can be drawn; otherwise the sentence to show instead
    // (no OpenGL, a format the driver cannot decode, a size it cannot
    // take). Asked before the texture's data is read; unset: always "".
    std::function<QString(const TextureFacts &)> refuseTexture;
};

enum class PreviewKind { Texture, Text, Hex, Message };

struct PreviewItem {
    PreviewKind kind = PreviewKind::Message;
    QString name; // the entry's name, or the loose file's archive name
    QString info; // the line over the preview: name, then what it is and its sizes
    QString note; // a second line: what is left out ("" for none)
    QString message; // Message: the sentence shown instead of the content
    TextureImage texture; // Texture: laid out (layOutTexture)
    QString text; // Text
    QByteArray bytes; // Hex: the first bytes
};

// Digits grouped in threes with ",": "1,234".
QString groupedNumber(uint64_t n);

// The DXGI name of a format ("BC7_UNORM"), or "DXGI format N".
QString textureFormatName(uint32_t dxgiFormat);

// Extensions shown as text whatever their first bytes (lower case, with
// the dot).
bool hasTextExtension(const QString &name);

// True when bytes are UTF-8 text: valid UTF-8 with no control characters
// other than tab, line and page breaks. cut: the bytes are the first of a
// longer content, so a character cut at their end counts.
bool looksLikeUtf8Text(const QByteArray &bytes, bool cut);

// The bytes as text: by their byte-order mark when they have one of UTF-16
// or UTF-32, as UTF-8 when they are valid UTF-8 (when cut, a character cut
// at the end is left out), and byte by byte as Windows-1252 otherwise.
QString decodeText(const QByteArray &bytes, bool cut);

// Sixteen bytes a line: the offset, the bytes in hexadecimal (a space after
// the eighth), and the printable ASCII ones between bars.
QString hexDump(const QByteArray &bytes);

// What showing an entry or a loose file reads, in two steps: what the
// GUI thread looks up at once (the entry's record, whether OpenGL can draw
// its texture), and read(), which any thread may run, also after the
// archive has been closed: it reads from a file of its own.
struct PreviewRead {
    std::function<PreviewItem()> read;
    uint64_t bytes = 0; // about what read() takes from the file
    // read() asks rules.refuseTexture of a texture it finds: the caller
    // has OpenGL's capabilities looked up first (on the GUI thread).
    bool asksTextureRules = false;
};

// Entry index of a read archive.
PreviewRead archiveEntryRead(Ba2Archive &archive, uint32_t index, const PreviewRules &rules);
// A loose file at path, shown under name (its archive name).
PreviewRead looseFileRead(const QString &path, const QString &name, const PreviewRules &rules);

// Both steps at once.
PreviewItem previewArchiveEntry(Ba2Archive &archive, uint32_t index, const PreviewRules &rules);
PreviewItem previewLooseFile(const QString &path, const QString &name, const PreviewRules &rules);
