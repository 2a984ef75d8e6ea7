// Handing a texture's mip levels to the OpenGL driver: in the context
// current on the calling thread, or on a thread of the view's in a context
// shared with the view's, so that the window goes on answering while the
// driver takes (and, for formats it cannot sample as they are, converts) a
// large texture.
#pragma once

#include "textureimage.h"

#include <QObject>
#include <QString>
#include <qopengl.h>

#include <atomic>
#include <functional>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFunctions;
class QThread;

// Textures of at least this many bytes of data go to the driver on the
// uploader's thread; smaller ones take the driver a few milliseconds.
constexpr int kBackgroundUploadBytes = 4 << 20;

// Makes a texture of every level of every face of image in the current
// context and returns it, with its parameters set; 0 with failure set when
// the driver refuses it, and 0 with failure empty when cancelled, asked
// before each level, answers true (nothing is left behind then).
GLuint uploadTexture(QOpenGLFunctions &gl, const TextureImage &image, QString &failure,
                     const std::function<bool()> &cancelled = {});

// Hands textures over on a thread of its own, in one context shared with
// the view's, made once (a context takes memory of the driver's). One
// texture is wanted at a time: starting another, or cancel(), makes the
// thread drop the one it is at after its current level. done() comes
// through the event loop of the thread that made the uploader, once per
// start, with that start's ticket; the texture is then the receiver's,
// usable in every context shared with the one given.
class TextureUploader : public QObject {
    Q_OBJECT

public:
    // Null when no context sharing with share can be made (the caller hands
    // textures over itself then).
    static TextureUploader *make(QOpenGLContext *share, QObject *parent);
    // Cancels what runs and waits for the thread (briefly).
    ~TextureUploader() override;

    // Starts handing image over; the ticket done() will carry (never 0).
    quint64 start(TextureImage image);
    void cancel() { m_wanted = 0; }
    // A start whose done() has not been sent yet.
    bool busy() const { return m_running > 0; }

signals:
    void done(quint64 ticket, uint texture, const QString &failure);

private:
    explicit TextureUploader(QObject *parent);
    void run(quint64 ticket, const TextureImage &image);

    QOpenGLContext *m_context = nullptr;
    QOffscreenSurface *m_surface = nullptr;
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr; // lives in m_thread
    quint64 m_lastTicket = 0;
    std::atomic<quint64> m_wanted{0};
    std::atomic<int> m_running{0};
};
