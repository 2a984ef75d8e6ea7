// Menus, about boxes, the donation button, Exit and the two looks.
#include "about.h"
#include "apptest.h"

#include <QPalette>
#include <QSignalSpy>

#include <functional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#endif
#ifdef Q_OS_WIN
#include <QDir>
#include <windows.h>
#endif

namespace {

// An archive object holding an open file, as the reader leaves it.
Ba2Archive *openArchiveOn(const QString &path)
{
    // The caller owns the returned object. When the file can't be opened the object is deleted
    // here and null comes back, so callers check the pointer before use.
    auto *archive = new Ba2Archive;
    archive->file.setFileName(path);
    if (!archive->file.open(QIODevice::ReadOnly)) {
        delete archive;
        return nullptr;
    }
    return archive;
}

// The archive's file as the test watches it: by its descriptor, or on
// Windows by its path, since QFile::handle() is -1 there for a file opened
// by name.
struct WatchedFile {
    // With -1, fcntl fails, so a record that was never filled counts as closed on Unix.
    int fd = -1;
    QString path;
};

// Asks the operating system and not the QFile, so the answer can still be had after the archive
// object is gone. On Unix the number alone is looked at: a file opened after the release may be
// given the same number and would read as still open, so ask before opening another.
bool stillOpen(const WatchedFile &file)
{
#if defined(Q_OS_UNIX)
    // F_GETFD reads the descriptor's flags and changes nothing; it returns -1 for a number that is
    // not open.
    return fcntl(file.fd, F_GETFD) != -1;
#elif defined(Q_OS_WIN)
    // QFile opens a file without sharing its deletion: while any handle to
    // it is open, an open for deletion fails with a sharing violation.
    const QString native = QDir::toNativeSeparators(file.path);
    // This open asks for deletion access but deletes nothing. It shares reading, writing and
    // deletion itself, so a sharing violation has to come from another handle. OPEN_EXISTING keeps
    // it from creating the file.
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(native.utf16()), DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    // The open succeeded, so no handle is holding deletion back. The probe's own handle is closed
    // at once, or it would stay behind and keep the file in use.
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    // Another error, such as a file that doesn't exist, counts as not open.
    return GetLastError() == ERROR_SHARING_VIOLATION;
#else
    // With no way to look, the answer is no, so the check for an open file in
    // givenAnOpenArchiveAndFiles fails on such a platform.
    Q_UNUSED(file);
    return false;
#endif
}

} // namespace

// Drives the real main window through its menus, keys and buttons, with the dialogs and Exit
// swapped for recorders. Every test function and data row gets its own environment and window from
// init. The given... helpers fill the window's loaded state directly, without loading an archive
// through the user interface, and then call refreshControls so that the widgets follow.
class MenusTest : public QObject {
    Q_OBJECT
    AppTestEnv env;
    // Held by pointer so that a test can close the window and start another. Reset it before
    // assigning a new one: startWindow runs before the assignment drops the old window, so two
    // would otherwise exist at once.
    std::unique_ptr<MainWindow> w;

    // A QVERIFY that fails in here leaves this helper and not the test that called it; the test is
    // marked as failed but runs on.
    void givenAnOpenArchiveAndFiles(WatchedFile *watched)
    {
        const QString path = env.dir->filePath(QStringLiteral("open.ba2"));
        // openArchiveOn opens the file without parsing it, so four bytes are enough.
        QVERIFY(writeWholeFile(path, "BTDX"));
        Ba2Archive *archive = openArchiveOn(path);
        QVERIFY(archive);
        // The descriptor and path are noted before the archive is handed over, because the tests
        // compare against them after the window has released it.
        watched->fd = archive->file.handle();
        watched->path = path;
        // Shows that the probe can answer yes. Without this, a later check that the file is closed
        // would also pass if the probe never worked.
        QVERIFY(stillOpen(*watched));
        // The window's loaded source takes ownership here; the raw pointer is not used again.
        w->loadedSource().adoptArchive(std::unique_ptr<Ba2Archive>(archive));
        w->parts().extractEnabled = true;
        PathRecord record;
        record.path = "mymod/readme.txt";
        // One loose file makes the list non-empty, which Clear List needs to be enabled.
        w->loadedSource().files().append(record);
        w->refreshControls();
    }

    // An open archive and loose files, with every command of the window
    // ready.
    void givenEveryCommandReady(WatchedFile *watched)
    {
        givenAnOpenArchiveAndFiles(watched);
        w->parts().createEnabled = true;
        // The refresh in givenAnOpenArchiveAndFiles ran before createEnabled was set, so the
        // controls need a second one.
        w->refreshControls();
    }

    // The window shown and active, as the keys' tests need it.
    bool shownActive()
    {
        w->show();
        w->activateWindow();
        // False means the window did not become active in time. Callers verify the result, since
        // keys sent to an inactive window may miss their shortcuts.
        return QTest::qWaitForWindowActive(w.get());
    }

    // The file dialogs and Exit each add what they are to reactions instead
    // of showing a dialog or ending the program.
    static void recordReactions(QStringList &reactions)
    {
        // The replacements hold a reference to the caller's list, so that list has to outlive
        // every command the test sets off.
        DialogSeam &seam = dialogSeam();
        seam.getOpenFileName = [&reactions](QWidget *, const QString &, const QString &, const QString &) {
            reactions << "open file dialog";
            // An empty name is what Qt's file dialogs return when the user cancels, so the command
            // has no file to go on with.
            return QString();
        };
        seam.getSaveFileName = [&reactions](QWidget *, const QString &, const QString &, const QString &) {
            reactions << "save file dialog";
            return QString();
        };
        seam.getExistingDirectory = [&reactions](QWidget *, const QString &, const QString &, QFileDialog::Options) {
            reactions << "folder dialog";
            return QString();
        };
        // The status becomes part of the text, so an exit with 0 is recorded as "exit 0" and
        // another status would not match.
        seam.exitProcess = [&reactions](int status) { reactions << QStringLiteral("exit %1").arg(status); };
    }

    // Goes through the menu with a real mouse click. Triggering the action in code would not show
    // that the entry can be reached and reacts in the menu.
    static void clickInMenu(QMenu *menu, QAction *action)
    {
        // popup returns at once, where exec would block until the menu closes and the click below
        // would never be sent.
        menu->popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        // The rectangle is in the menu's own coordinates, as mouseClick expects. It is not valid
        // for an action the menu doesn't hold, so a wrong pair of menu and action fails here.
        const QRect where = menu->actionGeometry(action);
        QVERIFY(where.isValid());
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, where.center());
        // A click on a disabled entry can leave the menu open, and an open popup would catch the
        // input meant for the next step.
        menu->hide();
    }

private slots:
    // Qt Test calls this before each test function and again for each data row. The environment
    // comes first because the window starts inside it.
    void init()
    {
        env.setUp();
        w = startWindow();
    }
    void cleanup()
    {
        // The window goes before its environment is taken down. Tests that have already closed it
        // leave the pointer empty, and resetting that does nothing.
        w.reset();
        env.tearDown();
    }

    // Collects the entries that must stay disabled, clicks each one in its menu and counts the
    // triggered signals.
    void disabledEntriesCannotBeTriggered()
    {
        struct Entry {
            QMenu *menu;
            QAction *action;
        };
        std::vector<Entry> never{{w->ui->menuArchive, w->ui->action_Settings},
                                 {w->ui->menuArchive, w->ui->action_Upgrade_Archive},
                                 {w->ui->menuTheme, w->ui->action_Theme_Fallout}};
        // The entries are read from the menu itself, so one added there later is checked too and
        // has to be disabled as well.
        for (QAction *debug : w->ui->menuBAADF00D->actions())
            never.push_back({w->ui->menuBAADF00D, debug});
        for (const Entry &entry : never) {
            QVERIFY2(!entry.action->isEnabled(), qPrintable(entry.action->objectName()));
            QVERIFY(entry.action->isVisible());
            QSignalSpy spy(entry.action, &QAction::triggered);
            clickInMenu(entry.menu, entry.action);
            QCOMPARE(spy.count(), 0);
        }
        // The click on action_Theme_Fallout has left the theme as it was.
        QCOMPARE(w->settings().theme, 1);
        // The menu can still be opened although all its entries are disabled.
        QVERIFY(w->ui->menuBAADF00D->menuAction()->isVisible());
        QVERIFY(w->ui->menuBAADF00D->menuAction()->isEnabled());

        // The same click on an enabled entry does trigger it.
        clickInMenu(w->ui->menuList_View, w->ui->action_NotShown);
        // This is the counter-check for clickInMenu: if its clicks missed their target, the zero
        // counts above would prove nothing.
        QCOMPARE(w->settings().listView, 0);
    }

    // Each command answers its key, as the user presses it in the window:
    // the platform's standard keys where it has them.
    void shortcuts_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("reaction");
        QTest::newRow("Open Archive") << QKeySequence(QKeySequence::Open) << "open file dialog";
        QTest::newRow("Select Folder") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O) << "folder dialog";
        QTest::newRow("Extract All") << QKeySequence(Qt::CTRL | Qt::Key_E) << "folder dialog";
        QTest::newRow("Create Archive") << QKeySequence(QKeySequence::Save) << "save file dialog";
        // Ctrl+Q where the platform binds no key to Quit.
        const QList<QKeySequence> quit = QKeySequence::keyBindings(QKeySequence::Quit);
        QTest::newRow("Exit") << (quit.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Q) : quit.first()) << "exit 0";
    }
    // Runs in two phases: first with nothing loaded, where the keys of disabled buttons must stay
    // silent, then with everything ready, where the key must give its one reaction.
    void shortcuts()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, reaction);
        QStringList reactions;
        recordReactions(reactions);

        // Nothing loaded: the keys of the disabled buttons do nothing.
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // These two belong to buttons that start disabled. The other rows skip the first phase,
        // because their commands work without a loaded archive or files and would add a reaction
        // too early.
        const QList<QKeySequence> disabled{QKeySequence(Qt::CTRL | Qt::Key_E), QKeySequence(QKeySequence::Save)};
        if (disabled.contains(keys)) {
            QTest::keySequence(w.get(), keys);
            QTest::qWait(200); // a button's shortcut clicks it after a short delay
            QCOMPARE(reactions, QStringList());
        }

        WatchedFile file;
        givenEveryCommandReady(&file);
        QTest::keySequence(w.get(), keys);
        // Polls, since the reaction may come after the key event has returned. The whole list is
        // compared, so a wrong reaction, or a second one recorded by then, fails as well.
        QTRY_COMPARE(reactions, QStringList({reaction}));
    }

    // The command keys work wherever the focus is in the window, also in
    // the path field, which would take Ctrl+E as "end of line".
    void commandKeysWhereverTheFocusIs_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("reaction");
        const QList<QKeySequence> quit = QKeySequence::keyBindings(QKeySequence::Quit);
        const QKeySequence exitKeys = quit.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Q) : quit.first();
        // Three widgets with four commands give twelve rows. The names are object names that the
        // test looks up with findChild, and they also end up in the row names, as in "Exit in
        // comboBox_Ver".
        for (const char *focus : {"lineEdit_SrcFile", "listWidget_Files", "comboBox_Ver"}) {
            QTest::addRow("Extract All in %s", focus) << focus << QKeySequence(Qt::CTRL | Qt::Key_E) << "folder dialog";
            QTest::addRow("Create Archive in %s", focus) << focus << QKeySequence(QKeySequence::Save)
                                                         << "save file dialog";
            QTest::addRow("Open Archive in %s", focus) << focus << QKeySequence(QKeySequence::Open)
                                                       << "open file dialog";
            QTest::addRow("Exit in %s", focus) << focus << exitKeys << "exit 0";
        }
    }
    void commandKeysWhereverTheFocusIs()
    {
        QFETCH(QString, focus);
        QFETCH(QKeySequence, keys);
        QFETCH(QString, reaction);
        QStringList reactions;
        recordReactions(reactions);
        WatchedFile file;
        givenEveryCommandReady(&file);
        QVERIFY(shownActive());
        auto *target = w->findChild<QWidget *>(focus);
        QVERIFY(target);
        target->setFocus();
        // Focus can arrive later than the call, so wait for it; otherwise the keys would test
        // another widget than the row names.
        QTRY_COMPARE(QApplication::focusWidget(), target);
        // Sent as the window system sends it: to the widget with the focus.
        QTest::keySequence(target, keys);
        QTRY_COMPARE(reactions, QStringList({reaction}));
    }

    // Extract All, Create Archive and Clear List have menu entries that do
    // what their buttons do, with the buttons' keys, enabled while the
    // buttons are.
    void buttonCommandsInTheMenus_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("reaction");
        QTest::newRow("Extract All") << "action_Extract_All"
                                     << "menuArchive"
                                     << "Extract All\u2026"
                                     << "pushButton_ExtractAll" << QKeySequence(Qt::CTRL | Qt::Key_E)
                                     << "folder dialog";
        QTest::newRow("Create Archive") << "action_Create_Archive"
                                        << "menuArchive"
                                        << "Create Archive\u2026"
                                        << "pushButton_Archive" << QKeySequence(QKeySequence::Save)
                                        << "save file dialog";
        // No recorder ever adds "list cleared". Clear List opens no dialog, so the test takes this
        // text as a sign to look at the file list instead.
        QTest::newRow("Clear List") << "action_Clear_List"
                                    << "menuEdit"
                                    << "Clear List"
                                    << "pushButton_ClearList" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)
                                    << "list cleared";
    }
    // Checks the entry's place, text and keys first, then that entry and button are disabled
    // together and enabled together, and last that the key and a click in the menu both run the
    // command.
    void buttonCommandsInTheMenus()
    {
        QFETCH(QString, action);
        QFETCH(QString, menu);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QFETCH(QKeySequence, keys);
        QFETCH(QString, reaction);
        QStringList reactions;
        recordReactions(reactions);
        auto *entry = w->findChild<QAction *>(action);
        QVERIFY(entry);
        QVERIFY(w->findChild<QMenu *>(menu)->actions().contains(entry));
        // The ampersand that marks the Alt letter is taken out, so the letter can change without
        // touching the expected text.
        QCOMPARE(entry->text().remove('&'), text);
        QCOMPARE(entry->shortcut(), keys);
        auto *pushButton = w->findChild<QPushButton *>(button);
        QVERIFY(!pushButton->isEnabled());
        QVERIFY(!entry->isEnabled());

        WatchedFile file;
        givenEveryCommandReady(&file);
        QVERIFY(pushButton->isEnabled());
        QVERIFY(entry->isEnabled());
        QVERIFY(shownActive());
        // Clearing empties the list for good, so this row ends after the key and doesn't go on to
        // the menu click.
        if (reaction == "list cleared") {
            QVERIFY(!w->loadedSource().files().empty());
            QTest::keySequence(w.get(), keys);
            QTRY_VERIFY(w->loadedSource().files().empty());
            // With the list empty again the entry goes back to disabled, so its state follows the
            // list in both directions.
            QVERIFY(!entry->isEnabled());
            return;
        }
        QTest::keySequence(w.get(), keys);
        QTRY_COMPARE(reactions, QStringList({reaction}));
        clickInMenu(w->findChild<QMenu *>(menu), entry);
        // The key left one reaction and the click adds a second. Waiting for the first before
        // clicking keeps the two from being mixed up.
        QTRY_COMPARE(reactions, QStringList({reaction, reaction}));
    }

    // Enter and Return on a button with the focus press it, as Space does.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        // The key travels as a plain int, which QFETCH can read without registering a type, and is
        // cast back to Qt::Key for the click.
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("reaction");
        QTest::newRow("Select Archive, Return") << "pushButton_File" << int(Qt::Key_Return) << "open file dialog";
        QTest::newRow("Extract All, Enter") << "pushButton_ExtractAll" << int(Qt::Key_Enter) << "folder dialog";
        QTest::newRow("Select Folder, Return") << "pushButton_SelFolder" << int(Qt::Key_Return) << "folder dialog";
        QTest::newRow("Create Archive, Return") << "pushButton_Archive" << int(Qt::Key_Return) << "save file dialog";
        QTest::newRow("Space") << "pushButton_File" << int(Qt::Key_Space) << "open file dialog";
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(QString, reaction);
        QStringList reactions;
        recordReactions(reactions);
        WatchedFile file;
        givenEveryCommandReady(&file);
        QVERIFY(shownActive());
        auto *target = w->findChild<QPushButton *>(button);
        // A disabled button can't take the focus, so this would otherwise show up below as an
        // unclear timeout.
        QVERIFY(target && target->isEnabled());
        target->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(target));
        // Key_Enter is the key on the number pad, which arrives with the keypad modifier;
        // Key_Return arrives without one. Both are sent as a keyboard would send them.
        QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTRY_COMPARE(reactions, QStringList({reaction}));
    }

    // Tab visits the widgets in the order they are read on the screen: the
    // top row, the list, then each group box's rows, then the donation
    // button.
    void tabOrderFollowsTheScreen()
    {
        WatchedFile file;
        // Tab skips disabled widgets, so every command has to be ready for the full order to
        // appear.
        givenEveryCommandReady(&file);
        QVERIFY(shownActive());
        QStringList stops;
        w->ui->pushButton_ClearList->setFocus(Qt::TabFocusReason);
        // Ends when Tab comes back to a widget already seen. With the 13 stops expected below, the
        // 14th pass finds pushButton_ClearList again and breaks; 40 is just a limit in case the
        // focus never comes round.
        for (int i = 0; i < 40; ++i) {
            QWidget *now = QApplication::focusWidget();
            QVERIFY(now);
            if (stops.contains(now->objectName()))
                break;
            stops << now->objectName();
            // Sent to the widget that has the focus now. One that kept Tab for itself would turn
            // up again on the next pass and leave the list too short.
            QTest::keyClick(now, Qt::Key_Tab);
        }
        QCOMPARE(stops, (QStringList{"pushButton_ClearList", "lineEdit_SrcFile", "listWidget_Files", "pushButton_File",
                                     "pushButton_ExtractAll", "comboBox_Ver", "comboBox_zlibComp", "comboBox_LZ4Comp",
                                     "pushButton_SelFolder", "comboBox_Format", "pushButton_Archive", "checkBox_assist",
                                     "pushButton_KoFi"}));
    }

    // Each menu of the bar and each entry of a menu has its own Alt key;
    // Alt and the letter open the menu.
    void menusHaveAltKeys()
    {
        // A std::function rather than auto, because the lambda calls itself for submenus and needs
        // a name it can capture. A failed check inside leaves that one call only; the failure is
        // still recorded.
        const std::function<void(const QList<QAction *> &, const QString &)> check =
            [&check](const QList<QAction *> &actions, const QString &where) {
                // A new set for each menu: two entries may share a letter if they are in different
                // menus, but not within one.
                QSet<int> keys;
                for (QAction *a : actions) {
                    if (a->isSeparator())
                        continue;
                    // Gives Alt and the letter after the ampersand, or an empty sequence when the
                    // text has none.
                    const QKeySequence mnemonic = QKeySequence::mnemonic(a->text());
                    QVERIFY2(!mnemonic.isEmpty(), qPrintable(where + ": " + a->text()));
                    QVERIFY2(!keys.contains(mnemonic[0]), qPrintable(where + ": " + a->text()));
                    keys.insert(mnemonic[0]);
                    if (a->menu())
                        check(a->menu()->actions(), a->text());
                }
            };
        check(w->ui->menubar->actions(), QStringLiteral("menu bar"));

        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_A, Qt::AltModifier);
        QTRY_VERIFY(w->ui->menuArchive->isVisible());
        // Closed again so that the open popup doesn't hold on to the keyboard and mouse.
        w->ui->menuArchive->close();
    }

    // Every Tab stop of the window shows where the focus is, in both looks:
    // drawn with the focus on a widget, the window differs around it from
    // the window drawn with the focus on the next stop.
    void tabStopsShowTheFocus_data()
    {
        QTest::addColumn<int>("theme");
        QTest::newRow("Starfield") << 1;
        QTest::newRow("Windows default") << 0;
    }
    void tabStopsShowTheFocus()
    {
        QFETCH(int, theme);
        w.reset();
        // The window reads its look at the start, so the settings are written while no window
        // exists and the next one is started from them.
        env.writeIni(QByteArray("[General]\nVersion=2\nListView=1\nTheme=") + QByteArray::number(theme) + "\n");
        w = startWindow();
        WatchedFile file;
        givenEveryCommandReady(&file);
        QVERIFY(shownActive());

        // The stops, in the order Tab visits them.
        QList<QWidget *> stops;
        w->ui->pushButton_ClearList->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 40; ++i) {
            QWidget *now = QApplication::focusWidget();
            QVERIFY(now);
            if (stops.contains(now))
                break;
            stops << now;
            QTest::keyClick(now, Qt::Key_Tab);
        }
        // Guards the loop below, which would pass with little or nothing compared if Tab had got
        // stuck early.
        QVERIFY(stops.size() >= 10);

        for (int i = 0; i < stops.size(); ++i) {
            QWidget *stop = stops[i];
            stop->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            const QImage focused = w->grab().toImage();
            // The focus moves on to the next stop and isn't just cleared, so the window stays in
            // its normal state. The remainder wraps round: with 13 stops, the last one, index 12,
            // is compared with index 0.
            stops[(i + 1) % stops.size()]->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            const QImage elsewhere = w->grab().toImage();
            // Three pixels are added on each side for a focus frame drawn outside the widget, then
            // the area is cut to the picture so that no empty margin is compared.
            const QRect around =
                QRect(stop->mapTo(w.get(), QPoint(0, 0)), stop->size()).adjusted(-3, -3, 3, 3).intersected(focused.rect());
            QVERIFY2(focused.copy(around) != elsewhere.copy(around), qPrintable(stop->objectName()));
        }
    }

    void settingsEntryOnlyLogs()
    {
        // Has to come before the call. It also makes the test fail if the message never arrives,
        // so this line is the check itself.
        QTest::ignoreMessage(QtDebugMsg, "> Settings");
        // The slot is called directly because its action is disabled, and triggering a disabled
        // action does nothing.
        w->on_action_Settings_triggered();
    }

    void listViewEntries_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("value");
        QTest::newRow("Max 1000 Items") << "action_1000_Items" << 2;
        QTest::newRow("Not shown") << "action_NotShown" << 0;
        QTest::newRow("Full") << "action_Full" << 1;
    }
    void listViewEntries()
    {
        QFETCH(QString, action);
        QFETCH(int, value);
        // A marker item that matches nothing loaded: a refill of the list would remove or change
        // it.
        w->ui->listWidget_Files->addItem(QStringLiteral("1: mymod/readme.txt"));
        // With the file gone, a value found in it later must have been written by the trigger.
        // Removing it also shows that the start had created it.
        QVERIFY(QFile::remove(env.iniPath()));

        auto *entry = w->findChild<QAction *>(action);
        QVERIFY(entry);
        entry->trigger();
        QCOMPARE(w->settings().listView, value);
        QVERIFY(entry->isChecked());
        int checked = 0;
        for (QAction *a : w->ui->menuList_View->actions())
            checked += a->isChecked() ? 1 : 0;
        // Counts over the whole menu, so an entry that stayed checked beside the chosen one is
        // noticed.
        QCOMPARE(checked, 1);
        QSettings file(env.iniPath(), QSettings::IniFormat); // saved even when unchanged
        QCOMPARE(file.value("ListView").toInt(), value);
        QCOMPARE(w->ui->listWidget_Files->count(), 1); // not refilled
    }

    void starfieldLook_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("sheet");
        // The sheets are compared letter for letter, so even a change that looks the same on the
        // screen fails its row. The spaced text and the one for pushButton_ExtractAll differ by
        // just the blank before ":disabled".
        const char *control = "background-color: #253747; color:white";
        const char *flat = "background-color: #253747; color:white; border: 1px";
        const char *group = "background-color: #4a668c; color:white";
        const char *spaced =
            ":enabled { color: white; background-color: #253747} :disabled { color: gray; background-color: #253747}";
        QTest::newRow("menubar") << "menubar"
                                 << ":enabled { color: white; background-color: #253747}:disabled { color: gray; "
                                    "background-color: #253747}:item:selected { color: white; background-color: "
                                    "#4a668c}";
        QTest::newRow("statusbar") << "statusbar" << control;
        QTest::newRow("lineEdit_SrcFile") << "lineEdit_SrcFile" << flat;
        QTest::newRow("listWidget_Files") << "listWidget_Files" << flat;
        QTest::newRow("groupBox_Extract") << "groupBox_Extract" << group;
        QTest::newRow("groupBox_Archive") << "groupBox_Archive" << group;
        QTest::newRow("pushButton_ClearList") << "pushButton_ClearList" << spaced;
        QTest::newRow("pushButton_ExtractAll")
            << "pushButton_ExtractAll"
            << ":enabled { color: white; background-color: #253747}:disabled { color: gray; background-color: #253747}";
        QTest::newRow("pushButton_File") << "pushButton_File" << control;
        QTest::newRow("pushButton_Archive") << "pushButton_Archive" << spaced;
        QTest::newRow("pushButton_SelFolder") << "pushButton_SelFolder" << control;
        QTest::newRow("comboBox_Ver") << "comboBox_Ver"
                                      << ":enabled { color: white; background-color: #253747; border: "
                                         "1px}:disabled { color: gray; background-color: #253747; border: 1px}";
        QTest::newRow("comboBox_Format") << "comboBox_Format" << flat;
        QTest::newRow("comboBox_zlibComp") << "comboBox_zlibComp" << flat;
        QTest::newRow("comboBox_LZ4Comp") << "comboBox_LZ4Comp" << flat;
        QTest::newRow("line_1") << "line_1"
                                << "color: #d5aa60;";
        QTest::newRow("line_2") << "line_2"
                                << "color: #e16136;";
        QTest::newRow("line_3") << "line_3"
                                << "color: #c72238;";
        QTest::newRow("line_4") << "line_4"
                                << "color: #2f4c79;";
        QTest::newRow("labels keep none") << "label_Ba2Info1"
                                          << "";
        QTest::newRow("check box keeps none") << "checkBox_assist"
                                              << "";
        QTest::newRow("donation button keeps none") << "pushButton_KoFi"
                                                    << "";
    }
    void starfieldLook()
    {
        QFETCH(QString, widget);
        QFETCH(QString, sheet);
        QCOMPARE(w->settings().theme, 1); // a first start
        auto *target = w->findChild<QWidget *>(widget);
        QVERIFY(target);
        QCOMPARE(target->styleSheet(), sheet);
        QVERIFY(w->isVisible()); // shown during init
        QVERIFY(w->autoFillBackground());
        // The same colour as #4a668c in the group boxes' sheets. All three groups are checked
        // because a colour set for the active one alone would change when the window loses the
        // focus.
        QCOMPARE(w->palette().color(QPalette::Active, QPalette::Window), QColor(0x4a, 0x66, 0x8c));
        QCOMPARE(w->palette().color(QPalette::Inactive, QPalette::Window), QColor(0x4a, 0x66, 0x8c));
        QCOMPARE(w->palette().color(QPalette::Disabled, QPalette::Window), QColor(0x4a, 0x66, 0x8c));
        // isHidden tells whether the line itself was hidden, whatever the state of its parents.
        // That lets the next test ask the same of a window that isn't shown.
        for (QFrame *line : {w->ui->line_1, w->ui->line_2, w->ui->line_3, w->ui->line_4})
            QVERIFY(!line->isHidden());
    }

    // Goes from one look to the other and back. Each choice is saved at once and leaves the
    // running window alone; the look follows after a restart.
    void themeChoiceTakesEffectAtNextStart()
    {
        const QColor blue(0x4a, 0x66, 0x8c);
        w->ui->action_Theme_Windows_default->trigger();
        QCOMPARE(w->settings().theme, 0);
        QVERIFY(w->ui->action_Theme_Windows_default->isChecked());
        QVERIFY(!w->ui->action_Theme_Starfield->isChecked());
        QCOMPARE(QSettings(env.iniPath(), QSettings::IniFormat).value("Theme").toInt(), 0);
        // The running window keeps its look.
        QVERIFY(!w->ui->line_1->isHidden());
        QCOMPARE(w->palette().color(QPalette::Window), blue);
        QVERIFY(!w->ui->menubar->styleSheet().isEmpty());

        w.reset();
        w = startWindow();
        QCOMPARE(w->settings().theme, 0);
        for (QFrame *line : {w->ui->line_1, w->ui->line_2, w->ui->line_3, w->ui->line_4})
            QVERIFY(line->isHidden());
        QVERIFY(!w->isVisible()); // shown only by main
        // The default colour depends on the platform, so the test can only say that it is no
        // longer the blue.
        QVERIFY(w->palette().color(QPalette::Window) != blue);
        QVERIFY(w->ui->menubar->styleSheet().isEmpty());
        QVERIFY(w->ui->groupBox_Archive->styleSheet().isEmpty());

        w->ui->action_Theme_Starfield->trigger();
        QCOMPARE(QSettings(env.iniPath(), QSettings::IniFormat).value("Theme").toInt(), 1);
        // The new window started with the plain look and keeps it, though the choice is already
        // saved.
        QVERIFY(w->ui->line_1->isHidden());
        w.reset();
        w = startWindow();
        QVERIFY(!w->ui->line_1->isHidden());
    }

    void donationButtonFeedsTheStripesAndOpensThePage()
    {
        // The button lies above the stripes in stacking order.
        const QObjectList children = w->ui->centralwidget->children();
        // Qt draws child widgets in the order of this list, so the later index is the one on top
        // and gets the mouse first.
        QVERIFY(children.indexOf(w->ui->pushButton_KoFi) > children.indexOf(w->ui->line_1));
        w->ui->pushButton_KoFi->click();
        QCOMPARE(env.urls.size(), size_t(1));
        // The address is parsed in the tolerant mode, so that both sides of the comparison go
        // through the same reading.
        QCOMPARE(env.urls[0], QUrl(QString::fromLatin1(about::kDonationUrl), QUrl::TolerantMode));
        QVERIFY(env.urls[0].isValid());
    }

    void aboutBoxes()
    {
        w->ui->action_About_Korvo->trigger();
        QCOMPARE(env.aboutBoxes.size(), size_t(1));
        const auto &box = env.aboutBoxes[0];
        QCOMPARE(box.parent, static_cast<QWidget *>(w.get()));
        QCOMPARE(box.title, QStringLiteral("About this software."));
        // The parts in their order.
        const QStringList parts{"<b>Korvo version 1.0.0</b><br>",
                                QStringLiteral("<br>- %1 -<br>").arg(QLatin1String(about::kSubtitle)),
                                QLatin1String(about::kModSiteName),
                                QStringLiteral("<a href=\"%1\">%1</a>").arg(QLatin1String(about::kProgramPageUrl)),
                                QLatin1String(about::kMakerCredit),
                                QStringLiteral("<a href=\"%1\">%1</a>").arg(QLatin1String(about::kDonationUrl)),
                                "<br><br>This tool uses LZ4 Library.<br>",
                                QStringLiteral(" LZ4: <a href=\"%1\">%1</a>").arg(QLatin1String(about::kLz4HomeUrl))};
        int at = 0;
        // Each search starts where the last part ended, so the parts must come in this order and
        // can't overlap. The first has 30 characters, so from position 0 it moves the start to 30.
        // A missing part gives -1, which is below the start and fails.
        for (const QString &part : parts) {
            const int found = box.text.indexOf(part, at);
            QVERIFY2(found >= at, qPrintable(part));
            at = found + part.size();
        }
        // With the two ends fixed, nothing can stand before the first part or after the last;
        // between parts other text is allowed.
        QVERIFY(box.text.startsWith(parts.first()));
        QVERIFY(box.text.endsWith(parts.last()));

        w->ui->action_About_Qt->trigger();
        QCOMPARE(env.aboutQtBoxes.size(), size_t(1));
        QCOMPARE(env.aboutQtBoxes[0].parent, static_cast<QWidget *>(w.get()));
        QCOMPARE(env.aboutQtBoxes[0].title, QStringLiteral("About Qt."));
    }

    void exitReleasesTheArchiveThenExitsWithZero()
    {
        WatchedFile file;
        givenAnOpenArchiveAndFiles(&file);
        bool releasedFirst = false;
        // Replaces the exit with a function that returns, and looks at the state at that very
        // moment. Looking after the trigger would not tell whether the release came before or
        // after the exit.
        dialogSeam().exitProcess = [&](int status) {
            env.exitStatuses.push_back(status);
            releasedFirst = !w->loadedSource().archive() && w->loadedSource().files().empty() && !stillOpen(file);
        };
        w->ui->action_Exit->trigger();
        // One entry with 0: the exit was asked for once.
        QCOMPARE(env.exitStatuses, std::vector<int>{0});
        QVERIFY(releasedFirst);
        w.reset(); // the destructor finds nothing left to release
    }

    void closingTheWindowClosesTheArchive()
    {
        WatchedFile file;
        givenAnOpenArchiveAndFiles(&file);
        w.reset();
        QVERIFY(!stillOpen(file));
        // Closing the window releases the file through its destructor alone and doesn't ask for
        // the program to end.
        QVERIFY(env.exitStatuses.empty());
    }
};

QTEST_MAIN(MenusTest)
#include "test_menus.moc"
