#include "textureview.h"

#include "glformats.h"

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Positions arrive from draw() already in clip coordinates, so no matrix is needed.
const char kVertexShader[] = R"(
attribute vec2 position;
attribute vec2 texcoord;
varying vec2 uv;
void main()
{
    uv = texcoord;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

// uv runs from the level's first texel (top left) to its last. A cube
// map's face is sampled along the direction that reaches the face's texel
// at uv, as the face selection rules of OpenGL map directions to faces.
const char kFragmentShader[] = R"(
#ifdef CUBE
uniform samplerCube image;
uniform int face;
#else
uniform sampler2D image;
#endif
uniform vec4 scale;
uniform vec4 bias;
uniform int srgb;
uniform int channels;
varying vec2 uv;

vec3 encodeSrgb(vec3 c)
{
    c = clamp(c, 0.0, 1.0);
    vec3 low = c * 12.92;
    vec3 high = 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055;
    return mix(low, high, step(vec3(0.0031308), c));
}

vec4 fetch()
{
#ifdef CUBE
    vec2 st = uv * 2.0 - 1.0;
    vec3 d;
    if (face == 0) d = vec3(1.0, -st.y, -st.x);
    else if (face == 1) d = vec3(-1.0, -st.y, st.x);
    else if (face == 2) d = vec3(st.x, 1.0, st.y);
    else if (face == 3) d = vec3(st.x, -1.0, -st.y);
    else if (face == 4) d = vec3(st.x, -st.y, 1.0);
    else d = vec3(-st.x, -st.y, -1.0);
    return textureCube(image, d);
#else
    return texture2D(image, uv);
#endif
}

void main()
{
    vec4 t = fetch() * scale + bias;
    if (srgb == 1)
        t.rgb = encodeSrgb(t.rgb);
    t = clamp(t, 0.0, 1.0);
    vec3 c = t.rgb;
    if (channels == 1) c = vec3(t.r);
    else if (channels == 2) c = vec3(t.g);
    else if (channels == 3) c = vec3(t.b);
    else if (channels == 4) c = vec3(t.a);
    else if (channels == 5) {
        float cell = mod(floor(gl_FragCoord.x / 8.0) + floor(gl_FragCoord.y / 8.0), 2.0);
        c = mix(mix(vec3(0.8), vec3(0.6), cell), t.rgb, t.a);
    }
    gl_FragColor = vec4(c, 1.0);
}
)";

// The zoom is in device pixels per texel and one wheel step multiplies it by 1.25: from 1.0, the
// 25th step up meets the limit of 256. Only zoomBy applies the limits; the zoom that fits the view
// may lie outside them.
constexpr double kZoomStep = 1.25;
constexpr double kMinZoom = 1.0 / 256;
constexpr double kMaxZoom = 256;

} // namespace

TextureView::TextureView(QWidget *parent) : QOpenGLWidget(parent)
{
    setMinimumSize(64, 64);
    setFocusPolicy(Qt::StrongFocus);
}

TextureView::~TextureView()
{
    // The texture and the programs must go while the context still exists. The disconnect below
    // then keeps the end of the context from calling releaseGl on an object already partly
    // destroyed.
    releaseGl();
    // The base class destroys the context after this object is gone.
    if (context())
        disconnect(context(), nullptr, this, nullptr);
}

void TextureView::setImage(TextureImage image)
{
    abandonUpload();
    m_image = std::move(image);
    m_hasImage = m_image.mipCount() > 0;
    m_uploaded = false;
    m_drawnOnce = false;
    m_failure.clear();
    m_level = 0;
    m_face = 0;
    m_fit = true;
    m_centre = QPointF(0.5, 0.5);
    emit zoomChanged();
    update();
}

void TextureView::clearImage()
{
    abandonUpload();
    m_image = TextureImage();
    m_hasImage = false;
    m_uploaded = false;
    m_failure.clear();
    if (m_texture) {
        makeCurrent();
        releaseTexture();
        doneCurrent();
    }
    update();
}

void TextureView::setLevel(int level)
{
    // With no image the inner minimum is -1 and the result 0.
    m_level = std::max(0, std::min(level, m_image.mipCount() - 1));
    // While fitting, another level means another zoom: a level half as wide and high needs twice
    // the zoom to fill the same view.
    emit zoomChanged();
    update();
}

void TextureView::setFace(int face)
{
    m_face = std::max(0, std::min(face, m_image.faces - 1));
    update();
}

void TextureView::setChannels(Channels channels)
{
    m_channels = channels;
    update();
}

void TextureView::fit()
{
    m_fit = true;
    m_centre = QPointF(0.5, 0.5);
    emit zoomChanged();
    update();
}

void TextureView::actualSize()
{
    m_fit = false;
    m_zoom = 1.0;
    emit zoomChanged();
    update();
}

// Zooms about a point given in logical pixels. Example in one dimension: the view is 800 wide and
// a level of 400 is centred at zoom 1, so it starts at 200. A pointer at 500 is over texel 0.75.
// One step gives a width of 500 and a centre of 0.75 - 100 / 500 = 0.55; the level then starts at
// 125, and 125 + 0.75 * 500 is 500 again.
void TextureView::zoomBy(double steps, const QPointF &at)
{
    if (!m_hasImage)
        return;
    // Must be taken before m_zoom and m_fit change, as it depends on both.
    const QRectF before = imageRect();
    const QPointF p = at * devicePixelRatioF();
    // The texel under the pointer, 0..1 across and down the level.
    const QPointF texel((p.x() - before.x()) / before.width(), (p.y() - before.y()) / before.height());
    // Starts from zoom(), not m_zoom, which is out of date while the picture fits the view.
    m_zoom = std::max(kMinZoom, std::min(kMaxZoom, zoom() * std::pow(kZoomStep, steps)));
    m_fit = false;
    const TextureLevel &level = m_image.levels[size_t(m_level)];
    const QSizeF view = viewSize();
    const double w = level.width * m_zoom;
    const double h = level.height * m_zoom;
    // Keep that texel under the pointer.
    m_centre = QPointF(texel.x() - (p.x() - view.width() / 2) / w, texel.y() - (p.y() - view.height() / 2) / h);
    emit zoomChanged();
    update();
}

double TextureView::zoom() const
{
    return m_fit ? fitZoom() : m_zoom;
}

QSizeF TextureView::viewSize() const
{
    // Widget sizes are logical: 400 wide at a device pixel ratio of 1.5 is 600 here.
    return QSizeF(size()) * devicePixelRatioF();
}

double TextureView::fitZoom() const
{
    if (!m_hasImage)
        return 1.0;
    const TextureLevel &level = m_image.levels[size_t(m_level)];
    const QSizeF view = viewSize();
    // The smaller ratio lets both sides fit: a 1024 x 1024 level in an 800 x 600 view gets 600 /
    // 1024, about 0.59. Small levels are enlarged in the same way.
    return std::min(view.width() / level.width, view.height() / level.height);
}

QRectF TextureView::imageRect() const
{
    if (!m_hasImage)
        return QRectF();
    const TextureLevel &level = m_image.levels[size_t(m_level)];
    const double z = zoom();
    const QSizeF view = viewSize();
    const QPointF centre = m_fit ? QPointF(0.5, 0.5) : m_centre;
    // The centre is the point of the level, 0..1 each way, that lies at the middle of the view.
    double x = view.width() / 2 - centre.x() * level.width * z;
    double y = view.height() / 2 - centre.y() * level.height * z;
    // At whole zooms texel edges fall on pixel edges.
    if (z >= 1.0 && z == std::floor(z)) {
        x = std::round(x);
        y = std::round(y);
    }
    return QRectF(x, y, level.width * z, level.height * z);
}

GLenum TextureView::textureTarget() const
{
    return m_image.isCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
}

void TextureView::initializeGL()
{
    initializeOpenGLFunctions();
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &TextureView::releaseGl, Qt::UniqueConnection);
    m_glReady = buildPrograms();
    if (!m_glReady)
        m_failure = QStringLiteral("the driver cannot build the preview's shaders: %1").arg(m_flat->log());
    // A context made anew (the view moved to another window) has lost the
    // texture of the old one, whose data is gone.
    if (m_hasImage && m_uploaded) {
        abandonUpload();
        m_hasImage = false;
        m_uploaded = false;
        emit imageLost();
    }
}

bool TextureView::buildPrograms()
{
    m_flat = std::make_unique<QOpenGLShaderProgram>();
    m_cube = std::make_unique<QOpenGLShaderProgram>();
    const QByteArray fragment(kFragmentShader);
    for (QOpenGLShaderProgram *p : {m_flat.get(), m_cube.get()}) {
        // Both programs share one fragment source; the define put before it selects the cube map
        // branch.
        const QByteArray defines = p == m_cube.get() ? QByteArray("#define CUBE\n") : QByteArray();
        if (!p->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) ||
            !p->addShaderFromSourceCode(QOpenGLShader::Fragment, defines + fragment))
            return false;
        // Locations take effect at linking, so they are bound before it. draw() relies on 0 and 1.
        p->bindAttributeLocation("position", 0);
        p->bindAttributeLocation("texcoord", 1);
        if (!p->link())
            return false;
    }
    return true;
}

void TextureView::resizeGL(int, int)
{
    // The zoom that fits depends on the size of the view.
    emit zoomChanged();
}

// Updates asked for while the view was hidden (a texture set while the
// preview was closed) are dropped, and the widget would show the frame it
// drew last: it draws anew whenever it is shown.
void TextureView::showEvent(QShowEvent *event)
{
    QOpenGLWidget::showEvent(event);
    update();
}

void TextureView::upload()
{
    m_uploaded = true;
    releaseTexture(); // the image shown before
    if (m_image.data.size() >= kBackgroundUploadBytes) {
        // Started once this frame is on the screen: while the thread hands
        // the texture over, the driver may hold the window's own drawing.
        m_uploadPending = true;
        QTimer::singleShot(0, this, &TextureView::startBackgroundUpload);
        return;
    }
    uploadHere();
}

void TextureView::uploadHere()
{
    m_texture = uploadTexture(*context()->functions(), m_image, m_failure);
    // The driver holds its own copy now.
    m_image.data = QByteArray();
    if (!m_failure.isEmpty())
        emit uploadFailed(m_failure);
}

void TextureView::startBackgroundUpload()
{
    if (!m_uploadPending)
        return;
    m_uploadPending = false;
    // Without its context the texture is lost with it (initializeGL).
    if (!context() || !isValid())
        return;
    if (!m_uploader) {
        m_uploader.reset(TextureUploader::make(context(), nullptr));
        if (m_uploader)
            connect(m_uploader.get(), &TextureUploader::done, this, &TextureView::uploaded);
    }
    if (!m_uploader) {
        makeCurrent();
        uploadHere();
        doneCurrent();
        update();
        return;
    }
    m_uploadTicket = m_uploader->start(m_image);
    // The thread holds the only copy now.
    m_image.data = QByteArray();
}

void TextureView::uploaded(quint64 ticket, GLuint texture, const QString &failure)
{
    if (ticket != m_uploadTicket) {
        // Another image was set meanwhile.
        if (texture && context()) {
            makeCurrent();
            glDeleteTextures(1, &texture);
            doneCurrent();
        }
        return;
    }
    m_uploadTicket = 0;
    m_texture = texture;
    m_failure = failure;
    if (!m_failure.isEmpty())
        emit uploadFailed(m_failure);
    update();
}

void TextureView::abandonUpload()
{
    m_uploadPending = false;
    m_uploadTicket = 0;
    if (m_uploader)
        m_uploader->cancel();
}

void TextureView::paintGL()
{
    glClearColor(0.18f, 0.18f, 0.18f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!m_hasImage || !m_glReady)
        return;
    if (!m_uploaded)
        upload();
    if (!m_texture)
        return;
    draw();
    // Reported once for each image set, not at each repaint.
    if (!m_drawnOnce) {
        m_drawnOnce = true;
        emit drawn();
    }
}

void TextureView::draw()
{
    GlTextureFormat f;
    glTextureFormat(m_image.dxgiFormat, f);
    const GLenum target = textureTarget();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(target, m_texture);
    // The level shown is the largest one sampled; smaller ones serve a
    // view that shrinks it.
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, m_level);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER,
                    m_level < m_image.mipCount() - 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    // Enlarged twice or more, each texel shows as a square of its own.
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, zoom() >= 2.0 ? GL_NEAREST : GL_LINEAR);

    QOpenGLShaderProgram &p = m_image.isCube() ? *m_cube : *m_flat;
    p.bind();
    // The sampler reads texture unit 0, the one made active above.
    p.setUniformValue("image", 0);
    if (m_image.isCube())
        p.setUniformValue("face", m_face);
    // Signed components from -1..1 to 0..1; those the format lacks stay.
    float scale[4] = {1, 1, 1, 1};
    float bias[4] = {0, 0, 0, 0};
    if (f.snorm) {
        for (int c = 0; c < std::max(f.components, 1); ++c) {
            // A value v becomes v * 0.5 + 0.5, so -1 shows as 0, 0 as 0.5 and 1 as 1.
            scale[c] = 0.5f;
            bias[c] = 0.5f;
        }
    }
    p.setUniformValue("scale", scale[0], scale[1], scale[2], scale[3]);
    p.setUniformValue("bias", bias[0], bias[1], bias[2], bias[3]);
    p.setUniformValue("srgb", f.srgb ? 1 : 0);
    // The numbers of Channels must agree with the shader's: 1 to 4 show one component as grey, 5
    // blends over a chequerboard by alpha, others show the colour.
    p.setUniformValue("channels", int(m_channels));

    const QRectF r = imageRect();
    const QSizeF view = viewSize();
    // From device pixels to clip coordinates, with y turned over because it grows upwards there:
    // in an 800 x 600 view, x = 200 gives -0.5 and y = 150 gives 0.5.
    const auto nx = [&](double x) { return GLfloat(2.0 * x / view.width() - 1.0); };
    const auto ny = [&](double y) { return GLfloat(1.0 - 2.0 * y / view.height()); };
    const GLfloat positions[] = {nx(r.left()), ny(r.top()),    nx(r.right()), ny(r.top()),
                                 nx(r.left()), ny(r.bottom()), nx(r.right()), ny(r.bottom())};
    // In the order of positions: top left, top right, bottom left, bottom right. The first row
    // uploaded has the coordinate 0, so 0 belongs at the top.
    const GLfloat texcoords[] = {0, 0, 1, 0, 0, 1, 1, 1};
    // With no buffer bound, the attribute pointers are read as addresses of the two local arrays,
    // which must live until the draw call.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    p.enableAttributeArray(0);
    p.enableAttributeArray(1);
    p.setAttributeArray(0, positions, 2);
    p.setAttributeArray(1, texcoords, 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    p.disableAttributeArray(0);
    p.disableAttributeArray(1);
    p.release();
}

void TextureView::releaseTexture()
{
    if (m_texture)
        glDeleteTextures(1, &m_texture);
    // 0 stands for no texture, so a second call does nothing.
    m_texture = 0;
}

void TextureView::releaseGl()
{
    if (!context())
        return;
    // The thread's context shares this one: it ends first (and a new
    // context gets a thread of its own).
    abandonUpload();
    m_uploader.reset();
    makeCurrent();
    releaseTexture();
    m_flat.reset();
    m_cube.reset();
    m_glReady = false;
    doneCurrent();
}

void TextureView::wheelEvent(QWheelEvent *event)
{
    // A usual wheel notch is 120 units, so one step; finer devices give fractions, such as 30 for
    // a quarter step.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomBy(steps, event->position());
    event->accept();
}

void TextureView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_hasImage) {
        m_dragging = true;
        m_dragFrom = event->localPos();
    }
}

void TextureView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const QRectF r = imageRect();
    const QPointF moved = (event->localPos() - m_dragFrom) * devicePixelRatioF();
    // Each move is measured from the last one, not from the press.
    m_dragFrom = event->localPos();
    if (m_fit) {
        // Takes over the fitted zoom as the user's own, so that the picture does not change size
        // when a drag begins.
        m_zoom = fitZoom();
        m_fit = false;
        m_centre = QPointF(0.5, 0.5);
    }
    // The centre moves against the drag: 100 pixels to the right on a picture 400 wide takes it
    // from 0.5 to 0.25.
    m_centre -= QPointF(moved.x() / r.width(), moved.y() / r.height());
    emit zoomChanged();
    update();
}

void TextureView::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}
