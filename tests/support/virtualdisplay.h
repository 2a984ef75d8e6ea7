// A virtual X display (Xvfb) with a window manager, started and ended by a
// test program itself, for what only a real display shows: how windows are
// mapped, decorated and drawn on the screen. The display must be up before
// the QApplication is made, so a test program's main() starts it first.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class VirtualDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    // Starts Xvfb on a display number of its own choosing (1280 x 1024,
    // 24 bits). False, with the reason in whyNot, when it cannot start.
    bool start(QString *whyNot);
    bool isUp() const { return !m_name.isEmpty(); }
    // ":N", for DISPLAY.
    QString name() const { return m_name; }

    // The window managers that can be tried here, by program name.
    static QStringList installedWindowManagers();

    // Starts the window manager on the display, ending the one started
    // before, and waits until it has announced itself on the root window
    // (_NET_SUPPORTING_WM_CHECK, read with xprop). False, with the reason,
    // when it does not start or does not announce itself within 30 s.
    bool startWindowManager(const QString &program, QString *whyNot);
    void stopWindowManager();

private:
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
    QString m_name;
};
