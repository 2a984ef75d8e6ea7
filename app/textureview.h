// Draws one texture through OpenGL: the stored mip levels are uploaded as
// they are (glformats.h), so the graphics driver decodes them; a large
// texture on a thread of its own (textureupload.h), while the view shows
// its background. Shows one
// mip level of one face, as colour, one channel, or colour over a
// checkerboard by its alpha, fitted to the view or at a zoom, and holds its
// copy of the pixel data only until the driver has taken it.
#pragma once

#include "textureimage.h"
#include "textureupload.h"

#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPointF>
#include <QRectF>

#include <memory>

class QOpenGLShaderProgram;

class TextureView : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT

public:
    enum class Channels { Rgb, Red, Green, Blue, Alpha, RgbaOverChecker };

    explicit TextureView(QWidget *parent = nullptr);
    ~TextureView() override;

    // Shows image from its largest level, fitted; its format must have an
    // OpenGL format (glTextureFormat). It is uploaded at the next paint, or
    // from it on a thread of its own and drawn once the driver has it.
    void setImage(TextureImage image);
    void clearImage();
    bool hasImage() const { return m_hasImage; }
    const TextureImage &image() const { return m_image; }

    void setLevel(int level);
    int level() const { return m_level; }
    void setFace(int face); // 0..5 in the order +X, -X, +Y, -Y, +Z, -Z
    int face() const { return m_face; }
    void setChannels(Channels channels);
    Channels channels() const { return m_channels; }

    void fit(); // the whole level in the view, scaled up or down
    void actualSize(); // one texel to one pixel
    // Zooms by 1.25 per step (negative: out), keeping the texel under at
    // (in widget coordinates) where it is.
    void zoomBy(double steps, const QPointF &at);
    bool isFitted() const { return m_fit; }
    // Pixels of the framebuffer per texel of the level shown.
    double zoom() const;
    // Where the level is drawn, in pixels of the framebuffer (the image
    // grabFramebuffer() gives); empty without an image.
    QRectF imageRect() const;

    // The OpenGL texture (0 until uploaded) and its target, for inspection.
    // While a large texture is handed over it is 0 and uploading() is true.
    GLuint textureId() const { return m_texture; }
    GLenum textureTarget() const;
    bool uploading() const { return m_uploadPending || m_uploadTicket != 0; }
    // An upload still runs on the thread (also one no longer wanted).
    bool uploaderBusy() const { return m_uploader && m_uploader->busy(); }
    // Why the last image could not be handed to the driver ("" when it was).
    QString failure() const { return m_failure; }

signals:
    // The image set last has been drawn for the first time.
    void drawn();
    // The driver refused the image; failure() says why.
    void uploadFailed(const QString &why);
    // The OpenGL context was made anew and the texture was lost with the
    // old one: the image must be set again.
    void imageLost();
    void zoomChanged();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void showEvent(QShowEvent *event) override;
    void paintGL() override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool buildPrograms();
    void upload();
    void uploadHere(); // in the view's context, current
    void startBackgroundUpload();
    void uploaded(quint64 ticket, GLuint texture, const QString &failure);
    void abandonUpload();
    void releaseTexture();
    void releaseGl();
    double fitZoom() const;
    QSizeF viewSize() const; // in framebuffer pixels
    void draw();

    TextureImage m_image; // its data is released once uploaded
    bool m_hasImage = false;
    bool m_uploaded = false;
    bool m_drawnOnce = false;
    QString m_failure;
    int m_level = 0;
    int m_face = 0;
    Channels m_channels = Channels::Rgb;
    bool m_fit = true;
    double m_zoom = 1.0;
    QPointF m_centre{0.5, 0.5}; // the point of the level at the view's centre, 0..1 across and down
    QPointF m_dragFrom;
    bool m_dragging = false;

    bool m_glReady = false;
    GLuint m_texture = 0;
    bool m_uploadPending = false; // the image goes to a thread once the frame is shown
    // The thread that hands large textures over (made with the first), and
    // the ticket of the image's upload while the driver takes it.
    std::unique_ptr<TextureUploader> m_uploader;
    quint64 m_uploadTicket = 0;
    std::unique_ptr<QOpenGLShaderProgram> m_flat; // 2D textures
    std::unique_ptr<QOpenGLShaderProgram> m_cube; // cube maps
};
