/*
 * Tests a single command row by working its child controls, found by object name, and checking
 * what its sendCommand signal carries. Each test gets a fresh row from init(), and cleanup()
 * deletes it. The send() helper clicks the Send button and turns the signal into a byte array,
 * which the data-driven tests compare with the bytes expected for ASCII and hexadecimal text.
 * Other tests follow the focus, the menu action, the switch between the two modes and the deferred
 * deletion, which has to clear m_row itself.
 */
#include "commandedit.h"
#include "commandwidget.h"
#include "sneakylineedit.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

class tst_CommandWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sentBytes_data();
    void sentBytes();
    void emptyCommandAsksForFocus();
    void sendActionFollowsName();
    void modeSwitchKeepsBytes_data();
    void modeSwitchKeepsBytes();
    void hexModeFromCode();
    void deleteIsDeferred();
    void sneakyNameField();

private:
    QByteArray send();
    CommandEdit *edit() const { return m_row->findChild<CommandEdit *>("leCommand"); }
    QPushButton *button(const char *name) const { return m_row->findChild<QPushButton *>(name); }

    CommandWidget *m_row = nullptr;
};

void tst_CommandWidget::init()
{
    m_row = new CommandWidget();
    m_row->setName(QStringLiteral("probe"));
    m_row->show();
    // Several tests ask hasFocus(), which is true just in an active window, so being exposed would
    // not be enough here.
    QVERIFY(QTest::qWaitForWindowActive(m_row));
}

void tst_CommandWidget::cleanup()
{
    // After deleteIsDeferred() the pointer is already null, and deleting null does nothing.
    delete m_row;
    m_row = nullptr;
    // The command field's clear button fades with an animation that is freed on the animation
    // timer's next tick after the field is gone; without it the leak check reports Qt's object.
    QTest::qWait(50);
}

// Clicks Send and returns what the row emitted; a null array when it emitted nothing.
QByteArray tst_CommandWidget::send()
{
    QSignalSpy spy(m_row, &CommandWidget::sendCommand);
    QTest::mouseClick(button("pbSend"), Qt::LeftButton);
    // Two or more emissions from one click also give the null array, so a doubled send fails every
    // row that expects bytes.
    if (spy.count() != 1)
        return QByteArray();
    const QByteArray bytes = spy.at(0).at(0).toByteArray();
    // A null payload becomes an empty one, which keeps null for the case that no single signal
    // came.
    return bytes.isNull() ? QByteArray("") : bytes;
}

void tst_CommandWidget::sentBytes_data()
{
    QTest::addColumn<bool>("ascii");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes"); // null: nothing is sent
    QTest::addColumn<QString>("warning");

    const QString none;
    QTest::newRow("ascii plain") << true << "Hello 1" << QByteArray("Hello 1") << none;
    QTest::newRow("ascii line feed") << true << "a\\nb" << QByteArray("a\nb") << none;
    QTest::newRow("ascii carriage return") << true << "\\r" << QByteArray("\r") << none;
    QTest::newRow("ascii tab") << true << "x\\ty" << QByteArray("x\ty") << none;
    QTest::newRow("ascii backslash") << true << "\\\\" << QByteArray("\\") << none;
    QTest::newRow("ascii AT CR LF") << true << "AT\\r\\n"
                                    << QByteArray::fromHex("41540d0a") << none;
    // The typed text is two backslashes and an n. The pair has to be consumed first, giving 5C,
    // and the n stays a letter, 6E; reading the second backslash with the n would give a line feed
    // instead.
    QTest::newRow("ascii escaped backslash, n") << true << "\\\\n"
                                                << QByteArray::fromHex("5c6e") << none;
    QTest::newRow("ascii unknown escape") << true << "\\x" << QByteArray("\\x") << none;
    QTest::newRow("ascii lone backslash at end") << true << "a\\" << QByteArray("a\\") << none;
    QTest::newRow("ascii empty") << true << "" << QByteArray() << "Enter a command to send!";

    QTest::newRow("hex upper case") << false << "41 54 0D 0A" << QByteArray("AT\r\n") << none;
    QTest::newRow("hex typed lower case")
            << false << "0d0aff" << QByteArray::fromHex("0d0aff") << none;
    QTest::newRow("hex all values")
            << false << "00 7F 80 FF" << QByteArray::fromHex("007f80ff") << none;
    QTest::newRow("hex odd digits")
            << false << "41 5" << QByteArray() << "HEX command is missing a nibble at the end!";
    QTest::newRow("hex single digit")
            << false << "4" << QByteArray() << "HEX command is missing a nibble at the end!";
    QTest::newRow("hex empty") << false << "" << QByteArray() << "Enter a command to send!";
}

void tst_CommandWidget::sentBytes()
{
    QFETCH(bool, ascii);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, warning);

    m_row->setASCIIMode(ascii);
    m_row->setCommandText(text);
    // One ignoreMessage() call covers one message and fails the test if that message never comes,
    // so it is set again before the second send below.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());

    QCOMPARE(send(), bytes);
    // The action in the commands menu sends the same.
    QSignalSpy spy(m_row, &CommandWidget::sendCommand);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
    m_row->sendAction()->trigger();
    // QByteArray's == takes null and empty as equal, so the comparison above cannot tell a refused
    // command from an empty one. The signal count does.
    QCOMPARE(spy.count(), bytes.isNull() ? 0 : 1);

    if (warning.startsWith(QStringLiteral("HEX"))) {
        // The digit without its partner is selected for correction.
        QVERIFY(edit()->hasFocus());
        // For "41 5" the text has 4 characters, so the selection starts at 3 and holds "5".
        QCOMPARE(edit()->selectionStart(), edit()->text().size() - 1);
        QCOMPARE(edit()->selectedText(), edit()->text().right(1));
    }
}

void tst_CommandWidget::emptyCommandAsksForFocus()
{
    // The focus starts on another control, so finding it in the command field later proves that
    // the refused send moved it.
    button("pbSend")->setFocus();
    QSignalSpy focus(m_row, &CommandWidget::focusRequested);
    QTest::ignoreMessage(QtWarningMsg, "Enter a command to send!");
    QCOMPARE(send(), QByteArray());
    QCOMPARE(focus.count(), 1);
    QVERIFY(edit()->hasFocus());

    // An odd hexadecimal command is corrected in place, without calling for the panel.
    m_row->setASCIIMode(false);
    m_row->setCommandText(QStringLiteral("ABC"));
    QTest::ignoreMessage(QtWarningMsg, "HEX command is missing a nibble at the end!");
    send();
    // The spy still holds the signal of the empty command, so a count of 1 means that the odd
    // command added none.
    QCOMPARE(focus.count(), 1);
}

void tst_CommandWidget::sendActionFollowsName()
{
    QCOMPARE(m_row->sendAction()->text(), QStringLiteral("probe"));
    auto *name = m_row->findChild<SneakyLineEdit *>("leName");
    name->clear();
    QTest::keyClicks(name, QStringLiteral("reset"));
    QCOMPARE(m_row->name(), QStringLiteral("reset"));
    QCOMPARE(m_row->sendAction()->text(), QStringLiteral("reset"));
}

void tst_CommandWidget::modeSwitchKeepsBytes_data()
{
    QTest::addColumn<bool>("ascii");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("ascii with escapes") << true << "AT\\r\\n\\t\\\\x" << QByteArray("AT\r\n\t\\x");
    // Backslash and b form no known escape, so the backslash itself is sent: 61 5C 62. Coming back
    // from hexadecimal must not change that.
    QTest::newRow("ascii lone backslash") << true << "a\\b" << QByteArray("a\\b");
    QTest::newRow("hex high bytes") << false << "C3 A9 80 FF" << QByteArray::fromHex("c3a980ff");
    // The explicit length of 3 keeps the B, because the constructor without a length stops at the
    // zero byte.
    QTest::newRow("hex zero byte inside") << false << "41 00 42" << QByteArray("A\0B", 3);
    QTest::newRow("hex control bytes")
            << false << "01 1B 7F 5C 0A" << QByteArray::fromHex("011b7f5c0a");

    // Long commands: the spaced hexadecimal form of 10923 bytes is already 32768 characters.
    QByteArray mixed;
    // The values run from 1 to 255 and start over, so index 254 gives 255 and index 255 gives 1.
    // Zero is left out; the short row above covers it.
    for (int i = 0; i < 11000; i++)
        mixed += char(1 + i % 255);
    QTest::newRow("ascii, 10923 letters")
            << true << QString(10923, QLatin1Char('A')) << QByteArray(10923, 'A');
    QTest::newRow("ascii, 20000 line feeds")
            << true << QStringLiteral("\\n").repeated(20000) << QByteArray(20000, '\n');
    // fromLatin1() makes one character of each byte, so 80 to FF become U+0080 to U+00FF and must
    // be sent as single bytes again.
    QTest::newRow("ascii, 11000 bytes of every value")
            << true << escape(QString::fromLatin1(mixed)) << mixed;
    QTest::newRow("hex, 11000 bytes of every value")
            << false << QString::fromLatin1(mixed.toHex(' ')) << mixed;
}

// Switching to the other mode and back, any number of times, sends what the text sent first.
void tst_CommandWidget::modeSwitchKeepsBytes()
{
    QFETCH(bool, ascii);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    m_row->setASCIIMode(ascii);
    m_row->setCommandText(text);
    QCOMPARE(send(), bytes);
    for (int i = 0; i < 2; i++) {
        // Each round leaves the starting mode and returns to it, with a send after both clicks. A
        // loss in one direction therefore shows at the step where it happens.
        QTest::mouseClick(button(ascii ? "pbHEX" : "pbASCII"), Qt::LeftButton);
        QCOMPARE(m_row->isASCIIMode(), !ascii);
        QCOMPARE(send(), bytes);
        QTest::mouseClick(button(ascii ? "pbASCII" : "pbHEX"), Qt::LeftButton);
        QCOMPARE(m_row->isASCIIMode(), ascii);
        QCOMPARE(send(), bytes);
    }
}

void tst_CommandWidget::hexModeFromCode()
{
    m_row->setASCIIMode(false);
    QVERIFY(!m_row->isASCIIMode());
    QVERIFY(button("pbHEX")->isChecked());
    QVERIFY(!button("pbASCII")->isChecked());
    m_row->setCommandText(QStringLiteral("0d0a"));
    // The setter brings the digits into the field's own form, in upper case and with a space
    // between bytes.
    QCOMPARE(m_row->commandText(), QStringLiteral("0D 0A"));

    // Text the mode's validator refuses is not taken.
    m_row->setCommandText(QStringLiteral("xyz"));
    QCOMPARE(m_row->commandText(), QStringLiteral("0D 0A"));
}

void tst_CommandWidget::deleteIsDeferred()
{
    QPointer<CommandWidget> row(m_row);
    QTest::mouseClick(m_row->findChild<QToolButton *>("pbDelete"), Qt::LeftButton);
    // The row must outlive the click, since the button that is still handling it is a child of the
    // row. The QPointer turns null when the posted deletion runs.
    QVERIFY(row);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!row);
    // The row is gone by now, and cleanup() would delete it a second time through the old pointer.
    m_row = nullptr;
}

void tst_CommandWidget::sneakyNameField()
{
    auto *name = m_row->findChild<SneakyLineEdit *>("leName");
    QVERIFY(!name->hasFrame());
    QVERIFY(name->font().bold());
    QCOMPARE(name->toolTip(), QStringLiteral("Click to edit"));

    QTest::mouseClick(name, Qt::LeftButton);
    QVERIFY(name->hasFocus());
    QVERIFY(name->hasFrame());
    QVERIFY(!name->font().bold());

    // Moving the focus to another field of the same row ends the editing, and the name must look
    // like a label again.
    edit()->setFocus();
    QVERIFY(!name->hasFocus());
    QVERIFY(!name->hasFrame());
    QVERIFY(name->font().bold());
}

QTEST_MAIN(tst_CommandWidget)
#include "tst_commandwidget.moc"
