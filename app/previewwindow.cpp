/*
 * Shows one PreviewItem at a time on a stack of pages: a sentence, a texture with its controls,
 * text or a hex dump. Content arrives by showItem() or showRead(); small reads run on the spot,
 * larger ones on the PreviewReader, and both end in display(), which fills the lines at the top
 * and picks the page. The texture view and the reader are made on first use, so both pointers are
 * tested before they are used. The window does not fetch content itself: requestContent() leads to
 * the signal wantsContent, and whoever is connected to it answers.
 */
#include "previewwindow.h"

#include "openglsupport.h"
#include "previewreader.h"
#include "textureview.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// "" when OpenGL can draw the texture; otherwise why not.
QString refuseTexture(const TextureFacts &t)
{
    // The order matters: the format must be known before missingSupport() can be asked about it. A
    // texture passes only when all four checks do.
    const GlCapabilities &gl = openGLCapabilities();
    if (!gl.usable())
        return QStringLiteral("Preview needs OpenGL: %1").arg(gl.problem);
    GlTextureFormat format;
    if (!glTextureFormat(t.dxgiFormat, format))
        return QStringLiteral("Textures of format %1 cannot be shown.").arg(textureFormatName(t.dxgiFormat));
    const QString missing = missingSupport(format, gl);
    if (!missing.isEmpty())
        return QStringLiteral("Preview needs OpenGL: the driver cannot decode %1 textures (they need %2)")
            .arg(textureFormatName(t.dxgiFormat), missing);
    // Cube maps have a limit of their own. A side equal to the limit passes: with 16384, a width
    // of 16384 is taken and 16385 refused.
    const int largest = t.cube ? gl.maxCubeMapSize : gl.maxTextureSize;
    if (t.width > uint32_t(largest) || t.height > uint32_t(largest))
        return QStringLiteral("Too large to show: %1 × %2 pixels; the driver takes textures of at most %3 × %3.")
            .arg(t.width)
            .arg(t.height)
            .arg(largest);
    return QString();
}

QPlainTextEdit *readOnlyText(QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setReadOnly(true);
    // The text is only replaced by the program, so an undo history would hold memory for nothing.
    edit->setUndoRedoEnabled(false);
    return edit;
}

} // namespace

PreviewWindow::PreviewWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QStringLiteral("Preview"));
    // It follows the list's current row: the list keeps the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(720, 600);

    auto *layout = new QVBoxLayout(this);
    makeInfoLines(layout);
    // Made before the pages, which take it as their parent and add themselves to it. The message
    // page goes in first and is therefore the one a new window shows.
    pages = new QStackedWidget(this);
    makeMessagePage();
    makeTexturePage();
    makeTextPages();
    layout->addWidget(pages, 1);

    m_request.setSingleShot(true);
    connect(&m_request, &QTimer::timeout, this, &PreviewWindow::wantsContent);
}

// The line that names what is shown, and the one that says what is left out.
void PreviewWindow::makeInfoLines(QVBoxLayout *layout)
{
    info = new QLabel(this);
    info->setObjectName(QStringLiteral("previewInfo"));
    info->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info->setWordWrap(true);
    note = new QLabel(this);
    note->setObjectName(QStringLiteral("previewNote"));
    note->setWordWrap(true);
    note->hide();
    layout->addWidget(info);
    layout->addWidget(note);
}

void PreviewWindow::makeMessagePage()
{
    message = new QLabel(pages);
    message->setObjectName(QStringLiteral("previewMessage"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pages->addWidget(message);
}

// The texture's controls; the view itself is made with the first texture.
void PreviewWindow::makeTexturePage()
{
    texturePage = new QWidget(pages);
    auto *textureLayout = new QVBoxLayout(texturePage);
    textureLayout->setContentsMargins(0, 0, 0, 0);
    auto *controls = new QHBoxLayout;
    mipLevel = new QComboBox(texturePage);
    mipLevel->setObjectName(QStringLiteral("previewMipLevel"));
    channels = new QComboBox(texturePage);
    channels->setObjectName(QStringLiteral("previewChannels"));
    // The position of an item is cast to TextureView::Channels in makeView() and showTexture(), so
    // the order here must stay that of the enum.
    channels->addItems({QStringLiteral("RGB"), QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B"),
                        QStringLiteral("A"), QStringLiteral("RGBA over checkerboard")});
    face = new QComboBox(texturePage);
    face->setObjectName(QStringLiteral("previewFace"));
    // The position is passed to TextureView::setFace as it is, so the order of the items decides
    // which face is drawn.
    face->addItems({QStringLiteral("+X"), QStringLiteral("\u2212X"), QStringLiteral("+Y"), QStringLiteral("\u2212Y"),
                    QStringLiteral("+Z"), QStringLiteral("\u2212Z")});
    // The boxes may be narrower than their longest item, so that the window
    // can be made small.
    for (QComboBox *box : {mipLevel, channels, face}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(box == face ? 3 : 8);
    }
    fit = new QPushButton(QStringLiteral("Fit"), texturePage);
    fit->setObjectName(QStringLiteral("previewFit"));
    actualSize = new QPushButton(QStringLiteral("100 %"), texturePage);
    actualSize->setObjectName(QStringLiteral("previewActualSize"));
    zoom = new QLabel(texturePage);
    zoom->setObjectName(QStringLiteral("previewZoom"));
    // Two rows, so that the window can be narrow: the image shown, then how.
    controls->addWidget(new QLabel(QStringLiteral("Mip level"), texturePage));
    controls->addWidget(mipLevel);
    controls->addWidget(new QLabel(QStringLiteral("Face"), texturePage));
    controls->addWidget(face);
    controls->addStretch(1);
    auto *how = new QHBoxLayout;
    how->addWidget(new QLabel(QStringLiteral("Channels"), texturePage));
    how->addWidget(channels);
    how->addWidget(fit);
    how->addWidget(actualSize);
    how->addWidget(zoom);
    how->addStretch(1);
    textureLayout->addLayout(controls);
    textureLayout->addLayout(how);
    pages->addWidget(texturePage);
}

void PreviewWindow::makeTextPages()
{
    text = readOnlyText(pages);
    text->setObjectName(QStringLiteral("previewText"));
    pages->addWidget(text);
    hex = readOnlyText(pages);
    hex->setObjectName(QStringLiteral("previewHex"));
    hex->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    hex->setLineWrapMode(QPlainTextEdit::NoWrap);
    pages->addWidget(hex);
}

PreviewRules PreviewWindow::rules() const
{
    // The limits for text, hexadecimal and sniffing keep their defaults. refuseTexture is a free
    // function, so the rules hold no pointer to this window.
    PreviewRules r;
    r.textureBytes = textureLimit;
    r.refuseTexture = refuseTexture;
    return r;
}

void PreviewWindow::requestContent(int delayMs)
{
    // A timer already running is left alone, so the first delay counts: after requestContent(200),
    // a requestContent(0) still waits for the 200 ms. A steady stream of requests thus cannot put
    // the signal off for ever.
    if (!m_request.isActive())
        m_request.start(delayMs);
}

void PreviewWindow::showItem(PreviewItem item)
{
    // Without this, a read still at work would replace item when it finished.
    if (m_reader)
        m_reader->drop();
    display(std::move(item));
}

void PreviewWindow::showRead(PreviewRead read)
{
    // The limit itself goes to the thread: by default 262,143 bytes are read here and 262,144
    // there. Going through showItem() also drops an older read that is still on its way.
    if (read.bytes < readAtOnceBytes) {
        showItem(read.read());
        return;
    }
    // The reader's thread asks OpenGL's capabilities as they were found
    // here, once, on the GUI thread.
    if (read.asksTextureRules)
        openGLCapabilities();
    // As a child of the window the reader is deleted with it, and its destructor joins the thread.
    if (!m_reader)
        m_reader = new PreviewReader([this](PreviewItem item) { display(std::move(item)); }, this);
    m_reader->start(std::move(read.read));
}

bool PreviewWindow::reading() const
{
    return m_reader && m_reader->busy();
}

void PreviewWindow::display(PreviewItem item)
{
    setWindowTitle(item.name.isEmpty() ? QStringLiteral("Preview") : QStringLiteral("Preview: %1").arg(item.name));
    info->setText(item.info);
    note->setText(item.note);
    note->setVisible(!item.note.isEmpty());
    // Both text pages are emptied whatever comes next, so that a hidden page does not keep the
    // content shown before.
    text->clear();
    hex->clear();
    // For a texture the old image stays until setImage() in showTexture() replaces it.
    if (view && item.kind != PreviewKind::Texture)
        view->clearImage();
    switch (item.kind) {
    case PreviewKind::Texture:
        showTexture(std::move(item));
        break;
    case PreviewKind::Text:
        text->setPlainText(item.text);
        pages->setCurrentWidget(text);
        break;
    case PreviewKind::Hex:
        hex->setPlainText(hexDump(item.bytes));
        pages->setCurrentWidget(hex);
        break;
    case PreviewKind::Message:
        showMessage(item.message);
        break;
    }
}

void PreviewWindow::showNothing(const QString &why)
{
    // A default item is a Message without name, info or note, so the title goes back to "Preview"
    // and the note line is hidden.
    PreviewItem item;
    item.message = why;
    showItem(item);
}

void PreviewWindow::showMessage(const QString &sentence)
{
    message->setText(sentence);
    pages->setCurrentWidget(message);
}

void PreviewWindow::makeView()
{
    view = new TextureView(texturePage);
    view->setObjectName(QStringLiteral("previewTextureView"));
    // The view takes the page's height; the rows of controls keep theirs.
    static_cast<QVBoxLayout *>(texturePage->layout())->addWidget(view, 1);
    // These signals also come when the program changes a box, not only when the user does: in
    // showTexture(), clear() on a filled box sends -1 to setLevel and the first addItem() sends 0.
    connect(mipLevel, QOverload<int>::of(&QComboBox::currentIndexChanged), view, &TextureView::setLevel);
    connect(face, QOverload<int>::of(&QComboBox::currentIndexChanged), view, &TextureView::setFace);
    connect(channels, QOverload<int>::of(&QComboBox::currentIndexChanged), view,
            [this](int i) { view->setChannels(TextureView::Channels(i)); });
    connect(fit, &QPushButton::clicked, view, &TextureView::fit);
    connect(actualSize, &QPushButton::clicked, view, &TextureView::actualSize);
    connect(view, &TextureView::zoomChanged, this, &PreviewWindow::updateZoomText);
    // Only the page changes here: the title and the info line go on naming the texture that
    // failed.
    connect(view, &TextureView::uploadFailed, this,
            [this](const QString &why) { showMessage(QStringLiteral("Preview needs OpenGL: %1").arg(why)); });
    // Even with a delay of 0 the request waits for the event loop, so no new content is set from
    // inside the view's own signal.
    connect(view, &TextureView::imageLost, this, [this] { requestContent(); });
}

void PreviewWindow::showTexture(PreviewItem item)
{
    if (!view)
        makeView();
    // A reference into item, so the levels must be listed before item.texture is moved into the
    // view below.
    const TextureImage &image = item.texture;
    mipLevel->clear();
    for (int l = 0; l < image.mipCount(); ++l)
        mipLevel->addItem(QStringLiteral("%1: %2 × %3")
                              .arg(l)
                              .arg(image.levels[size_t(l)].width)
                              .arg(image.levels[size_t(l)].height));
    // Each texture starts at the first face; for one that is not a cube the box is only disabled.
    face->setCurrentIndex(0);
    face->setEnabled(image.isCube());
    // The chosen channels carry over from one texture to the next. They are set here because a
    // view just made has not heard of a choice made before its connections.
    view->setChannels(TextureView::Channels(channels->currentIndex()));
    view->setImage(std::move(item.texture));
    pages->setCurrentWidget(texturePage);
    updateZoomText();
}

void PreviewWindow::updateZoomText()
{
    if (!view)
        return;
    // Rounded to whole percent: a zoom of 0.333 gives "33 %", or "Fit: 33 %" while the view is
    // fitted.
    const QString percent = QStringLiteral("%1 %").arg(std::lround(view->zoom() * 100));
    zoom->setText(view->isFitted() ? QStringLiteral("Fit: %1").arg(percent) : percent);
}

// Escape closes the window when no part of it takes the key: an open
// drop-down of the controls takes it and closes itself, and the window
// stays. (A shortcut would be matched before the drop-down saw the key.)
void PreviewWindow::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is ignored, but Escape with Shift, Ctrl or Alt goes on to QWidget.
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreviewWindow::closeEvent(QCloseEvent *event)
{
    emit closing(saveGeometry());
    // Nothing is held while nothing is shown.
    showNothing(QString());
    QWidget::closeEvent(event);
}
