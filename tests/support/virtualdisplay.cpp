/*
 * Runs an Xvfb server and, on request, one window manager as child processes of the test program.
 * start() must succeed first, because it learns the display name that startWindowManager() hands
 * to the window manager and to xprop. Both starts wait in bounded loops that also notice a process
 * that has ended, and give the reason through whyNot. The object owns both processes and ends them
 * in its destructor.
 */
#include "virtualdisplay.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

constexpr int kStartMs = 15000;
constexpr int kWindowManagerMs = 30000;

// Asks the process to quit and kills it if it is still running five seconds later. The pointer is
// null afterwards, so a second call does nothing.
void end(std::unique_ptr<QProcess> &process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    process.reset();
}

// The window managers keep their settings and caches in a folder of their
// own, not in the user's home.
QTemporaryDir &windowManagerHome()
{
    // Made on first use and kept until the program exits, so window managers started one after
    // another share it.
    static QTemporaryDir home;
    return home;
}

} // namespace

VirtualDisplay::~VirtualDisplay()
{
    // The window manager is a client of the server, so it goes first; otherwise it would lose its
    // display while running.
    stopWindowManager();
    end(m_server);
}

bool VirtualDisplay::start(QString *whyNot)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        *whyNot = QStringLiteral("Xvfb is not installed (Debian package xvfb)");
        return false;
    }
    m_server = std::make_unique<QProcess>();
    // Standard output must carry nothing but the display number; error text stays apart for the
    // failure message.
    m_server->setProcessChannelMode(QProcess::SeparateChannels);
    // -displayfd: the server picks a free display and writes its number on
    // standard output once it accepts connections.
    m_server->start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                           QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp")});
    if (!m_server->waitForStarted(kStartMs)) {
        *whyNot = QStringLiteral("Xvfb did not start: ") + m_server->errorString();
        end(m_server);
        return false;
    }
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // The number may arrive in pieces, so output is gathered up to the newline. Waiting 200 ms at
    // a time lets the loop notice the time limit or a server that has ended.
    while (!out.contains('\n') && clock.elapsed() < kStartMs && m_server->state() == QProcess::Running) {
        m_server->waitForReadyRead(200);
        out += m_server->readAllStandardOutput();
    }
    bool ok = false;
    // Output "97\n" gives 97 and the name ":97". Empty output does not convert, so a timeout and
    // an early exit both end in the failure branch.
    const int number = out.trimmed().toInt(&ok);
    if (!ok) {
        *whyNot = QStringLiteral("Xvfb did not open a display: ") +
                  QString::fromLocal8Bit(m_server->readAllStandardError()).trimmed();
        // The error output is read before this, as end() destroys the process object.
        end(m_server);
        return false;
    }
    // Set only on success, which is what isUp() relies on.
    m_name = QStringLiteral(":%1").arg(number);
    return true;
}

QStringList VirtualDisplay::installedWindowManagers()
{
    QStringList found;
    for (const char *program : {"openbox", "icewm"}) {
        if (!QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
            found << QLatin1String(program);
    }
    return found;
}

bool VirtualDisplay::startWindowManager(const QString &program, QString *whyNot)
{
    stopWindowManager();
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        *whyNot = program + QStringLiteral(" is not installed");
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the child's environment changes; the test program's own DISPLAY is left alone.
    env.insert(QStringLiteral("DISPLAY"), m_name);
    if (windowManagerHome().isValid()) {
        const QString home = windowManagerHome().path();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    }
    m_windowManager = std::make_unique<QProcess>();
    m_windowManager->setProcessEnvironment(env);
    m_windowManager->setStandardOutputFile(QProcess::nullDevice());
    m_windowManager->setStandardErrorFile(QProcess::nullDevice());
    // Openbox is told not to connect to a session manager.
    const QStringList args = program == QLatin1String("openbox") ? QStringList{QStringLiteral("--sm-disable")}
                                                                  : QStringList();
    m_windowManager->start(path, args);
    if (!m_windowManager->waitForStarted(kStartMs)) {
        *whyNot = program + QStringLiteral(" did not start: ") + m_windowManager->errorString();
        m_windowManager.reset();
        return false;
    }
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    // From here on a failure leaves the process in m_windowManager; the next start,
    // stopWindowManager() or the destructor ends it.
    if (xprop.isEmpty()) {
        *whyNot = QStringLiteral("xprop is not installed (Debian package x11-utils)");
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kWindowManagerMs) {
        // Checked before each question, so a window manager that has exited is reported without
        // waiting out the 30 seconds.
        if (m_windowManager->state() != QProcess::Running) {
            *whyNot = program + QStringLiteral(" ended at once");
            return false;
        }
        QProcess ask;
        ask.start(xprop, {QStringLiteral("-display"), m_name, QStringLiteral("-root"),
                          QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        // The printed text decides, not the exit code: xprop prints "window id" only when the
        // property holds a window.
        if (ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("window id"))
            return true;
        // Serves as a 100 ms pause between questions, cut short if the window manager exits.
        m_windowManager->waitForFinished(100);
    }
    *whyNot = program + QStringLiteral(" did not take the display within 30 s");
    return false;
}

void VirtualDisplay::stopWindowManager()
{
    end(m_windowManager);
}
