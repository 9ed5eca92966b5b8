/*
 * Drives a CommandPanel through its buttons, menu and settings, then checks the rows it holds, the
 * bytes that reach a serial device and the ini content it writes. Before every test run, data rows
 * included, init() builds a new panel on the shared port, and cleanup() destroys it. Tests reach
 * the rows through the panel's menu, because a command's action has its row as parent. A clicked
 * Delete takes effect only when the deferred-delete event is delivered, so tests that need the row
 * gone send that event themselves.
 */
#include "commandpanel.h"
#include "commandwidget.h"
#include "ptypair.h"
#include "settingnames.h"
#include "storednumberrows.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSerialPort>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

class tst_CommandPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void bytesReachTheDevice_data();
    void bytesReachTheDevice();
    void closedPort();
    void failedWrite();
    void namesAndCounter();
    void menu();
    void focusRequestIsRelayed();
    void settingsRoundTrip();
    void settingsWithoutCommands_data();
    void settingsWithoutCommands();
    void emptyListRoundTrip();
    void notNumberLengthKeepsCommands_data();
    void notNumberLengthKeepsCommands();
    void elementsWithoutKeysAddNoRow();
    void storedBytesSurviveReload_data();
    void storedBytesSurviveReload();
    void deletedRowLeavesTheList();
    void destroyWithRows();

private:
    QList<CommandWidget *> rows() const;
    void clickNew();
    void clickSend(CommandWidget *row);
    void clickDelete(CommandWidget *row);
    void clickRowButton(CommandWidget *row, const char *name);
    QString iniPath() const { return m_dir.filePath(QStringLiteral("settings.ini")); }

    // One directory serves all the tests, so a settings file written by one would still be there
    // for the next if init() did not remove it.
    QTemporaryDir m_dir;
    // Declared before m_panel, so it is destroyed after the panel that was given its address.
    QSerialPort m_port;
    std::unique_ptr<CommandPanel> m_panel;
};

void tst_CommandPanel::init()
{
    QFile::remove(iniPath());
    m_panel = std::make_unique<CommandPanel>(&m_port);
    // The rows must belong to a shown window for their buttons to be laid out and for the command
    // field to take the focus.
    m_panel->show();
}

void tst_CommandPanel::cleanup()
{
    // The panel goes first, so that the wait below also covers its command fields. Closing the
    // port lets the next test start from a closed one.
    m_panel.reset();
    m_port.close();
    // The command field's clear button fades with an animation that is freed on the animation
    // timer's next tick after the field is gone; without it the leak check reports Qt's object.
    QTest::qWait(50);
}

// The live rows, in list order.
QList<CommandWidget *> tst_CommandPanel::rows() const
{
    QList<CommandWidget *> result;
    // The first two entries are the New Command action and the separator, which menu() checks;
    // commands start at index 2.
    for (QAction *action : m_panel->menu()->actions().mid(2)) {
        auto *row = qobject_cast<CommandWidget *>(action->parent());
        if (row)
            result << row;
    }
    return result;
}

void tst_CommandPanel::clickNew()
{
    QTest::mouseClick(m_panel->findChild<QPushButton *>("pbNew"), Qt::LeftButton);
}

// Clicks a button of a row as the user would, once the new rows have been laid out.
void tst_CommandPanel::clickRowButton(CommandWidget *row, const char *name)
{
    // Laying out one widget can post another layout request for a widget around it, so the
    // delivery is repeated. Only this event type is sent, which leaves a pending row deletion
    // pending.
    for (int i = 0; i < 3; i++)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto *button = row->findChild<QAbstractButton *>(name);
    // A failure here returns from this helper only; the calling test is marked as failed but runs
    // on.
    QVERIFY(button && !button->rect().isEmpty());
    QTest::mouseClick(button, Qt::LeftButton);
}

void tst_CommandPanel::clickSend(CommandWidget *row)
{
    clickRowButton(row, "pbSend");
}

void tst_CommandPanel::clickDelete(CommandWidget *row)
{
    clickRowButton(row, "pbDelete");
}

void tst_CommandPanel::bytesReachTheDevice_data()
{
    QTest::addColumn<bool>("ascii");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // The doubled backslashes are C++ escapes: the field holds the six characters AT\r\n and the
    // device gets four bytes, 41 54 0D 0A.
    QTest::newRow("ascii with escapes") << true << "AT\\r\\n" << QByteArray("AT\r\n");
    // The field holds two backslashes and an n. The first backslash escapes the second, so two
    // bytes go out, a backslash and an n, and no line feed.
    QTest::newRow("ascii escaped backslash") << true << "\\\\n" << QByteArray("\\n");
    // A zero byte, line ending bytes and bytes above 7F would show any text handling on the way to
    // the port.
    QTest::newRow("hex") << false << "00 FF 0D 0A 80" << QByteArray::fromHex("00ff0d0a80");
}

// What leaves the port is exactly the command's bytes, with nothing added.
void tst_CommandPanel::bytesReachTheDevice()
{
    QFETCH(bool, ascii);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    PtyPair pty;
    OPEN_PTY_PORT(pty, m_port);

    clickNew();
    // value() gives null for an empty list where at() would assert, so a missing row is reported
    // by the check below.
    CommandWidget *row = rows().value(0);
    QVERIFY(row);
    // The mode comes before the text, because switching the mode converts text that is already in
    // the field.
    row->setASCIIMode(ascii);
    row->setCommandText(text);
    clickSend(row);

    QCOMPARE(pty.read(bytes.size()), bytes);
    QTest::qWait(50); // no byte may follow: a fixed wait
    QCOMPARE(pty.readAvailable(), QByteArray());
}

void tst_CommandPanel::closedPort()
{
    clickNew();
    rows().at(0)->setCommandText(QStringLiteral("x"));
    // Has to be registered before the click. It also acts as a check: the test fails if the
    // message never arrives.
    QTest::ignoreMessage(QtCriticalMsg, "Port is not open!");
    clickSend(rows().at(0));
    QCOMPARE(m_port.bytesToWrite(), 0);
}

void tst_CommandPanel::failedWrite()
{
    PtyPair pty;
    // The port is open, so the panel gets past its open check, but a read-only device refuses the
    // write.
    OPEN_PTY_PORT_MODE(pty, m_port, QIODevice::ReadOnly);

    clickNew();
    rows().at(0)->setCommandText(QStringLiteral("x"));
    // The first message comes from Qt's own write call, the second from the panel when it sees
    // that the write failed.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ReadOnly device")));
    QTest::ignoreMessage(QtCriticalMsg, "Send command failed!");
    clickSend(rows().at(0));
}

QStringList names(const QList<CommandWidget *> &rows)
{
    QStringList result;
    for (const CommandWidget *row : rows)
        result << row->name();
    return result;
}

void tst_CommandPanel::namesAndCounter()
{
    QCOMPARE(m_panel->numOfCommands(), 0u);
    clickNew();
    // The menu action and the button draw from the same counter, so this row becomes Command 2.
    m_panel->newCommandAction()->trigger();
    clickNew();
    QCOMPARE(names(rows()), QStringList({ "Command 1", "Command 2", "Command 3" }));
    QCOMPARE(m_panel->numOfCommands(), 3u);
    // The new row's field has the focus, ready for typing.
    QTRY_VERIFY(rows().at(2)->findChild<QLineEdit *>("leCommand")->hasFocus());

    // Deleting is deferred; numbers are never given again.
    clickDelete(rows().at(0));
    QCOMPARE(m_panel->numOfCommands(), 3u);
    // Naming the event type delivers deferred deletions at once, without returning to an event
    // loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(m_panel->numOfCommands(), 2u);
    clickNew();
    QCOMPARE(names(rows()), QStringList({ "Command 2", "Command 3", "Command 4" }));

    // Loading replaces all rows and keeps counting; an empty stored name gets the next number.
    {
        // The inner scope destroys the writer, which flushes the file before the reader below
        // opens it.
        QSettings ini(iniPath(), QSettings::IniFormat);
        ini.beginGroup(SettingGroup_Commands);
        ini.beginWriteArray(SG_Commands_Command);
        ini.setArrayIndex(0);
        ini.setValue(SG_Commands_Name, QStringLiteral("reset"));
        ini.setArrayIndex(1);
        ini.setValue(SG_Commands_Name, QString());
        // No size was given at the start, so ending the array stores the one implied by the
        // highest index used, here 2.
        ini.endArray();
        ini.endGroup();
    }
    QSettings ini(iniPath(), QSettings::IniFormat);
    m_panel->loadSettings(&ini);
    QCOMPARE(m_panel->numOfCommands(), 2u);
    // The counter stood at 4. The row named reset uses up number 5 although it doesn't show it, so
    // the unnamed one becomes Command 6.
    QCOMPARE(names(rows()), QStringList({ "reset", "Command 6" }));
    // No deferred deletion is delivered before this check, so the replaced rows must be gone by
    // the time loadSettings() returns.
    QCOMPARE(m_panel->findChildren<CommandWidget *>().size(), 2);
    clickNew();
    QCOMPARE(rows().last()->name(), QStringLiteral("Command 7"));
}

void tst_CommandPanel::menu()
{
    QMenu *menu = m_panel->menu();
    QCOMPARE(menu->title(), QStringLiteral("&Commands"));
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions().at(0), m_panel->newCommandAction());
    QCOMPARE(m_panel->newCommandAction()->text(), QStringLiteral("&New Command"));
    QVERIFY(menu->actions().at(1)->isSeparator());

    clickNew();
    clickNew();
    clickNew();
    auto titles = [menu]() {
        QStringList result;
        for (QAction *action : menu->actions().mid(2))
            result << action->text();
        return result;
    };
    QCOMPARE(titles(), QStringList({ "Command 1", "Command 2", "Command 3" }));

    // Renaming a row must change the text of its existing menu entry and keep its position.
    rows().at(1)->setName(QStringLiteral("ping"));
    QCOMPARE(titles(), QStringList({ "Command 1", "ping", "Command 3" }));

    clickDelete(rows().at(0));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(titles(), QStringList({ "ping", "Command 3" }));

    // The menu entry sends the command like the row's button.
    PtyPair pty;
    OPEN_PTY_PORT(pty, m_port);
    rows().at(0)->setCommandText(QStringLiteral("ping\\n"));
    // Index 2 is the first command, which is the row named ping now that Command 1 is deleted.
    menu->actions().at(2)->trigger();
    QCOMPARE(pty.read(5), QByteArray("ping\n"));
}

void tst_CommandPanel::focusRequestIsRelayed()
{
    clickNew();
    // The spy is attached after the row is made, so it counts only the request caused by sending
    // an empty command.
    QSignalSpy spy(m_panel.get(), &CommandPanel::focusRequested);
    QTest::ignoreMessage(QtWarningMsg, "Enter a command to send!");
    clickSend(rows().at(0));
    QCOMPARE(spy.count(), 1);
}

void tst_CommandPanel::settingsRoundTrip()
{
    clickNew();
    clickNew();
    rows().at(0)->setName(QStringLiteral("line"));
    rows().at(0)->setCommandText(QStringLiteral("A\\n"));
    rows().at(1)->setASCIIMode(false);
    rows().at(1)->setCommandText(QStringLiteral("0D 0A"));
    {
        QSettings ini(iniPath(), QSettings::IniFormat);
        m_panel->saveSettings(&ini);
    }

    QSettings ini(iniPath(), QSettings::IniFormat);
    ini.beginGroup(SettingGroup_Commands);
    QCOMPARE(ini.beginReadArray(SG_Commands_Command), 2);
    // The data is stored as typed, not as the bytes it stands for: the first entry keeps its three
    // characters A, backslash and n.
    const QStringList expected[] = { { "line", "ascii", "A\\n" }, { "Command 2", "hex", "0D 0A" } };
    for (int i = 0; i < 2; i++) {
        ini.setArrayIndex(i);
        QCOMPARE(ini.value(SG_Commands_Name).toString(), expected[i][0]);
        QCOMPARE(ini.value(SG_Commands_Type).toString(), expected[i][1]);
        QCOMPARE(ini.value(SG_Commands_Data).toString(), expected[i][2]);
    }
    // Leaving the array and the group resets the key prefix. loadSettings() gets this same object
    // and would otherwise look for its group below the current one.
    ini.endArray();
    ini.endGroup();

    QSerialPort otherPort;
    CommandPanel loaded(&otherPort);
    loaded.loadSettings(&ini);
    QCOMPARE(loaded.numOfCommands(), 2u);
    // This panel is never shown or clicked, so its rows are read directly as children, in the
    // order they were created.
    const QList<CommandWidget *> loadedRows = loaded.findChildren<CommandWidget *>();
    QCOMPARE(loadedRows.size(), 2);
    QCOMPARE(loadedRows[0]->name(), QStringLiteral("line"));
    QVERIFY(loadedRows[0]->isASCIIMode());
    QCOMPARE(loadedRows[0]->commandText(), QStringLiteral("A\\n"));
    QCOMPARE(loadedRows[1]->name(), QStringLiteral("Command 2"));
    QVERIFY(!loadedRows[1]->isASCIIMode());
    QCOMPARE(loadedRows[1]->commandText(), QStringLiteral("0D 0A"));

    // Saving again writes the same file.
    QTemporaryDir again;
    QSettings copy(again.filePath(QStringLiteral("copy.ini")), QSettings::IniFormat);
    loaded.saveSettings(&copy);
    // The copy object is still alive, so its content must be written out before the file is read.
    copy.sync();
    QFile a(iniPath()), b(copy.fileName());
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), a.readAll());
}

void tst_CommandPanel::settingsWithoutCommands_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("other groups only") << QByteArray("[Plot]\nnumOfSamples=321\n");
    QTest::newRow("another program's file") << QByteArray("[General]\nfoo=bar\n");
    QTest::newRow("empty file") << QByteArray();
    // The group alone is not enough to count as a command list; without a stored size the rows
    // stay.
    QTest::newRow("group without the list") << QByteArray("[Commands]\nfoo=bar\n");
}

// A source that holds no command list leaves the commands as they are.
void tst_CommandPanel::settingsWithoutCommands()
{
    QFETCH(QByteArray, content);

    clickNew();
    clickNew();
    rows().at(1)->setCommandText(QStringLiteral("AT"));
    {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QSettings ini(iniPath(), QSettings::IniFormat);
    m_panel->loadSettings(&ini);
    QCOMPARE(m_panel->numOfCommands(), 2u);
    const QList<CommandWidget *> kept = rows();
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept[0]->name(), QStringLiteral("Command 1"));
    QCOMPARE(kept[1]->name(), QStringLiteral("Command 2"));
    QCOMPARE(kept[1]->commandText(), QStringLiteral("AT"));
    // Two fixed entries plus the two kept commands.
    QCOMPARE(m_panel->menu()->actions().size(), 4);
}

// An empty list is saved as an empty array, and loads back empty.
void tst_CommandPanel::emptyListRoundTrip()
{
    {
        QSettings ini(iniPath(), QSettings::IniFormat);
        CommandPanel(&m_port).saveSettings(&ini);
    }
    QSettings ini(iniPath(), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("Commands/command/size")).toInt(), 0);
    // With a row present, the load has something to clear. A stored size of 0 removes it, whereas
    // a missing list would leave it, as settingsWithoutCommands() checks.
    clickNew();
    m_panel->loadSettings(&ini);
    QCOMPARE(m_panel->numOfCommands(), 0u);
    QVERIFY(m_panel->findChildren<CommandWidget *>().isEmpty());
    QCOMPARE(m_panel->menu()->actions().size(), 2);
}

void tst_CommandPanel::notNumberLengthKeepsCommands_data()
{
    // The shared helper fills the table; the test fetches its values from the column named stored.
    addNotNumberRows();
}

// A command list whose length is no number tells nothing: the commands stay.
void tst_CommandPanel::notNumberLengthKeepsCommands()
{
    QFETCH(QVariant, stored);

    clickNew();
    {
        QSettings ini(iniPath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Commands/command/size"), stored);
        // A load that went on despite the bad length could bring in this name in place of Command
        // 1.
        ini.setValue(QStringLiteral("Commands/command/1/name"), QStringLiteral("Stored"));
    }
    QSettings ini(iniPath(), QSettings::IniFormat);
    m_panel->loadSettings(&ini);
    const QList<CommandWidget *> kept = rows();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0]->name(), QStringLiteral("Command 1"));
}

void tst_CommandPanel::elementsWithoutKeysAddNoRow()
{
    {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // In an ini file a backslash separates nested keys, and array elements count from 1.
        // Elements 2 and 5 each have a known key and give a row, 7 has only an unknown key, and
        // 3001 lies past the size of 3000, so two rows result.
        file.write("[Commands]\ncommand\\size=3000\ncommand\\2\\name=Second\n"
                   "command\\5\\data=x\ncommand\\7\\other=1\ncommand\\3001\\name=Beyond\n");
    }
    QSettings ini(iniPath(), QSettings::IniFormat);
    m_panel->loadSettings(&ini);
    QCOMPARE(m_panel->numOfCommands(), 2u);
    const QList<CommandWidget *> loaded = rows();
    QCOMPARE(loaded.size(), 2);
    QCOMPARE(loaded[0]->name(), QStringLiteral("Second"));
    QCOMPARE(loaded[1]->commandText(), QStringLiteral("x"));
}

void tst_CommandPanel::storedBytesSurviveReload_data()
{
    QTest::addColumn<QString>("hexText");
    QTest::addColumn<bool>("saveAscii");

    for (bool ascii : { true, false }) {
        const char *mode = ascii ? "saved as ascii" : "saved as hex";
        // The backslash itself must be escaped in ascii mode, or it would merge with the character
        // after it when read back.
        QTest::addRow("escapes, %s", mode) << "5C 0A 0D 09 41" << ascii;
        // C3 A9 is a valid UTF-8 pair while 80 and FF are not valid there, so a plain UTF-8
        // conversion would lose bytes.
        QTest::addRow("high bytes, %s", mode) << "C3 A9 80 FF 7F" << ascii;
        QTest::addRow("control bytes, %s", mode) << "01 1B 1F 20" << ascii;
        // Zeros at the start and the end reveal any step that treats the command as a
        // zero-terminated string.
        QTest::addRow("zero bytes, %s", mode) << "00 41 00 00" << ascii;
    }
}

// A command keeps its bytes through a mode switch, a save and a load, in either mode.
void tst_CommandPanel::storedBytesSurviveReload()
{
    QFETCH(QString, hexText);
    QFETCH(bool, saveAscii);
    // fromHex() skips the blanks, so "00 41 00 00" gives four bytes.
    const QByteArray bytes = QByteArray::fromHex(hexText.toLatin1());

    clickNew();
    CommandWidget *row = rows().at(0);
    row->setASCIIMode(false);
    row->setCommandText(hexText);
    // The hex text is always converted to ascii once; for the hex cases it is converted back as
    // well, so both directions are covered.
    row->setASCIIMode(true);
    if (!saveAscii)
        row->setASCIIMode(false);
    {
        QSettings ini(iniPath(), QSettings::IniFormat);
        m_panel->saveSettings(&ini);
    }
    QSettings ini(iniPath(), QSettings::IniFormat);
    m_panel->loadSettings(&ini);

    // Loading replaced the rows, so the old pointer is no longer valid and the row must be fetched
    // again.
    row = rows().value(0);
    QVERIFY(row);
    QCOMPARE(row->isASCIIMode(), saveAscii);
    // The port stays closed here; the bytes are taken from the argument of the row's signal
    // instead of from a device.
    QSignalSpy spy(row, &CommandWidget::sendCommand);
    QTest::ignoreMessage(QtCriticalMsg, "Port is not open!");
    clickSend(row);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toByteArray(), bytes);
}

// A row that deletes itself must leave the list, not a dangling pointer in it.
void tst_CommandPanel::deletedRowLeavesTheList()
{
    clickNew();
    clickNew();
    clickDelete(rows().at(0));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(m_panel->numOfCommands(), 1u);

    QSettings ini(iniPath(), QSettings::IniFormat);
    m_panel->saveSettings(&ini);
    QCOMPARE(ini.value(QStringLiteral("Commands/command/size")).toInt(), 1);
    // The remaining row is stored as element 1, so the deleted one leaves no gap in the array.
    QCOMPARE(ini.value(QStringLiteral("Commands/command/1/name")).toString(),
            QStringLiteral("Command 2"));
    // Loading removes the current rows first, so a stale pointer left in the list would be used
    // here.
    m_panel->loadSettings(&ini);
    QCOMPARE(m_panel->numOfCommands(), 1u);
}

// The rows outlive the panel's own members; their destruction must not reach the list.
// The sanitizer build shows any access to the destroyed list.
void tst_CommandPanel::destroyWithRows()
{
    clickNew();
    clickNew();
    clickNew();
    clickDelete(rows().at(1)); // still pending when the panel goes
    // A QPointer turns null when its object is destroyed, which shows below that the row went with
    // the panel.
    QPointer<CommandWidget> row(rows().at(0));
    // cleanup() resets the pointer again, which does nothing once it is null.
    m_panel.reset();
    QVERIFY(!row);
}

// Supplies main() with the application object that widgets need. The class with Q_OBJECT is
// defined in this source file, so its moc output has to be included after it.
QTEST_MAIN(tst_CommandPanel)
#include "tst_commandpanel.moc"
