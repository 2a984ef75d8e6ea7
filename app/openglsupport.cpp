/*
 * Makes a short-lived OpenGL context on an offscreen surface, reads its version, extensions and
 * size limits, and compares such a result with what a texture format needs. The first call of
 * openGLCapabilities runs the probe and keeps the outcome, a failure included, in a static.
 * missingSupport works from its arguments alone and needs no current context.
 */
#include "openglsupport.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QStringList>

namespace {

GlCapabilities probe()
{
    GlCapabilities gl;
    QOpenGLContext context;
    context.setFormat(QSurfaceFormat::defaultFormat());
    if (!context.create()) {
        gl.problem = QStringLiteral("no OpenGL context can be made on this display (platform %1)")
                         .arg(QGuiApplication::platformName());
        return gl;
    }
    QOffscreenSurface surface;
    // The surface takes the format the context really got, which may differ from the one asked
    // for, so that the two match in makeCurrent. The queries below need a current context.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) {
        gl.problem =
            QStringLiteral("the OpenGL context cannot be used (platform %1)").arg(QGuiApplication::platformName());
        return gl;
    }
    gl.version = context.format().version();
    gl.extensions = context.extensions();
    QOpenGLFunctions *f = context.functions();
    f->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &gl.maxTextureSize);
    f->glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &gl.maxCubeMapSize);
    // Pairs compare the major number first: 1.5 is refused, 3.0 passes. OpenGL ES is refused
    // whatever its version. The version and limits stay filled in, although usable() is then
    // false.
    if (context.isOpenGLES() || gl.version < qMakePair(2, 0))
        gl.problem = QStringLiteral("OpenGL 2.0 or later is needed; the driver offers %1%2.%3")
                         .arg(context.isOpenGLES() ? QStringLiteral("OpenGL ES ") : QString())
                         .arg(gl.version.first)
                         .arg(gl.version.second);
    context.doneCurrent();
    return gl;
}

} // namespace

const GlCapabilities &openGLCapabilities()
{
    // The first call must come after the QGuiApplication exists and on its thread, because the
    // probe makes an offscreen surface.
    static const GlCapabilities gl = probe();
    return gl;
}

QString missingSupport(const GlTextureFormat &format, const GlCapabilities &gl)
{
    const bool core = gl.version >= qMakePair(format.major, format.minor);
    const bool versionPart = core || (format.orExtension && gl.extensions.contains(format.orExtension));
    const bool extensionPart = !format.extension || gl.extensions.contains(format.extension);
    if (versionPart && extensionPart)
        return QString();
    QStringList needs;
    if (!extensionPart)
        needs << QString::fromLatin1(format.extension);
    if (!versionPart) {
        // From kNoCoreVersion up, no OpenGL version is named and orExtension stands alone. With
        // 4.2 required, a 3.3 driver lacking orExtension gives "OpenGL 4.2 or" and its name.
        QString alternatives = format.major < kNoCoreVersion
                                   ? QStringLiteral("OpenGL %1.%2").arg(format.major).arg(format.minor)
                                   : QString();
        if (format.orExtension)
            alternatives +=
                (alternatives.isEmpty() ? QString() : QStringLiteral(" or ")) + QString::fromLatin1(format.orExtension);
        needs << alternatives;
    }
    return needs.join(QStringLiteral(" and "));
}
