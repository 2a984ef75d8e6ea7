// Handing a texture's mip levels to the OpenGL driver: in the context
// current on the calling thread, or on a thread of its own in a context
// shared with the view's, so that the window goes on answering while the
// driver takes (and, for formats it cannot sample as they are, converts) a
// large texture.
#pragma once

#include "textureimage.h"

#include <QObject>
#include <QString>
#include <qopengl.h>

#include <atomic>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFunctions;
class QThread;

// Textures of at least this many bytes of data go to the driver on a
// thread of their own; smaller ones take the driver a few milliseconds.
constexpr int kBackgroundUploadBytes = 4 << 20;

// Makes a texture of every level of every face of image in the current
// context and returns it, with its parameters set; 0 with failure set when
// the driver refuses it, and 0 with failure empty when cancelled turned
// true on the way (nothing is left behind then).
GLuint uploadTexture(QOpenGLFunctions &gl, const TextureImage &image, QString &failure,
                     const std::atomic<bool> *cancelled = nullptr);

// One texture handed over on a thread of its own. done() comes on the
// thread that started it (through its event loop), once; the texture is
// then the receiver's, usable in every context shared with the one given.
class BackgroundUpload : public QObject {
    Q_OBJECT

public:
    // Starts handing image over; null when no context sharing with share
    // can be made (the caller hands it over itself then).
    static BackgroundUpload *start(QOpenGLContext *share, TextureImage image, QObject *parent);
    // Waits for the thread (after cancel(), briefly).
    ~BackgroundUpload() override;

    // The texture is not wanted: the thread stops after the level it is at
    // and deletes what it made; done() still comes, with texture 0.
    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }

signals:
    void done(uint texture, const QString &failure);

private:
    explicit BackgroundUpload(QObject *parent);
    void run(TextureImage image);

    QOpenGLContext *m_context = nullptr;
    QOffscreenSurface *m_surface = nullptr;
    QThread *m_thread = nullptr;
    std::atomic<bool> m_cancelled{false};
};
