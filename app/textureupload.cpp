/*
 * Passes a texture's levels to OpenGL, either in the caller's current context or on a worker
 * thread with a shared context. start() issues a ticket, records it in m_wanted and queues run()
 * on the worker. run() gives up once m_wanted differs from its ticket, which a later start() or
 * cancel() brings about, and ends by emitting done() in either case.
 */
#include "textureupload.h"

#include "glformats.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QThread>

GLuint uploadTexture(QOpenGLFunctions &gl, const TextureImage &image, QString &failure,
                     const std::function<bool()> &cancelled)
{
    // Stays empty on cancellation, which is how a caller tells that 0 from a refusal.
    failure.clear();
    GlTextureFormat f;
    if (!glTextureFormat(image.dxgiFormat, f)) {
        failure = QStringLiteral("DXGI format %1 has no OpenGL format").arg(image.dxgiFormat);
        return 0;
    }
    // Drains errors left by earlier calls, so the check after the uploads reports only on this
    // texture.
    while (gl.glGetError() != GL_NO_ERROR) {
    }
    const GLenum target = image.isCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(target, texture);
    // With the default of 4, a row of 5 one-byte texels would be read as 8 bytes; 1 reads rows
    // without padding.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int face = 0; face < image.faces; ++face) {
        // The six face targets are consecutive values in the order of the data: face 3 is -Y.
        const GLenum faceTarget = image.isCube() ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : target;
        for (int l = 0; l < image.mipCount(); ++l) {
            if (cancelled && cancelled()) {
                gl.glDeleteTextures(1, &texture);
                return 0;
            }
            const TextureLevel &level = image.levels[size_t(l)];
            const char *bytes = image.levelData(face, l);
            if (f.compressed)
                gl.glCompressedTexImage2D(faceTarget, l, f.internalFormat, GLsizei(level.width), GLsizei(level.height),
                                          0, GLsizei(level.size), bytes);
            else
                gl.glTexImage2D(faceTarget, l, GLint(f.internalFormat), GLsizei(level.width), GLsizei(level.height), 0,
                                f.format, f.type, bytes);
        }
    }
    // A chain may stop before 1 x 1. Without this limit, mipmap filtering would find the texture
    // incomplete; 4 levels give a limit of 3.
    gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, image.mipCount() - 1);
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const GLenum error = gl.glGetError();
    if (error != GL_NO_ERROR) {
        gl.glDeleteTextures(1, &texture);
        failure =
            QStringLiteral("the driver refused the texture (OpenGL error 0x%1)").arg(error, 4, 16, QLatin1Char('0'));
        return 0;
    }
    return texture;
}

TextureUploader::TextureUploader(QObject *parent) : QObject(parent) {}

TextureUploader *TextureUploader::make(QOpenGLContext *share, QObject *parent)
{
    if (!share)
        return nullptr;
    auto *up = new TextureUploader(parent);
    up->m_context = new QOpenGLContext;
    up->m_context->setFormat(share->format());
    up->m_context->setShareContext(share);
    // The surface is made on this (the GUI) thread, as Qt requires.
    up->m_surface = new QOffscreenSurface;
    up->m_surface->setFormat(share->format());
    up->m_surface->create();
    // On failure m_thread is still null, so the destructor skips the thread and deletes just the
    // context and surface.
    if (!up->m_context->create() || !QOpenGLContext::areSharing(up->m_context, share) || !up->m_surface->isValid()) {
        delete up;
        return nullptr;
    }
    up->m_thread = new QThread;
    up->m_worker = new QObject;
    up->m_worker->moveToThread(up->m_thread);
    up->m_context->moveToThread(up->m_thread);
    up->m_thread->start();
    return up;
}

TextureUploader::~TextureUploader()
{
    // Tickets start at 1, so 0 matches none and runs still queued or under way end early.
    m_wanted = 0;
    if (m_thread) {
        // The context comes back to this thread, which deletes it.
        QThread *here = thread();
        // An object can be moved only from the thread it lives in, so the worker does it. Blocking
        // also lets the runs queued before it finish first.
        QMetaObject::invokeMethod(
            m_worker, [this, here] { m_context->moveToThread(here); }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    }
    // The thread has ended: nothing of it runs any more.
    delete m_worker;
    delete m_context;
    delete m_surface;
}

quint64 TextureUploader::start(TextureImage image)
{
    const quint64 ticket = ++m_lastTicket;
    // Set before the call is queued, or run() could find its own ticket unwanted.
    m_wanted = ticket;
    ++m_running;
    QMetaObject::invokeMethod(
        m_worker,
        [this, ticket, image = std::move(image)]() mutable {
            run(ticket, image);
            // The driver holds its own copy now.
            image = TextureImage();
            --m_running;
        },
        Qt::QueuedConnection);
    return ticket;
}

void TextureUploader::run(quint64 ticket, const TextureImage &image)
{
    GLuint texture = 0;
    QString failure;
    const auto unwanted = [this, ticket] { return m_wanted != ticket; };
    if (unwanted()) {
        // Another texture was wanted before this one began.
    } else if (!m_context->makeCurrent(m_surface)) {
        failure = QStringLiteral("the driver made no context to take the texture in");
    } else {
        QOpenGLFunctions *gl = m_context->functions();
        texture = uploadTexture(*gl, image, failure, unwanted);
        // The texture is whole in the share group before the view uses it.
        gl->glFinish();
        // Catches a cancellation after the last level, when uploadTexture() no longer asks. One
        // that comes later still is left to the receiver, which has to compare the ticket.
        if (texture && unwanted()) {
            gl->glDeleteTextures(1, &texture);
            texture = 0;
        }
        m_context->doneCurrent();
    }
    emit done(ticket, texture, failure);
}
