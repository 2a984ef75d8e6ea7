// The preview: a window of its own beside the main window, one at a time,
// that shows one archive entry or loose file (previewcontent.h): a texture
// through OpenGL with its controls (mip level, channels, zoom, cube face),
// text, or the first bytes in hexadecimal, under a line that names it.
// Textures need OpenGL; text and hexadecimal do not.
#pragma once

#include "previewcontent.h"

#include <QByteArray>
#include <QTimer>
#include <QWidget>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class PreviewReader;
class QStackedWidget;
class QVBoxLayout;
class TextureView;

class PreviewWindow : public QWidget {
    Q_OBJECT

public:
    explicit PreviewWindow(QWidget *parent = nullptr);

    // The rules for reading what is shown: the limits below, and textures
    // refused before they are read when OpenGL cannot draw them.
    PreviewRules rules() const;
    uint64_t textureLimit = 512u << 20;

    // Shows item at once, in place of any read still to come.
    void showItem(PreviewItem item);
    // A line that stands for nothing to show.
    void showNothing(const QString &why);
    // Shows what read reads once it is read: on the preview's reader thread
    // from readAtOnceBytes on, here below them. What is shown stays until
    // then; a later showRead or showItem replaces it.
    void showRead(PreviewRead read);
    uint64_t readAtOnceBytes = 256u << 10;
    // A read is on its way.
    bool reading() const;

    // Asks for the content anew (wantsContent) once the event loop has run
    // for delayMs, once for any number of requests made meanwhile.
    void requestContent(int delayMs = 0);

    // The parts, for the window's own use and for tests.
    QLabel *info = nullptr;
    QLabel *note = nullptr;
    QStackedWidget *pages = nullptr;
    QLabel *message = nullptr; // the page of a sentence instead of content
    QWidget *texturePage = nullptr;
    QPlainTextEdit *text = nullptr;
    QPlainTextEdit *hex = nullptr;
    QComboBox *mipLevel = nullptr;
    QComboBox *channels = nullptr;
    QComboBox *face = nullptr;
    QPushButton *fit = nullptr;
    QPushButton *actualSize = nullptr;
    QLabel *zoom = nullptr;
    TextureView *view = nullptr; // made with the first texture shown

signals:
    // The window is closing, with the geometry to remember.
    void closing(const QByteArray &geometry);
    // What is shown must be read again (requestContent, or a texture lost
    // with its OpenGL context).
    void wantsContent();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void makeInfoLines(QVBoxLayout *layout);
    void makeMessagePage();
    void makeTexturePage();
    void makeTextPages();
    void display(PreviewItem item);
    void showTexture(PreviewItem item);
    void showMessage(const QString &sentence);
    void makeView();
    void updateZoomText();
    QTimer m_request;
    PreviewReader *m_reader = nullptr; // made with the first read it does
};
