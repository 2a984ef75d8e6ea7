// What the OpenGL of this display offers the preview, probed once per run,
// and whether it can take textures of a given format.
#pragma once

#include "glformats.h"

#include <QByteArray>
#include <QPair>
#include <QSet>
#include <QString>

// What the OpenGL of this display offers, as a context made for the probe
// found it.
struct GlCapabilities {
    QString problem; // "" when a context could be made and used
    QPair<int, int> version{0, 0};
    QSet<QByteArray> extensions;
    int maxTextureSize = 0;
    int maxCubeMapSize = 0;
    bool usable() const { return problem.isEmpty(); }
};

// Probes once per run, with the default surface format (the one the
// preview's view gets), and answers the same afterwards.
const GlCapabilities &openGLCapabilities();

// "" when textures of the format can be made; otherwise what is lacking, as
// "OpenGL 4.2 or GL_ARB_texture_compression_bptc".
QString missingSupport(const GlTextureFormat &format, const GlCapabilities &gl);
