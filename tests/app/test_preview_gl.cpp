// The preview's textures drawn through OpenGL, on a virtual display with
// Mesa's software renderer (tests/support/on-virtual-display.sh): for each
// block-compressed format and several uncompressed ones, textures of
// solid-colour 4 x 4 blocks are drawn and the pixels read back are the
// colours stored, at every mip level and on every face of a cube map; sRGB
// textures are filtered as sRGB; the channel, zoom and face controls; and
// the memory a 16k x 16k texture takes. Skips, saying why, where no OpenGL
// context can be made.
#include "test_workflow_support.h"

#include "bcblocks.h"
#include "openglsupport.h"
#include "peakmemory.h"
#include "previewwindow.h"
#include "textureupload.h"
#include "textureview.h"

#include <QComboBox>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QPlainTextEdit>
#include <QScreen>
#include <QPushButton>
#include <QStackedWidget>
#include <QWheelEvent>
#include <qfloat16.h>

#include <cmath>

// <windef.h>, which Qt includes on Windows, defines near and far as nothing.
#if defined(Q_OS_WIN)
#undef near
#endif

using namespace wf;

namespace {

struct Rgb {
    int r, g, b;
};

// Distinct colours: k-th block of a test texture.
Rgb paletteColour(int k)
{
    return {(k * 97 + 40) % 256, (k * 53 + 200) % 256, (k * 151 + 90) % 256};
}

int clampByte(double v)
{
    return int(std::lround(std::max(0.0, std::min(255.0, v))));
}

// One 4 x 4 block of a block format, or one texel of another, of colour c,
// with the colour the preview shows for it (as RGB).
struct Unit {
    QByteArray bytes;
    Rgb shown;
};

int8_t snormByte(int c)
{
    return int8_t(std::lround((c / 255.0 * 2 - 1) * 127));
}

int snormShown(int8_t s)
{
    return clampByte((std::max(-127, int(s)) / 127.0 * 0.5 + 0.5) * 255);
}

uint16_t bc6hValue(int c)
{
    // The 10-bit endpoint whose value is closest to c / 255 (1.0 and above
    // show as 255).
    int best = 0;
    for (int v = 0; v < 1024; ++v) {
        if (std::abs(std::min(1.0f, bc6hUnsigned(uint16_t(v))) - c / 255.0f) <
            std::abs(std::min(1.0f, bc6hUnsigned(uint16_t(best))) - c / 255.0f))
            best = v;
    }
    return uint16_t(best);
}

QByteArray halfBytes(float v)
{
    const qfloat16 h(v);
    return QByteArray(reinterpret_cast<const char *>(&h), 2);
}

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}

Unit unitOf(int dxgi, Rgb c)
{
    switch (dxgi) {
    case 71:
    case 72: {
        const uint16_t q = rgb565(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b));
        return {bc1Block(q), {red565(q), green565(q), blue565(q)}};
    }
    case 74: {
        const uint16_t q = rgb565(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b));
        return {bc2Block(q, 15), {red565(q), green565(q), blue565(q)}};
    }
    case 77:
    case 78: {
        const uint16_t q = rgb565(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b));
        return {bc3Block(q, 255), {red565(q), green565(q), blue565(q)}};
    }
    case 80:
        return {bc4Block(uint8_t(c.r)), {c.r, 0, 0}};
    case 81: {
        const int8_t s = snormByte(c.r);
        // The channels the format lacks stay as they read (0, 0).
        return {bc4Block(uint8_t(s)), {snormShown(s), 0, 0}};
    }
    case 83:
        return {bc5Block(uint8_t(c.r), uint8_t(c.g)), {c.r, c.g, 0}};
    case 84: {
        const int8_t r = snormByte(c.r);
        const int8_t g = snormByte(c.g);
        return {bc5Block(uint8_t(r), uint8_t(g)), {snormShown(r), snormShown(g), 0}};
    }
    case 95: {
        const uint16_t r = bc6hValue(c.r), g = bc6hValue(c.g), b = bc6hValue(c.b);
        const auto shown = [](uint16_t v) { return clampByte(std::min(1.0f, bc6hUnsigned(v)) * 255); };
        return {bc6hBlock(r, g, b), {shown(r), shown(g), shown(b)}};
    }
    case 98:
    case 99: {
        const auto q = [](int v) { return uint8_t(v >> 1); };
        const auto shown = [](int v) { return (v >> 1) << 1 | 1; };
        return {bc7Block(q(c.r), q(c.g), q(c.b), 127, true), {shown(c.r), shown(c.g), shown(c.b)}};
    }
    case 28:
    case 29:
        return {bytesOf({c.r, c.g, c.b, 255}), c};
    case 87:
        return {bytesOf({c.b, c.g, c.r, 255}), c};
    case 61:
        return {QByteArray(1, char(c.r)), {c.r, 0, 0}};
    case 10:
        return {halfBytes(c.r / 255.0f) + halfBytes(c.g / 255.0f) + halfBytes(c.b / 255.0f) + halfBytes(1.0f), c};
    case 85: {
        const uint16_t q = rgb565(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b));
        return {QByteArray(reinterpret_cast<const char *>(&q), 2), {red565(q), green565(q), blue565(q)}};
    }
    }
    return {};
}

bool isBlockFormat(int dxgi)
{
    return dxgi >= 70 && dxgi <= 84 ? true : dxgi >= 94 && dxgi <= 99;
}

// A level of w x h texels of 4 x 4 blocks whose colours are colour(bx, by),
// and what each block shows.
QByteArray levelBytes(int dxgi, int w, int h, const std::function<Rgb(int, int)> &colour)
{
    QByteArray out;
    const int bw = (w + 3) / 4, bh = (h + 3) / 4;
    if (isBlockFormat(dxgi)) {
        for (int by = 0; by < bh; ++by)
            for (int bx = 0; bx < bw; ++bx)
                out += unitOf(dxgi, colour(bx, by)).bytes;
        return out;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out += unitOf(dxgi, colour(x / 4, y / 4)).bytes;
    return out;
}

// The colour of block (bx, by) of a level: levels after the first are
// one block each (8 x 8 textures).
Rgb blockColour(int face, int level, int bx, int by)
{
    return paletteColour(face * 7 + (level == 0 ? by * 2 + bx : 3 + level));
}

// A texture archive holding one texture of the given levels, in one chunk
// or in one per level.
QString writeTextureArchive(const QString &path, int dxgi, int size, int mips, bool cube, Codec codec,
                            bool chunkPerLevel)
{
    Ba2Builder b;
    b.version = codec == Codec::Lz4 ? 3 : 1;
    b.texture = true;
    QVector<QByteArray> levels(mips);
    for (int face = 0; face < (cube ? 6 : 1); ++face) {
        for (int l = 0; l < mips; ++l) {
            const int s = std::max(1, size >> l);
            levels[l] += levelBytes(dxgi, s, s, [face, l](int bx, int by) { return blockColour(face, l, bx, by); });
        }
    }
    QVector<TestChunk> chunks;
    if (cube || !chunkPerLevel) {
        QByteArray all;
        if (cube) {
            // Face after face, each with its levels: rebuild in that order.
            for (int face = 0; face < 6; ++face)
                for (int l = 0; l < mips; ++l)
                    all += levels[l].mid(levels[l].size() / 6 * face, levels[l].size() / 6);
        } else {
            for (const QByteArray &level : levels)
                all += level;
        }
        chunks << TestChunk(all, codec).mips(0, uint16_t(mips - 1));
    } else {
        for (int l = 0; l < mips; ++l)
            chunks << TestChunk(levels[l], codec).mips(uint16_t(l), uint16_t(l));
    }
    b.addTexture("textures/t.dds", chunks)
        .format(uint8_t(dxgi))
        .dimensions(uint16_t(size), uint16_t(size))
        .mips(uint8_t(mips))
        .flags(cube ? 0x0801 : 0x0800);
    return b.writeTo(path) ? path : QString();
}

bool near(const QColor &got, const Rgb &want, int tolerance)
{
    return std::abs(got.red() - want.r) <= tolerance && std::abs(got.green() - want.g) <= tolerance &&
           std::abs(got.blue() - want.b) <= tolerance;
}

QString describe(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// The framebuffer pixel at the centre of texel (tx, ty) of the level shown.
QColor texelShown(TextureView &view, const QImage &frame, double tx, double ty)
{
    const QRectF r = view.imageRect();
    const double z = view.zoom();
    return frame.pixelColor(int(r.x() + tx * z), int(r.y() + ty * z));
}

// The pixel at the centre of the view as the screen shows it: what the
// window last put on the display, not a frame drawn for the asking.
QColor shownOnScreen(QWidget &view)
{
    QWidget *window = view.window();
    const QPoint at = view.mapTo(window, view.rect().center());
    const QImage grab = window->screen()->grabWindow(window->winId(), at.x(), at.y(), 1, 1).toImage();
    return grab.isNull() ? QColor() : grab.pixelColor(0, 0);
}

// An archive of RGBA textures of 8 x 8 texels, one colour each.
bool writeSolidTextures(const QString &path, const QVector<Rgb> &colours)
{
    Ba2Builder b;
    b.texture = true;
    for (int i = 0; i < colours.size(); ++i) {
        const Rgb c = colours[i];
        QByteArray data;
        for (int t = 0; t < 64; ++t)
            data += bytesOf({c.r, c.g, c.b, 255});
        b.addTexture("textures/solid" + QByteArray::number(i) + ".dds", {TestChunk(data)})
            .format(28)
            .dimensions(8, 8)
            .mips(1);
    }
    return b.writeTo(path);
}

} // namespace

class PreviewGlTest : public QObject {
    Q_OBJECT
    AppTestEnv env;

    QString root() const { return env.dir->path(); }

    // A preview window, shown, with the texture entry of the archive at
    // path; null (and the test skipped) without OpenGL.
    std::unique_ptr<PreviewWindow> previewOf(Ba2Archive &archive, const QString &path)
    {
        if (!archive.readArchive(path, ProgressHooks()))
            return nullptr;
        auto window = std::make_unique<PreviewWindow>();
        window->showItem(previewArchiveEntry(archive, 0, window->rules()));
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }

private slots:
    void initTestCase()
    {
        const GlCapabilities &gl = openGLCapabilities();
        if (!gl.usable())
            QSKIP(qPrintable(QStringLiteral("no OpenGL here: ") + gl.problem));
    }
    void init() { env.setUp(); }
    void cleanup() { env.tearDown(); }

    void solidBlocksShowTheirColours_data()
    {
        QTest::addColumn<int>("dxgi");
        QTest::addColumn<int>("codec");
        QTest::addColumn<bool>("chunkPerLevel");
        QTest::addColumn<int>("tolerance");
        const auto row = [](const char *name, int dxgi, Codec codec, bool perLevel, int tolerance = 3) {
            QTest::addRow("%d %s", dxgi, name) << dxgi << int(codec) << perLevel << tolerance;
        };
        row("BC1_UNORM", 71, Codec::Stored, true);
        row("BC1_UNORM_SRGB", 72, Codec::Zlib, false);
        row("BC2_UNORM", 74, Codec::Zlib, true);
        row("BC3_UNORM", 77, Codec::Lz4, true);
        row("BC3_UNORM_SRGB", 78, Codec::Stored, false);
        row("BC4_UNORM", 80, Codec::Zlib, false);
        row("BC4_SNORM", 81, Codec::Stored, true);
        row("BC5_UNORM", 83, Codec::Lz4, false);
        row("BC5_SNORM", 84, Codec::Stored, true);
        row("BC6H_UF16", 95, Codec::Zlib, true, 4);
        row("BC7_UNORM", 98, Codec::Lz4, true);
        row("BC7_UNORM_SRGB", 99, Codec::Zlib, false);
        row("R8G8B8A8_UNORM", 28, Codec::Stored, true);
        row("R8G8B8A8_UNORM_SRGB", 29, Codec::Zlib, false);
        row("B8G8R8A8_UNORM", 87, Codec::Lz4, true);
        row("R8_UNORM", 61, Codec::Stored, false);
        row("R16G16B16A16_FLOAT", 10, Codec::Zlib, true);
        row("B5G6R5_UNORM", 85, Codec::Stored, true);
    }
    // Each block at each of the four levels of an 8 x 8 texture.
    void solidBlocksShowTheirColours()
    {
        QFETCH(int, dxgi);
        QFETCH(int, codec);
        QFETCH(bool, chunkPerLevel);
        QFETCH(int, tolerance);
        const QString path = writeTextureArchive(root() + "/t.ba2", dxgi, 8, 4, false, Codec(codec), chunkPerLevel);
        QVERIFY(!path.isEmpty());
        Ba2Archive archive;
        auto w = previewOf(archive, path);
        QVERIFY(w);
        QCOMPARE(w->pages->currentWidget(), w->texturePage);
        QVERIFY(w->view);
        QCOMPARE(w->mipLevel->count(), 4);
        for (int level = 0; level < 4; ++level) {
            w->mipLevel->setCurrentIndex(level);
            QCOMPARE(w->view->level(), level);
            const QImage frame = w->view->grabFramebuffer();
            QVERIFY2(w->view->failure().isEmpty(), qPrintable(w->view->failure()));
            const int side = 8 >> level;
            const int blocks = level == 0 ? 2 : 1;
            for (int by = 0; by < blocks; ++by) {
                for (int bx = 0; bx < blocks; ++bx) {
                    const Rgb want = unitOf(dxgi, blockColour(0, level, bx, by)).shown;
                    const double centre = std::min(4, side) / 2.0;
                    const QColor got = texelShown(*w->view, frame, bx * 4 + centre, by * 4 + centre);
                    QVERIFY2(near(got, want, tolerance),
                             qPrintable(QStringLiteral("level %1 block %2,%3: %4, not (%5, %6, %7)")
                                            .arg(level)
                                            .arg(bx)
                                            .arg(by)
                                            .arg(describe(got))
                                            .arg(want.r)
                                            .arg(want.g)
                                            .arg(want.b)));
                }
            }
        }
    }

    void cubeMapFacesShowTheirColours_data()
    {
        QTest::addColumn<int>("dxgi");
        QTest::addRow("BC1_UNORM") << 71;
        QTest::addRow("BC7_UNORM") << 98;
        QTest::addRow("R8G8B8A8_UNORM") << 28;
    }
    // Every level of every face of a 4 x 4 cube map, one colour each.
    void cubeMapFacesShowTheirColours()
    {
        QFETCH(int, dxgi);
        const QString path = writeTextureArchive(root() + "/c.ba2", dxgi, 4, 3, true, Codec::Zlib, false);
        QVERIFY(!path.isEmpty());
        Ba2Archive archive;
        auto w = previewOf(archive, path);
        QVERIFY(w && w->view);
        QVERIFY(w->face->isEnabled());
        QVERIFY2(w->info->text().contains("cube map"), qPrintable(w->info->text()));
        for (int face = 0; face < 6; ++face) {
            w->face->setCurrentIndex(face);
            for (int level = 0; level < 3; ++level) {
                w->mipLevel->setCurrentIndex(level);
                const QImage frame = w->view->grabFramebuffer();
                const Rgb want = unitOf(dxgi, blockColour(face, level, 0, 0)).shown;
                const double centre = std::max(1, 4 >> level) / 2.0;
                // The centre of the face and two of its corners.
                for (const QPointF &at :
                     {QPointF(centre, centre), QPointF(0.5, 0.5), QPointF(std::max(1, 4 >> level) - 0.5, 0.5)}) {
                    const QColor got = texelShown(*w->view, frame, at.x(), at.y());
                    QVERIFY2(near(got, want, 3), qPrintable(QStringLiteral("face %1 level %2 at %3,%4: %5")
                                                                .arg(face)
                                                                .arg(level)
                                                                .arg(at.x())
                                                                .arg(at.y())
                                                                .arg(describe(got))));
                }
            }
        }
    }

    // Black and white columns shrunk to half their width blend in linear
    // light when the format is sRGB (to 188 of 255), and in stored values
    // when it is not (to 128); the texture is an sRGB texture of the driver.
    void srgbTexturesBlendAsSrgb_data()
    {
        QTest::addColumn<int>("dxgi");
        QTest::addColumn<bool>("srgb");
        QTest::addRow("R8G8B8A8_UNORM") << 28 << false;
        QTest::addRow("R8G8B8A8_UNORM_SRGB") << 29 << true;
        QTest::addRow("BC1_UNORM") << 71 << false;
        QTest::addRow("BC1_UNORM_SRGB") << 72 << true;
    }
    void srgbTexturesBlendAsSrgb()
    {
        QFETCH(int, dxgi);
        QFETCH(bool, srgb);
        const int size = 256;
        QByteArray data;
        if (dxgi == 71 || dxgi == 72) {
            for (int b = 0; b < size / 4 * size / 4; ++b)
                data += bc1Columns(0xFFFF, 0x0000);
        } else {
            for (int i = 0; i < size * size; ++i)
                data += i % 2 ? QByteArray("\0\0\0\xff", 4) : QByteArray("\xff\xff\xff\xff", 4);
        }
        Ba2Builder b;
        b.texture = true;
        b.addTexture("textures/columns.dds", {TestChunk(data)}).format(uint8_t(dxgi)).dimensions(size, size).mips(1);
        QVERIFY(b.writeTo(root() + "/s.ba2"));
        Ba2Archive archive;
        auto w = previewOf(archive, root() + "/s.ba2");
        QVERIFY(w && w->view);
        w->view->setFixedSize(size / 2, size / 2); // fitted: half the size
        QTRY_COMPARE(w->view->size(), QSize(size / 2, size / 2));
        w->fit->click();
        const QImage frame = w->view->grabFramebuffer();
        QCOMPARE(w->view->zoom(), 0.5);
        const QColor got = frame.pixelColor(size / 4, size / 4);
        QVERIFY2(std::abs(got.red() - (srgb ? 188 : 128)) <= 3, qPrintable(describe(got)));

        w->view->makeCurrent();
        QOpenGLExtraFunctions *f = w->view->context()->extraFunctions();
        GLint internal = 0;
        f->glBindTexture(GL_TEXTURE_2D, w->view->textureId());
        f->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
        w->view->doneCurrent();
        const QVector<GLint> srgbFormats{GL_SRGB8_ALPHA8, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT};
        QCOMPARE(srgbFormats.contains(internal), srgb);
    }

    // One channel as grey, or the colour over a checkerboard by its alpha:
    // a block of alpha 255 shows its colour, one of alpha 0 the board.
    void channelsAndAlphaOverTheCheckerboard_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QVector<int>>("opaque"); // RGB shown for the opaque block
        QTest::addColumn<QVector<int>>("clear"); // and for the transparent one (-1: a board colour)
        QTest::addRow("RGB") << 0 << QVector<int>{200, 100, 50} << QVector<int>{20, 40, 60};
        QTest::addRow("R") << 1 << QVector<int>{200, 200, 200} << QVector<int>{20, 20, 20};
        QTest::addRow("G") << 2 << QVector<int>{100, 100, 100} << QVector<int>{40, 40, 40};
        QTest::addRow("B") << 3 << QVector<int>{50, 50, 50} << QVector<int>{60, 60, 60};
        QTest::addRow("A") << 4 << QVector<int>{255, 255, 255} << QVector<int>{0, 0, 0};
        QTest::addRow("RGBA over checkerboard") << 5 << QVector<int>{200, 100, 50} << QVector<int>{-1, -1, -1};
    }
    void channelsAndAlphaOverTheCheckerboard()
    {
        QFETCH(int, mode);
        QFETCH(QVector<int>, opaque);
        QFETCH(QVector<int>, clear);
        QByteArray data;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                data += x < 4 ? QByteArray("\xc8\x64\x32\xff", 4) : QByteArray("\x14\x28\x3c\x00", 4);
        Ba2Builder b;
        b.texture = true;
        b.addTexture("textures/alpha.dds", {TestChunk(data)}).format(28).dimensions(8, 8).mips(1);
        QVERIFY(b.writeTo(root() + "/a.ba2"));
        Ba2Archive archive;
        auto w = previewOf(archive, root() + "/a.ba2");
        QVERIFY(w && w->view);
        w->channels->setCurrentIndex(mode);
        QCOMPARE(int(w->view->channels()), mode);
        const QImage frame = w->view->grabFramebuffer();
        const QColor left = texelShown(*w->view, frame, 2, 4);
        QVERIFY2(near(left, {opaque[0], opaque[1], opaque[2]}, 2), qPrintable(describe(left)));
        if (clear[0] >= 0) {
            const QColor right = texelShown(*w->view, frame, 6, 4);
            QVERIFY2(near(right, {clear[0], clear[1], clear[2]}, 2), qPrintable(describe(right)));
            return;
        }
        // The board: two greys in cells of 8 pixels.
        QSet<int> greys;
        const QRectF r = w->view->imageRect();
        for (int x = int(r.center().x()) + 4; x < int(r.right()) - 4; x += 8) {
            const QColor c = frame.pixelColor(x, int(r.center().y()));
            QCOMPARE(c.red(), c.blue());
            greys << c.red();
        }
        QCOMPARE(greys, (QSet<int>{204, 153}));
        // The choice stays for the next texture.
        w->showItem(previewArchiveEntry(archive, 0, w->rules()));
        QCOMPARE(int(w->view->channels()), mode);
    }

    // Fit shows the whole level; 100 % one texel per pixel; the wheel zooms
    // by 1.25 a step around the pointer.
    void zoomFitAndActualSize()
    {
        const QString path = writeTextureArchive(root() + "/z.ba2", 28, 64, 1, false, Codec::Stored, false);
        Ba2Archive archive;
        auto w = previewOf(archive, path);
        QVERIFY(w && w->view);
        TextureView &v = *w->view;
        const QSize view = v.size() * v.devicePixelRatio();
        QVERIFY(v.isFitted());
        QVERIFY(qFuzzyCompare(v.zoom(), std::min(view.width(), view.height()) / 64.0));
        QVERIFY(QRectF(QPointF(0, 0), QSizeF(view)).adjusted(-0.01, -0.01, 0.01, 0.01).contains(v.imageRect()));
        QVERIFY2(w->zoom->text().startsWith("Fit: "), qPrintable(w->zoom->text()));

        w->actualSize->click();
        QCOMPARE(v.zoom(), 1.0);
        QCOMPARE(v.imageRect().size(), QSizeF(64, 64));
        QCOMPARE(w->zoom->text(), QStringLiteral("100 %"));
        // Texel 10 of row 0 is in the top-left block, texel 60 in the next.
        QImage frame = v.grabFramebuffer();
        QVERIFY(near(texelShown(v, frame, 1.5, 1.5), unitOf(28, blockColour(0, 0, 0, 0)).shown, 0));
        QVERIFY(near(texelShown(v, frame, 5.5, 1.5), unitOf(28, blockColour(0, 0, 1, 0)).shown, 0));

        const QPointF at = v.imageRect().topLeft() / v.devicePixelRatioF() + QPointF(8, 8);
        QWheelEvent wheel(at, v.mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&v, &wheel);
        QVERIFY(qFuzzyCompare(v.zoom(), 1.5625));
        // The texel under the pointer stayed there.
        const QRectF r = v.imageRect();
        QVERIFY(std::abs((at.x() * v.devicePixelRatioF() - r.x()) / v.zoom() - 8) < 0.01);
        QCOMPARE(w->zoom->text(), QStringLiteral("156 %"));
        w->fit->click();
        QVERIFY(v.isFitted());
    }

    // A damaged chunk shows the reader's reason in the preview; the window
    // goes on to show the next texture.
    void damagedChunksShowTheReason()
    {
        const QByteArray level = levelBytes(98, 8, 8, [](int, int) { return paletteColour(1); });
        Ba2Builder b;
        b.texture = true;
        b.addTexture("textures/bad.dds", {TestChunk(level, Codec::Zlib).packedAs(QByteArray(40, 'x'))})
            .format(98)
            .dimensions(8, 8);
        b.addTexture("textures/good.dds", {TestChunk(level, Codec::Zlib)}).format(98).dimensions(8, 8);
        QVERIFY(b.writeTo(root() + "/d.ba2"));
        Ba2Archive archive;
        auto w = previewOf(archive, root() + "/d.ba2");
        QVERIFY(w);
        QCOMPARE(w->pages->currentWidget(), static_cast<QWidget *>(w->message));
        QCOMPARE(
            w->message->text(),
            QStringLiteral("This entry cannot be read: chunk 1: does not inflate (zlib) to its size of 64 bytes."));
        w->showItem(previewArchiveEntry(archive, 1, w->rules()));
        QCOMPARE(w->pages->currentWidget(), w->texturePage);
        const QImage frame = w->view->grabFramebuffer();
        QVERIFY(near(texelShown(*w->view, frame, 4, 4), unitOf(98, paletteColour(1)).shown, 3));
    }

    // A 16k x 16k texture is read once into memory and handed over: the
    // peak is about the texture twice (the preview's copy while the driver
    // takes its own), not more; one over the limit is not read at all.
    void memoryStaysBoundedOn16kTextures()
    {
        if (!resetPeakResident())
            QSKIP("the peak resident memory cannot be measured here");
        const int side = 16384;
        const qint64 bytes = qint64(side / 4) * (side / 4) * 8; // BC1, one level: 128 MiB
        {
            QByteArray level;
            level.reserve(int(bytes));
            const QByteArray block = bc1Block(rgb565(40, 200, 90));
            while (level.size() < bytes)
                level += block.repeated(65536);
            Ba2Builder b;
            b.version = 3;
            b.texture = true;
            b.addTexture("textures/huge.dds", {TestChunk(level, Codec::Lz4)}).format(71).dimensions(side, side).mips(1);
            // 1 GiB of RGBA, more than the preview holds, and not in the file.
            b.addTexture("textures/larger.dds", {TestChunk(QByteArray(16, 'x')).declaredSize(1u << 30)})
                .format(28)
                .dimensions(side, side)
                .mips(1);
            QVERIFY(b.writeTo(root() + "/h.ba2"));
        }
        Ba2Archive archive;
        QVERIFY(archive.readArchive(root() + "/h.ba2", ProgressHooks()));
        PreviewWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.showNothing(QString());

        QVERIFY(resetPeakResident());
        const qint64 before = residentBytes();
        w.showItem(previewArchiveEntry(archive, 1, w.rules()));
        QVERIFY2(
            w.message->text().startsWith("Too large to show: 1,073,741,824 bytes; the preview holds at most 512 MiB."),
            qPrintable(w.message->text()));
        QVERIFY(peakResidentBytes() - before < 16 << 20);

        QVERIFY(resetPeakResident());
        w.showItem(previewArchiveEntry(archive, 0, w.rules()));
        QVERIFY(w.view);
        // Handed to the driver on a thread of its own once painted.
        QTRY_VERIFY_WITH_TIMEOUT(w.view->textureId() != 0 || !w.view->failure().isEmpty(), 60000);
        const QImage frame = w.view->grabFramebuffer();
        QVERIFY2(w.view->failure().isEmpty(), qPrintable(w.view->failure()));
        QVERIFY(near(texelShown(*w.view, frame, side / 2, side / 2),
                     {red565(rgb565(40, 200, 90)), green565(rgb565(40, 200, 90)), blue565(rgb565(40, 200, 90))}, 3));
        const qint64 peak = peakResidentBytes() - before;
        qInfo("16k x 16k BC1 (%lld MiB): peak %lld MiB above the memory before, %lld MiB after drawing", bytes >> 20,
              peak >> 20, (residentBytes() - before) >> 20);
        QVERIFY(w.view->image().data.isEmpty()); // the preview's copy is gone
        QVERIFY2(peak < 2 * bytes + (64 << 20), qPrintable(QString::number(peak >> 20)));
    }

    // Closed with Escape and opened again on another texture (set while the
    // window is hidden, as the main window does), the preview shows the new
    // texture on screen, not the frame it showed before it was closed.
    void reopenedAfterEscapeShowsTheNewTexture()
    {
        const QVector<Rgb> colours{{220, 30, 30}, {30, 60, 220}, {40, 200, 60}};
        QVERIFY(writeSolidTextures(root() + "/r.ba2", colours));
        Ba2Archive archive;
        auto w = previewOf(archive, root() + "/r.ba2");
        QVERIFY(w && w->view);
        QTRY_VERIFY2(near(shownOnScreen(*w->view), colours[0], 2), qPrintable(describe(shownOnScreen(*w->view))));
        for (int entry : {1, 2}) {
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w.get()));
            QTest::keyClick(w.get(), Qt::Key_Escape);
            QVERIFY(!w->isVisible());
            w->showItem(previewArchiveEntry(archive, uint32_t(entry), w->rules()));
            QCOMPARE(w->windowTitle(), QStringLiteral("Preview: textures/solid%1.dds").arg(entry));
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            QTRY_VERIFY2(near(shownOnScreen(*w->view), colours[entry], 2),
                         qPrintable(QStringLiteral("entry %1: %2").arg(entry).arg(describe(shownOnScreen(*w->view)))));
        }
    }

    void escapeInADropDownClosesOnlyTheDropDown_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addRow("Mip level") << "previewMipLevel";
        QTest::addRow("Face") << "previewFace";
        QTest::addRow("Channels") << "previewChannels";
    }
    // Escape in an open drop-down of the preview closes the drop-down; the
    // next Escape closes the window.
    void escapeInADropDownClosesOnlyTheDropDown()
    {
        QFETCH(QString, box);
        const QString path = writeTextureArchive(root() + "/e.ba2", 28, 4, 3, true, Codec::Stored, false);
        QVERIFY(!path.isEmpty());
        Ba2Archive archive;
        auto w = previewOf(archive, path);
        QVERIFY(w);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        auto *combo = w->findChild<QComboBox *>(box);
        QVERIFY(combo && combo->isEnabled());
        combo->setFocus();
        combo->showPopup();
        QTRY_VERIFY(QApplication::activePopupWidget());
        QWidget *popup = QApplication::activePopupWidget();
        QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(!combo->view()->isVisible());
        QVERIFY(w->isVisible());
        QTRY_VERIFY(QApplication::activeWindow() == w.get());
        QTest::keyClick(combo, Qt::Key_Escape);
        QVERIFY(!w->isVisible());
    }

    // A large texture goes to the driver on a thread of its own: the paint
    // that hands it over returns without it (the window goes on answering),
    // and it is drawn once the driver has it, every level as stored. A
    // texture set while one is still on its way is the one shown.
    void largeTexturesAreHandedOverOffTheGuiThread()
    {
        const int side = 1024; // RGBA: 5.3 MiB with its mips
        const int mips = 11;
        Ba2Builder b;
        b.texture = true;
        for (int t = 0; t < 2; ++t) {
            QByteArray all;
            for (int l = 0; l < mips; ++l) {
                const int s = std::max(1, side >> l);
                const QByteArray texel = unitOf(28, paletteColour(t * 20 + l)).bytes;
                all += texel.repeated(s * s);
            }
            QVERIFY(all.size() >= kBackgroundUploadBytes);
            b.addTexture("textures/large" + QByteArray::number(t) + ".dds", {TestChunk(all)})
                .format(28)
                .dimensions(side, side)
                .mips(mips);
        }
        QVERIFY(writeSolidTextures(root() + "/s.ba2", {{200, 120, 40}}));
        QVERIFY(b.writeTo(root() + "/l.ba2"));
        Ba2Archive archive;
        QVERIFY(archive.readArchive(root() + "/l.ba2", ProgressHooks()));
        Ba2Archive small;
        QVERIFY(small.readArchive(root() + "/s.ba2", ProgressHooks()));
        PreviewWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        w.showItem(previewArchiveEntry(archive, 0, w.rules()));
        QVERIFY(w.view);
        w.view->grabFramebuffer(); // the paint that hands it over
        QCOMPARE(w.view->textureId(), GLuint(0));
        QVERIFY(w.view->uploading());
        QTRY_VERIFY_WITH_TIMEOUT(!w.view->uploading(), 60000);
        QVERIFY2(w.view->failure().isEmpty(), qPrintable(w.view->failure()));
        QVERIFY(w.view->textureId() != 0);
        QVERIFY(w.view->image().data.isEmpty());
        w.actualSize->click(); // each level sampled as it is
        for (const int level : {0, 3, mips - 1}) {
            w.mipLevel->setCurrentIndex(level);
            const QImage frame = w.view->grabFramebuffer();
            const double centre = std::max(1, side >> level) / 2.0;
            const QColor got = texelShown(*w.view, frame, centre, centre);
            QVERIFY2(near(got, unitOf(28, paletteColour(level)).shown, 0),
                     qPrintable(QStringLiteral("level %1: %2").arg(level).arg(describe(got))));
        }

        // The second large texture, then at once a small one: the large one
        // arriving late is not shown.
        w.showItem(previewArchiveEntry(archive, 1, w.rules()));
        w.view->grabFramebuffer();
        QVERIFY(w.view->uploading());
        QCoreApplication::processEvents(); // the thread starts on it
        w.showItem(previewArchiveEntry(small, 0, w.rules()));
        QVERIFY(!w.view->uploading());
        QTRY_VERIFY_WITH_TIMEOUT(!w.view->uploaderBusy(), 60000);
        QCoreApplication::processEvents(); // its late result
        QTRY_VERIFY(near(shownOnScreen(*w.view), {200, 120, 40}, 2));
        const QImage frame = w.view->grabFramebuffer();
        QVERIFY(near(texelShown(*w.view, frame, 4, 4), {200, 120, 40}, 2));
    }

    // Through the window: a double click on a texture line draws it.
    void doubleClickDrawsTheTexture()
    {
        writeTextureArchive(root() + "/w.ba2", 98, 8, 4, false, Codec::Zlib, true);
        auto w = startWindow();
        dropPaths(*w, {root() + "/w.ba2"});
        QVERIFY(w->loadedSource().archive());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QListWidget *list = w->ui->listWidget_Files;
        QTRY_VERIFY(!list->visualItemRect(list->item(0)).isEmpty());
        // A double click is a press and a release, then a second press.
        const QPoint at = list->visualItemRect(list->item(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY(w->preview() && w->preview()->isVisible());
        QVERIFY(w->preview()->view);
        QVERIFY(QTest::qWaitForWindowExposed(w->preview()));
        // Drawn on screen: the texture was handed to the driver in a paint.
        QTRY_VERIFY(w->preview()->view->textureId() != 0);
        const QImage frame = w->preview()->view->grabFramebuffer();
        QVERIFY(near(texelShown(*w->preview()->view, frame, 2, 2), unitOf(98, blockColour(0, 0, 0, 0)).shown, 3));
        QVERIFY2(w->preview()->info->text().startsWith(
                     QStringLiteral("textures/t.dds — BC7_UNORM, 8 × 8, 4 mips, 4 chunks, ")),
                 qPrintable(w->preview()->info->text()));
    }
};

QTEST_MAIN(PreviewGlTest)
#include "test_preview_gl.moc"
