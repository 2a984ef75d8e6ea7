#include "textureupload.h"

#include "glformats.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QThread>

GLuint uploadTexture(QOpenGLFunctions &gl, const TextureImage &image, QString &failure,
                     const std::atomic<bool> *cancelled)
{
    failure.clear();
    GlTextureFormat f;
    if (!glTextureFormat(image.dxgiFormat, f)) {
        failure = QStringLiteral("DXGI format %1 has no OpenGL format").arg(image.dxgiFormat);
        return 0;
    }
    while (gl.glGetError() != GL_NO_ERROR) {
    }
    const GLenum target = image.isCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(target, texture);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int face = 0; face < image.faces; ++face) {
        const GLenum faceTarget = image.isCube() ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : target;
        for (int l = 0; l < image.mipCount(); ++l) {
            if (cancelled && *cancelled) {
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

BackgroundUpload::BackgroundUpload(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("textureUpload"));
}

BackgroundUpload *BackgroundUpload::start(QOpenGLContext *share, TextureImage image, QObject *parent)
{
    if (!share)
        return nullptr;
    auto *job = new BackgroundUpload(parent);
    job->m_context = new QOpenGLContext;
    job->m_context->setFormat(share->format());
    job->m_context->setShareContext(share);
    // The surface is made on this (the GUI) thread, as Qt requires.
    job->m_surface = new QOffscreenSurface;
    job->m_surface->setFormat(share->format());
    job->m_surface->create();
    if (!job->m_context->create() || !QOpenGLContext::areSharing(job->m_context, share) || !job->m_surface->isValid()) {
        delete job;
        return nullptr;
    }
    job->m_thread = QThread::create([job, image = std::move(image)]() mutable { job->run(std::move(image)); });
    job->m_context->moveToThread(job->m_thread);
    job->m_thread->start();
    return job;
}

BackgroundUpload::~BackgroundUpload()
{
    m_cancelled = true;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
    delete m_context;
    delete m_surface;
}

void BackgroundUpload::run(TextureImage image)
{
    GLuint texture = 0;
    QString failure;
    if (!m_context->makeCurrent(m_surface)) {
        failure = QStringLiteral("the driver made no context to take the texture in");
    } else {
        QOpenGLFunctions *gl = m_context->functions();
        texture = uploadTexture(*gl, image, failure, &m_cancelled);
        // The texture is whole in the share group before the view uses it.
        gl->glFinish();
        if (texture && m_cancelled) {
            gl->glDeleteTextures(1, &texture);
            texture = 0;
        }
        m_context->doneCurrent();
    }
    // The driver holds its own copy now.
    image = TextureImage();
    m_context->moveToThread(QCoreApplication::instance()->thread());
    emit done(texture, failure);
}
