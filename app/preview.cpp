// The preview window's place in the main window: opened by a double click,
// Enter or Space on a line of an archive entry or of a loose file, and
// following the list's current row while it is open. One window serves the
// whole run; its geometry is a setting.
#include "mainwindow.h"
#include "previewcontent.h"
#include "previewwindow.h"
#include "ui_mainwindow.h"
#include "workflowhelpers.h"

#include <QKeyEvent>
#include <QListWidget>

#include <functional>

namespace {

constexpr int kBusyRetryMs = 200;

// Enter, Return and Space on the list open the preview of its current row.
class PreviewKeys : public QObject {
public:
    PreviewKeys(QObject *parent, std::function<void()> open) : QObject(parent), m_open(std::move(open)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers != Qt::NoModifier ||
            (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && key->key() != Qt::Key_Space))
            return false;
        m_open();
        return true;
    }

private:
    std::function<void()> m_open;
};

// The loose file that row stands for while the list shows the loose files:
// the row's line must be the record's, as fillFileList writes it, which the
// lines of the Not shown and abbreviated views are not.
int looseFileAtRow(const MainWindow &w, int row)
{
    const QListWidget *list = w.ui->listWidget_Files;
    if (w.listShowsArchive() || row < 0 || size_t(row) >= w.loadedSource().files().size() || row >= list->count())
        return -1;
    return list->item(row)->text() == looseFileLine(size_t(row) + 1, w.loadedSource().files()[size_t(row)]) ? row : -1;
}

} // namespace

void MainWindow::setUpPreview()
{
    QListWidget *list = ui->listWidget_Files;
    connect(list, &QListWidget::itemDoubleClicked, this,
            [this, list](QListWidgetItem *item) { openPreview(list->row(item)); });
    list->installEventFilter(new PreviewKeys(list, [this, list] { openPreview(list->currentRow()); }));
    connect(list, &QListWidget::currentRowChanged, this, [this] {
        if (m_preview && m_preview->isVisible())
            m_preview->requestContent();
    });
}

bool MainWindow::openPreview(int row)
{
    if (m_parts.busy || (entryAtRow(row) < 0 && looseFileAtRow(*this, row) < 0))
        return false;
    if (!m_preview) {
        m_preview = new PreviewWindow(this);
        if (!m_parts.settings.previewGeometry.isEmpty())
            m_preview->restoreGeometry(m_parts.settings.previewGeometry);
        connect(m_preview, &PreviewWindow::closing, this, [this](const QByteArray &geometry) {
            if (geometry == m_parts.settings.previewGeometry)
                return;
            m_parts.settings.previewGeometry = geometry;
            saveSettings();
        });
        connect(m_preview, &PreviewWindow::wantsContent, this,
                [this] { showPreviewOfRow(ui->listWidget_Files->currentRow()); });
    }
    showPreviewOfRow(row);
    m_preview->show();
    m_preview->raise();
    return true;
}

void MainWindow::showPreviewOfRow(int row)
{
    if (!m_preview)
        return;
    // A running command owns the archive file's position: the row is read
    // once it is done.
    if (m_parts.busy) {
        m_preview->requestContent(kBusyRetryMs);
        return;
    }
    const int entry = entryAtRow(row);
    if (entry >= 0) {
        m_preview->showRead(archiveEntryRead(*m_parts.source.archive(), uint32_t(entry), m_preview->rules()));
        return;
    }
    const int loose = looseFileAtRow(*this, row);
    if (loose >= 0) {
        const PathRecord &rec = m_parts.source.files()[size_t(loose)];
        m_preview->showRead(
            looseFileRead(rec.sourceFile(), QString::fromUtf8(rec.archiveName()), m_preview->rules()));
        return;
    }
    m_preview->showNothing(QStringLiteral("This line stands for no entry and no file."));
}
