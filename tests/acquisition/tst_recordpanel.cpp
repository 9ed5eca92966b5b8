/*
 * Drives the record panel through its action, boxes and dialogs with a real recorder, then reads
 * the recorded files back. Rig joins panel, recorder and channels and turns the panel's start and
 * stop signals into the readers' recording flag; PtyRig adds an ASCII reader on a pseudo-terminal,
 * so that written lines travel through the serial port and the reader into the file. Answers to
 * modal dialogs are queued before the click that opens them, and a pending count of 0 afterwards
 * shows they were used. Recorded text is buffered unless the box says otherwise, so most tests
 * stop recording before they read.
 */
#include "asciireader.h"
#include "channelmanager.h"
#include "datarecorder.h"
#include "demoreader.h"
#include "framebuffer.h"
#include "messagelog.h"
#include "modalanswer.h"
#include "ptypair.h"
#include "recordpanel.h"
#include "settingnames.h"
#include "storedswitchrows.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// A file that cannot be opened gives a marker text instead of an empty string, so a missing file
// never passes for an empty one. Latin-1 turns each byte into one character, and line ends are not
// converted.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<cannot open>");
    return QString::fromLatin1(file.readAll());
}

// Replaces any previous content; the file is closed, and so written out, when the local QFile
// goes. A failed QVERIFY leaves just this helper: the test is marked as failed but its caller runs
// on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// What the program logged, without the offscreen platform's notes on the dialogs it shows.
QStringList programMessages(const MessageLog &log)
{
    // Works on a copy and drops exact matches alone, so the log itself keeps all of its entries.
    QStringList messages = log.warnings();
    messages.removeAll(QStringLiteral("This plugin does not support propagateSizeHints()"));
    return messages;
}

// A record panel on a real recorder, with the readers' recording flag following the panel's
// signals as the data format panel does it.
struct Rig
{
    // The panel receives pointers to recorder and channels, which are constructed before it
    // because they are declared before it. Keep that order when adding members.
    Rig() : panel(&recorder, &channels)
    {
        // A direct call within the same thread: the readers' flag has changed by the time the
        // click that caused the signal returns. The lambdas hold this, so a rig has to stay where
        // it was built.
        QObject::connect(
                &panel, &RecordPanel::recordStarted, &panel, [this] { setRecording(true); });
        QObject::connect(
                &panel, &RecordPanel::recordStopped, &panel, [this] { setRecording(false); });
    }

    // value(0) yields null on an empty toolbar, where at(0) would assert.
    QAction *action() { return panel.toolbar()->actions().value(0); }
    // Finds a child of the panel by name and type; check boxes are the default as they are asked
    // for most. A wrong name or a wrong type gives null.
    template <typename T = QCheckBox>
    T *widget(const char *name)
    {
        return panel.findChild<T *>(QLatin1String(name));
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    QString shownFile() { return widget<QLabel>("lbFileName")->text(); }

    /// The record file dialog gets `path` as the chosen file, or is cancelled when `path` is empty.
    void chooseFile(const QString &path)
    {
        // The comparisons run in the callback that receives the dialog. A failure there leaves the
        // lambda, not the test, which goes on but is marked as failed.
        modals.chooseFile(path, [](QFileDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Select recording file"));
            QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        });
    }

    /// The user clicks the Record action (to start or to stop).
    void clickRecord() { action()->trigger(); }

    // Reaches just the readers that were added to the list; with an empty list, recording consists
    // of the header alone.
    void setRecording(bool on)
    {
        for (AbstractReader *reader : readers)
            reader->recording = on;
    }

    // Declared first and therefore destroyed last, after the recorder that may still hold a file
    // open in it.
    QTemporaryDir dir;
    DataRecorder recorder;
    // Two channels lead to the header "Channel 1,Channel 2" that many tests expect.
    ChannelManager channels{ 2, 100 };
    RecordPanel panel;
    // Not owned: PtyRig adds its own member, and a test may add a local reader.
    QList<AbstractReader *> readers;
    ModalAnswers modals;
};

// The device end of a serial line that feeds comma-separated lines to an ASCII reader.
struct PtyRig : Rig
{
    // The base is complete here, so the reader can take the addresses of its channels and
    // recorder.
    PtyRig() : reader(&port, &channels, &recorder)
    {
        readers << &reader;
        // The reader's channel count is set through its own settings widget and then copied to the
        // channel manager, as nothing in the rig links the two.
        reader.settingsWidget()
                ->findChild<QSpinBox *>(QStringLiteral("spNumOfChannels"))
                ->setValue(2);
        channels.setNumOfChannels(reader.numOfChannels());
        // aboutToClose is emitted while the port is still open, so the panel can finish a
        // recording before the device is gone.
        QObject::connect(&port, &QIODevice::aboutToClose, &panel, &RecordPanel::onPortClose);
    }

    // Also used to reopen the port after a close. The reader is enabled before the newline is
    // sent, so that this blank line is the one it drops and the test's first real line is kept.
    bool openPort()
    {
        if (pty.openPort(port) != PtyPair::PortOpen)
            return false;
        reader.enable(true);
        // The reader drops the first line it sees, which may be a partial one.
        return sendLines("\n");
    }

    /// Sends `lines` and waits until the reader has handed on the last of them (the lines of
    /// one arrival go on as one block).
    bool sendLines(const QByteArray &lines)
    {
        QSignalSpy added(&channels, &ChannelManager::dataAdded);
        // Slots run in the order they were connected. The reader connected when it was enabled, so
        // a count above 0 here means it has already handled the arrival.
        QSignalSpy arrived(&port, &QIODevice::readyRead); // notified after the reader
        if (!pty.write(lines))
            return false;
        // Trimming removes the final newline, which would otherwise make the last part empty. For
        // "1,2\n3.5,-4\n" this gives "3.5,-4", and for a lone newline an empty text.
        const QByteArray last = lines.trimmed().split('\n').last();
        if (last.isEmpty()) // nothing to hand on: the reader only drops its first line
            return QTest::qWaitFor([&] { return arrived.count() > 0; }, 5000);
        // In that example the wait is for 3.5 as the newest sample of channel 0. If the lines
        // arrive in two blocks, the first leaves 1 there and the wait goes on. Lines sent in one
        // call should therefore differ in their first value.
        const double value = last.split(',').first().toDouble();
        const FrameBuffer *first = channels.channelBuffer(0);
        // Runs the event loop until the condition holds, or gives false after five seconds.
        return QTest::qWaitFor(
                [&] {
                    return arrived.count() > 0 && added.count() > 0
                            && first->sample(first->size() - 1) == value;
                },
                5000);
    }

    PtyPair pty;
    // Declared ahead of the reader that points to it, so the reader is destroyed first.
    QSerialPort port;
    AsciiReader reader;
};

} // namespace

// The tests build their rigs as local objects, so there is no init() or cleanup() and no state
// passes from one to the next.
class tst_RecordPanel : public QObject
{
    Q_OBJECT

private slots:
    void initialState();
    void autoIncrement_data();
    void autoIncrement();
    void existingFile_data();
    void existingFile();
    void headerFollowsChannels();
    void cancelledFileDialog();
    void fileNotOpened();
    void emptySeparator();
    void separatorThatCannotMarkNames_data();
    void separatorThatCannotMarkNames();
    void separatorAndHeader_data();
    void separatorAndHeader();
    void browseWhileRecording();
    void stopOnPortClose_data();
    void stopOnPortClose();
    void disableBuffering();
    void recordWhilePaused();
    void writeFailure_data();
    void writeFailure();
    void settings();
    void settingsMissingGroup();
    void settingsNotSwitchesKeepBoxes_data();
    void settingsNotSwitchesKeepBoxes();
};

void tst_RecordPanel::initialState()
{
    Rig rig;
    QToolBar *toolbar = rig.panel.toolbar();
    QCOMPARE(toolbar->objectName(), QStringLiteral("tbRecord"));
    QCOMPARE(toolbar->windowTitle(), QStringLiteral("Record Toolbar"));
    QCOMPARE(toolbar->actions().size(), 1);
    QVERIFY(rig.action()->isCheckable());
    QVERIFY(!rig.action()->isChecked());
    QCOMPARE(rig.action()->text(), QStringLiteral("Record"));
    // The button carries the toolbar's own action, so both show one checked state and clicking
    // either does the same.
    QCOMPARE(rig.widget<QToolButton>("pbRecord")->defaultAction(), rig.action());
    QVERIFY(!rig.panel.isRecording());
    QVERIFY(rig.panel.recordPaused());
    QCOMPARE(rig.shownFile(), QStringLiteral("Select file..."));
    QCOMPARE(rig.widget<QLineEdit>("leSeparator")->text(), QStringLiteral(","));
    QVERIFY(rig.widget("cbAutoIncrement")->isChecked());
    QVERIFY(rig.widget("cbStopOnClose")->isChecked());
    QVERIFY(rig.widget("cbHeader")->isChecked());
    QVERIFY(!rig.widget("cbDisableBuffering")->isChecked());
}

void tst_RecordPanel::autoIncrement_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("third");

    // A name without a digit gets _1 before its suffix; from then on the number is counted up.
    QTest::newRow("suffix, no digit") << "data.csv"
                                      << "data_1.csv"
                                      << "data_2.csv";
    QTest::newRow("digit grows") << "log9.txt"
                                 << "log10.txt"
                                 << "log11.txt";
    // The digits are read as a number and written without padding: 007 becomes 7, then 8.
    QTest::newRow("leading zeros") << "run007.csv"
                                   << "run8.csv"
                                   << "run9.csv";
    // Just the last run of digits counts: 01 becomes 2 while 2017 stays.
    QTest::newRow("last run of digits") << "2017.01.log"
                                        << "2017.2.log"
                                        << "2017.3.log";
    QTest::newRow("no suffix") << "capture"
                               << "capture_1"
                               << "capture_2";
    // The last run need not end the name; the text after it is kept.
    QTest::newRow("digits before text") << "take3b.csv"
                                        << "take4b.csv"
                                        << "take5b.csv";
    // A number too large for an int is not counted on but replaced by 1.
    QTest::newRow("too large") << "n99999999999.csv"
                               << "n1.csv"
                               << "n2.csv";
    // 2147483646 and 2147483647 both fit an int, so both are counted on. The second sum,
    // 2147483648, no longer fits and must come out without wrapping to a negative number.
    QTest::newRow("up to the largest int") << "log2147483646.txt"
                                           << "log2147483647.txt"
                                           << "log2147483648.txt";
    // 2147483647 still gives 2147483648, but that result does not fit an int when it is read back,
    // so the third name starts again at 1.
    QTest::newRow("past the largest int") << "log2147483647.txt"
                                          << "log2147483648.txt"
                                          << "log1.txt";
    QTest::newRow("just too large") << "log2147483648.txt"
                                    << "log1.txt"
                                    << "log2.txt";
}

void tst_RecordPanel::autoIncrement()
{
    QFETCH(QString, chosen);
    QFETCH(QString, second);
    QFETCH(QString, third);

    Rig rig;
    QSignalSpy started(&rig.panel, &RecordPanel::recordStarted);
    QSignalSpy stopped(&rig.panel, &RecordPanel::recordStopped);
    // Gives the chosen file old content, so the header-only comparison below also proves that it
    // was emptied.
    writeFile(rig.path(chosen), "old content\n");

    // The dialog already asked about the existing file: it is overwritten without a question.
    rig.chooseFile(rig.path(chosen));
    // No file has been selected yet, so this first start opens the file dialog.
    rig.clickRecord();
    QVERIFY(rig.action()->isChecked());
    QCOMPARE(started.count(), 1);
    rig.clickRecord();
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(readFile(rig.path(chosen)), QStringLiteral("Channel 1,Channel 2\n"));

    // No answers are queued for these starts: the panel has to find the next name by itself,
    // without any dialog.
    for (const QString &next : { second, third }) {
        rig.clickRecord();
        QVERIFY(rig.action()->isChecked());
        QCOMPARE(rig.shownFile(), rig.path(next));
        rig.clickRecord();
        QCOMPARE(readFile(rig.path(next)), QStringLiteral("Channel 1,Channel 2\n"));
    }
    QCOMPARE(started.count(), 3);
    QCOMPARE(rig.modals.pending(), 0);
    QVERIFY(rig.modals.messageBoxes.isEmpty());
}

void tst_RecordPanel::existingFile_data()
{
    QTest::addColumn<bool>("autoIncrement");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("anotherFile"); // chosen after "Select Another File"; "" cancels
    QTest::addColumn<QString>("recorded"); // "" when the start is refused

    // In the rows that do not press "Select Another File" the third column is not used.
    QTest::newRow("ask, cancel") << false << "Cancel"
                                 << ""
                                 << "";
    QTest::newRow("ask, escape") << false << "<Escape>"
                                 << ""
                                 << "";
    QTest::newRow("ask, overwrite") << false << "Overwrite"
                                    << ""
                                    << "data.csv";
    QTest::newRow("ask, another file") << false << "Select Another File"
                                       << "other.csv"
                                       << "other.csv";
    QTest::newRow("ask, another file cancelled") << false << "Select Another File"
                                                 << ""
                                                 << "";
    // With auto increment on, the name in conflict is the next one, data_1.csv, not the file
    // recorded before.
    QTest::newRow("increment taken, cancel") << true << "Cancel"
                                             << ""
                                             << "";
    QTest::newRow("increment taken, overwrite") << true << "Overwrite"
                                                << ""
                                                << "data_1.csv";
    QTest::newRow("increment taken, another file") << true << "Select Another File"
                                                   << "other.csv"
                                                   << "other.csv";
}

void tst_RecordPanel::existingFile()
{
    QFETCH(bool, autoIncrement);
    QFETCH(QString, button);
    QFETCH(QString, anotherFile);
    QFETCH(QString, recorded);

    Rig rig;
    rig.widget("cbAutoIncrement")->setChecked(autoIncrement);
    writeFile(rig.path("data.csv"), "old\n");
    writeFile(rig.path("data_1.csv"), "old\n");
    // A first recording makes data.csv the current file, so that the start under test goes on from
    // it instead of opening the file dialog. That run empties the file, hence the rewrite
    // afterwards, on which the "old" checks at the end depend.
    rig.chooseFile(rig.path("data.csv"));
    rig.clickRecord();
    rig.clickRecord();
    QCOMPARE(readFile(rig.path("data.csv")), QStringLiteral("Channel 1,Channel 2\n"));
    writeFile(rig.path("data.csv"), "old\n");

    QSignalSpy started(&rig.panel, &RecordPanel::recordStarted);
    const QString asked = autoIncrement ? rig.path("data_1.csv") : rig.path("data.csv");
    // Queued in the order in which the dialogs appear: the question first, then the file dialog if
    // another file is wanted.
    rig.modals.clickButton(button);
    if (button == QLatin1String("Select Another File"))
        rig.chooseFile(anotherFile.isEmpty() ? QString() : rig.path(anotherFile));
    rig.clickRecord();
    QCOMPARE(rig.modals.pending(), 0);
    // Comparing the whole list also proves that the question came up once and that no other box
    // followed.
    QCOMPARE(rig.modals.messageBoxes,
            QStringList{ QStringLiteral("File Already Exists: File (%1) already exists. How to "
                                        "continue?")
                                 .arg(asked) });

    if (recorded.isEmpty()) {
        // Triggering the action checks it, so a refused start has to uncheck it again.
        QVERIFY(!rig.action()->isChecked());
        QCOMPARE(started.count(), 0);
    } else {
        QVERIFY(rig.action()->isChecked());
        QCOMPARE(started.count(), 1);
        QCOMPARE(rig.shownFile(), rig.path(recorded));
        rig.clickRecord();
        QCOMPARE(readFile(rig.path(recorded)), QStringLiteral("Channel 1,Channel 2\n"));
    }
    // Files that were not recorded to must be untouched. In the row that overwrites data_1.csv,
    // for instance, data.csv must still hold its old text.
    for (const QString &name : { QStringLiteral("data.csv"), QStringLiteral("data_1.csv") }) {
        if (name != recorded)
            QCOMPARE(readFile(rig.path(name)), QStringLiteral("old\n"));
    }
}

void tst_RecordPanel::headerFollowsChannels()
{
    Rig rig;
    rig.channels.setNumOfChannels(3);
    // Row 1, column 0 is the name of the second channel; the other two keep their default names.
    rig.channels.infoModel()->setData(
            rig.channels.infoModel()->index(1, 0), QStringLiteral("Temp"), Qt::EditRole);
    rig.widget<QLineEdit>("leSeparator")->setText(QStringLiteral(";"));
    rig.chooseFile(rig.path("record.csv"));
    rig.clickRecord();
    // Stopping closes the file, which brings the header out of the buffer.
    rig.clickRecord();
    QCOMPARE(readFile(rig.path("record.csv")), QStringLiteral("Channel 1;Temp;Channel 3\n"));
}

void tst_RecordPanel::cancelledFileDialog()
{
    Rig rig;
    MessageLog log;
    QSignalSpy started(&rig.panel, &RecordPanel::recordStarted);
    // An empty path cancels the dialog. This must leave no trace: no signal, no file name and no
    // message.
    rig.chooseFile(QString());
    rig.clickRecord();
    QCOMPARE(rig.modals.pending(), 0);
    QVERIFY(!rig.action()->isChecked());
    QCOMPARE(started.count(), 0);
    QCOMPARE(rig.shownFile(), QStringLiteral("Select file..."));
    QVERIFY(programMessages(log).isEmpty());
}

void tst_RecordPanel::fileNotOpened()
{
    Rig rig;
    MessageLog log;
    QSignalSpy started(&rig.panel, &RecordPanel::recordStarted);
    // The folder does not exist, so opening for writing fails; the start must neither create it
    // nor be reported as begun.
    const QString missing = rig.path("no such folder/data.csv");
    rig.chooseFile(missing);
    rig.clickRecord();
    QCOMPARE(rig.modals.pending(), 0);
    QVERIFY(!rig.action()->isChecked());
    QCOMPARE(started.count(), 0);
    QCOMPARE(programMessages(log).size(), 1);
    // Compares the beginning of the message alone, since the rest is not fixed by this test.
    QVERIFY(programMessages(log).value(0).startsWith(
            QStringLiteral("Opening file  \"%1\"").arg(missing)));
}

void tst_RecordPanel::emptySeparator()
{
    Rig rig;
    QSignalSpy started(&rig.panel, &RecordPanel::recordStarted);
    auto *separator = rig.widget<QLineEdit>("leSeparator");
    separator->clear();
    // Puts the focus elsewhere first; otherwise the final check could pass without the panel
    // moving it to the separator field.
    rig.widget<QPushButton>("pbBrowse")->setFocus();

    // No file dialog is queued: the separator has to be checked before a file is asked for.
    rig.modals.clickButton(QStringLiteral("OK"));
    rig.clickRecord();
    QCOMPARE(rig.modals.pending(), 0);
    QCOMPARE(rig.modals.messageBoxes,
            QStringList{ QStringLiteral(
                    "Error: Column separator cannot be empty! Please select a separator.") });
    QVERIFY(!rig.action()->isChecked());
    QCOMPARE(started.count(), 0);
    // focusWidget() tells which child was last given the focus, so it works without an active
    // window.
    QCOMPARE(rig.panel.focusWidget(), separator);
}

void tst_RecordPanel::separatorThatCannotMarkNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("header");
    QTest::addColumn<bool>("refused");

    QTest::newRow("quote, with header") << "\"" << true << true;
    QTest::newRow("beginning with a quote, with header") << "\";" << true << true;
    // A line break is refused anywhere in the separator, a quote just at its beginning, as the row
    // with x before the quote shows.
    QTest::newRow("line break, with header") << "a\nb" << true << true;
    QTest::newRow("carriage return, with header") << "\r" << true << true;
    // Without a header there are no names to quote, so the same separator is accepted.
    QTest::newRow("quote, without header") << "\"" << false << false;
    QTest::newRow("quote after the start, with header") << "x\"" << true << false;
    QTest::newRow("dashes, with header") << "--" << true << false;
}

// With a separator that begins with a quote or holds a line break no quoting could tell the
// header's names apart: it is refused while a header is written.
void tst_RecordPanel::separatorThatCannotMarkNames()
{
    QFETCH(QString, typed);
    QFETCH(bool, header);
    QFETCH(bool, refused);

    Rig rig;
    QSignalSpy started(&rig.panel, &RecordPanel::recordStarted);
    auto *separator = rig.widget<QLineEdit>("leSeparator");
    separator->setText(typed);
    // Makes sure the line edit kept the line break or carriage return; if it changed the text, the
    // row would test another separator.
    QCOMPARE(separator->text(), typed);
    rig.widget("cbHeader")->setChecked(header);
    rig.widget<QPushButton>("pbBrowse")->setFocus();

    // Exactly one dialog is expected: the error box on refusal, otherwise the file dialog. The
    // wrong one would leave the queued answer pending.
    if (refused)
        rig.modals.clickButton(QStringLiteral("OK"));
    else
        rig.chooseFile(rig.path("record.txt"));
    rig.clickRecord();
    QCOMPARE(rig.modals.pending(), 0);
    QCOMPARE(rig.action()->isChecked(), !refused);
    QCOMPARE(started.count(), refused ? 0 : 1);
    if (refused) {
        QCOMPARE(rig.modals.messageBoxes,
                QStringList{ QStringLiteral("Error: Column separator cannot begin with a double "
                                            "quote or hold a line break when a header is "
                                            "written: the channel names could not be told "
                                            "apart. Please select another separator.") });
        QCOMPARE(rig.panel.focusWidget(), separator);
    } else {
        // Ends the recording that the accepted separator allowed.
        rig.clickRecord();
    }
}

void tst_RecordPanel::separatorAndHeader_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("header");
    QTest::addColumn<QString>("expected");

    QTest::newRow("comma") << "," << true << "Channel 1,Channel 2\n1,2\n3.5,-4\n";
    // The typed text is two characters, a backslash and a t, which become one TAB in the file.
    QTest::newRow("backslash-t is a TAB")
            << "\\t" << true << "Channel 1\tChannel 2\n1\t2\n3.5\t-4\n";
    QTest::newRow("semicolon, no header") << ";" << false << "1;2\n3.5;-4\n";
    QTest::newRow("bar with spaces") << " | " << true << "Channel 1 | Channel 2\n1 | 2\n3.5 | -4\n";
    // The replacement also works inside longer text: a, TAB and b stand between 1 and 2.
    QTest::newRow("TAB among text") << "a\\tb" << false << "1a\tb2\n3.5a\tb-4\n";
    QTest::newRow("upper-case T is not a TAB") << "\\T" << false << "1\\T2\n3.5\\T-4\n";
}

void tst_RecordPanel::separatorAndHeader()
{
    QFETCH(QString, typed);
    QFETCH(bool, header);
    QFETCH(QString, expected);

    PtyRig rig;
    if (!rig.pty.isOpen())
        QSKIP("no pseudo-terminal");
    QVERIFY(rig.openPort());
    rig.widget<QLineEdit>("leSeparator")->setText(typed);
    rig.widget("cbHeader")->setChecked(header);

    rig.chooseFile(rig.path("record.txt"));
    rig.clickRecord();
    QVERIFY(rig.action()->isChecked());
    // The lines are sent after the start, because the reader records while its flag is set;
    // sendLines() returns once both were handed on.
    QVERIFY(rig.sendLines("1,2\n3.5,-4\n"));
    rig.clickRecord();
    QCOMPARE(readFile(rig.path("record.txt")), expected);
    // The separator is kept as typed.
    QCOMPARE(rig.widget<QLineEdit>("leSeparator")->text(), typed);
}

void tst_RecordPanel::browseWhileRecording()
{
    PtyRig rig;
    if (!rig.pty.isOpen())
        QSKIP("no pseudo-terminal");
    QVERIFY(rig.openPort());
    rig.widget("cbHeader")->setChecked(false);
    rig.chooseFile(rig.path("first.csv"));
    rig.clickRecord();
    QVERIFY(rig.sendLines("1,2\n"));

    // Auto increment is on here, yet a file chosen by hand is used under its own name at the next
    // start.
    rig.chooseFile(rig.path("second.csv"));
    rig.widget<QPushButton>("pbBrowse")->click();
    QCOMPARE(rig.modals.pending(), 0);
    QCOMPARE(rig.shownFile(), rig.path("second.csv"));
    QVERIFY(rig.action()->isChecked());
    // The running recording stays with first.csv although the panel already shows the new name;
    // 3,4 must therefore land there.
    QVERIFY(rig.sendLines("3,4\n"));
    rig.clickRecord();
    QCOMPARE(readFile(rig.path("first.csv")), QStringLiteral("1,2\n3,4\n"));

    // No dialog is queued: this start takes second.csv as browsed.
    rig.clickRecord();
    QVERIFY(rig.sendLines("5,6\n"));
    rig.clickRecord();
    QCOMPARE(readFile(rig.path("second.csv")), QStringLiteral("5,6\n"));
}

void tst_RecordPanel::stopOnPortClose_data()
{
    QTest::addColumn<bool>("stopOnClose");
    QTest::newRow("stop") << true;
    QTest::newRow("keep recording") << false;
}

void tst_RecordPanel::stopOnPortClose()
{
    QFETCH(bool, stopOnClose);

    PtyRig rig;
    if (!rig.pty.isOpen())
        QSKIP("no pseudo-terminal");
    QVERIFY(rig.openPort());
    rig.widget("cbStopOnClose")->setChecked(stopOnClose);
    rig.widget("cbHeader")->setChecked(false);
    QSignalSpy stopped(&rig.panel, &RecordPanel::recordStopped);
    rig.chooseFile(rig.path("record.csv"));
    rig.clickRecord();
    QVERIFY(rig.sendLines("1,2\n"));

    // Closing emits aboutToClose, which the rig passes to the panel's onPortClose.
    rig.port.close();
    QCOMPARE(rig.action()->isChecked(), !stopOnClose);
    QCOMPARE(stopped.count(), stopOnClose ? 1 : 0);
    // Shows that the stop, or its absence, also reached the reader through the rig's flag.
    QCOMPARE(rig.reader.recording, !stopOnClose);
    if (stopOnClose) {
        // Read without a click on Record: the close alone must have finished the file.
        QCOMPARE(readFile(rig.path("record.csv")), QStringLiteral("1,2\n"));
        return;
    }

    // The file stays open across the close and the reopen.
    QVERIFY(rig.openPort());
    QVERIFY(rig.sendLines("3,4\n"));
    rig.clickRecord();
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(readFile(rig.path("record.csv")), QStringLiteral("1,2\n3,4\n"));
}

void tst_RecordPanel::disableBuffering()
{
    PtyRig rig;
    if (!rig.pty.isOpen())
        QSKIP("no pseudo-terminal");
    QVERIFY(rig.openPort());
    auto *box = rig.widget("cbDisableBuffering");
    rig.chooseFile(rig.path("record.csv"));
    rig.clickRecord();
    QVERIFY(rig.sendLines("1,2\n"));
    // Buffered: nothing has reached the file yet.
    QCOMPARE(readFile(rig.path("record.csv")), QString());

    // Takes effect during the recording, at the next block.
    box->setChecked(true);
    QVERIFY(rig.recorder.disableBuffering);
    // The first unbuffered block also pushes out what was waiting, so the header and 1,2 appear
    // together with 3,4.
    QVERIFY(rig.sendLines("3,4\n"));
    QCOMPARE(readFile(rig.path("record.csv")), QStringLiteral("Channel 1,Channel 2\n1,2\n3,4\n"));

    box->setChecked(false);
    QVERIFY(!rig.recorder.disableBuffering);
    // Buffered again: 5,6 was handed on but reaches the file when the recording stops.
    QVERIFY(rig.sendLines("5,6\n"));
    QCOMPARE(readFile(rig.path("record.csv")), QStringLiteral("Channel 1,Channel 2\n1,2\n3,4\n"));
    rig.clickRecord();
    QCOMPARE(readFile(rig.path("record.csv")),
            QStringLiteral("Channel 1,Channel 2\n1,2\n3,4\n5,6\n"));
}

void tst_RecordPanel::recordWhilePaused()
{
    // The demo reader, paused by the main window's rule: while Pause is on the reader keeps
    // reading only if "Record while paused" is checked, and the rule is applied again whenever
    // that box changes.
    Rig rig;
    DemoReader demo(nullptr, &rig.channels, &rig.recorder);
    demo.setNumOfChannels(2);
    rig.readers << &demo;
    const bool plotPaused = true;
    // At the start this is true && !true, so the reader runs on although the plot is paused.
    // Unchecking the box makes it true && !false, and the reader pauses.
    auto applyPauseRule = [&] { demo.pause(plotPaused && !rig.panel.recordPaused()); };
    QSignalSpy pausedChanged(&rig.panel, &RecordPanel::recordPausedChanged);
    QObject::connect(&rig.panel, &RecordPanel::recordPausedChanged, &demo, applyPauseRule);
    rig.channels.pause(plotPaused);
    applyPauseRule();

    // Unbuffered, because the file is read while the recording is still running.
    rig.widget("cbDisableBuffering")->setChecked(true);
    rig.widget("cbHeader")->setChecked(false);
    rig.chooseFile(rig.path("record.csv"));
    rig.clickRecord();
    demo.enable(true);
    // Counts finished lines. The marker text for a missing file holds no newline and so counts as
    // 0.
    auto lines = [&] { return readFile(rig.path("record.csv")).count(QLatin1Char('\n')); };
    QTRY_VERIFY(lines() >= 2);

    rig.widget("cbRecordPaused")->setChecked(false);
    QCOMPARE(pausedChanged.count(), 1);
    QCOMPARE(pausedChanged.at(0).at(0).toBool(), false);
    QVERIFY(!rig.panel.recordPaused());
    // Taken after the box has changed, so lines written before the pause do not count as growth.
    const int linesWhenPaused = lines();
    QTest::qWait(350); // no line may be added: a fixed wait
    QCOMPARE(lines(), linesWhenPaused);

    rig.widget("cbRecordPaused")->setChecked(true);
    QCOMPARE(pausedChanged.count(), 2);
    QCOMPARE(pausedChanged.at(1).at(0).toBool(), true);
    QTRY_VERIFY(lines() > linesWhenPaused);
    rig.clickRecord();
    demo.enable(false);
    // Resuming must not have split a line: each one still has a field for both channels. The empty
    // part after the last newline is skipped.
    for (const QString &line : readFile(rig.path("record.csv")).split('\n', Qt::SkipEmptyParts))
        QCOMPARE(line.split(QLatin1Char(',')).size(), 2);
}

void tst_RecordPanel::writeFailure_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("at a block, unbuffered") << "block";
    QTest::newRow("at the user's stop") << "stop";
    QTest::newRow("at the port's close") << "close";
}

void tst_RecordPanel::writeFailure()
{
    QFETCH(QString, when);
    // This device can be opened, but writes to it fail as on a full disk, so the error appears
    // when data leaves the buffer.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full");

    PtyRig rig;
    if (!rig.pty.isOpen())
        QSKIP("no pseudo-terminal");
    QVERIFY(rig.openPort());
    // Unbuffered, the first block hits the error; in the other two rows it comes up when the stop
    // or the close flushes the buffer.
    rig.widget("cbDisableBuffering")->setChecked(when == QLatin1String("block"));
    QSignalSpy started(&rig.panel, &RecordPanel::recordStarted);
    QSignalSpy stopped(&rig.panel, &RecordPanel::recordStopped);
    rig.chooseFile(QStringLiteral("/dev/full"));
    rig.clickRecord();
    QCOMPARE(started.count(), 1);
    QVERIFY(rig.action()->isChecked());

    // Created after the start, so it holds what is logged from here on.
    MessageLog log;
    if (when == QLatin1String("block")) {
        // The wait inside still succeeds, as it watches the channel buffers and not the file.
        QVERIFY(rig.sendLines("1,2\n"));
    } else {
        QVERIFY(rig.sendLines("1,2\n"));
        QVERIFY(programMessages(log).isEmpty()); // still in the stream's buffer
        if (when == QLatin1String("stop"))
            rig.clickRecord();
        else
            rig.port.close();
    }

    // All three ways must end alike: action unchecked, reader told, and one stop signal, even
    // where the stop itself met the error.
    QVERIFY(!rig.action()->isChecked());
    QVERIFY(!rig.panel.isRecording());
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!rig.reader.recording);
    QVERIFY(rig.recorder.hasFailed());
    QCOMPARE(programMessages(log).size(), 2);
    QVERIFY(programMessages(log).value(1).startsWith(
            QStringLiteral("Recording stopped, writing to \"/dev/full\" failed: ")));

    // Nothing more is written, and a new recording to a good file works.
    if (rig.port.isOpen())
        QVERIFY(rig.sendLines("3,4\n"));
    QCOMPARE(programMessages(log).size(), 2);
    rig.widget("cbHeader")->setChecked(false);
    rig.chooseFile(rig.path("good.csv"));
    // Selects a good file before the start, since the failed one is still the current selection.
    rig.widget<QPushButton>("pbBrowse")->click();
    rig.clickRecord();
    QVERIFY(rig.action()->isChecked());
    // A new recording clears the failure, so the flag describes the latest one.
    QVERIFY(!rig.recorder.hasFailed());
    // In the close row the recording is already running when the port is reopened; the blank line
    // that openPort() sends is dropped and not recorded.
    if (!rig.port.isOpen())
        QVERIFY(rig.openPort());
    QVERIFY(rig.sendLines("5,6\n"));
    rig.clickRecord();
    QCOMPARE(readFile(rig.path("good.csv")), QStringLiteral("5,6\n"));
    QCOMPARE(programMessages(log).size(), 2);
}

void tst_RecordPanel::settings()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("settings.ini");
    {
        Rig rig;
        // Each value is the opposite of the panel's default, so a setting that was not saved or
        // not loaded shows up.
        rig.widget("cbAutoIncrement")->setChecked(false);
        rig.widget("cbRecordPaused")->setChecked(false);
        rig.widget("cbStopOnClose")->setChecked(false);
        rig.widget("cbHeader")->setChecked(false);
        rig.widget("cbDisableBuffering")->setChecked(true);
        rig.widget<QLineEdit>("leSeparator")->setText(QStringLiteral("\\t"));
        // Destroyed at the end of this block, which writes the file before the next block reads
        // it.
        QSettings settings(ini, QSettings::IniFormat);
        rig.panel.saveSettings(&settings);
    }
    {
        QSettings settings(ini, QSettings::IniFormat);
        settings.beginGroup(SettingGroup_Record);
        QCOMPARE(settings.value(SG_Record_AutoIncrement).toBool(), false);
        QCOMPARE(settings.value(SG_Record_RecordPaused).toBool(), false);
        QCOMPARE(settings.value(SG_Record_StopOnClose).toBool(), false);
        QCOMPARE(settings.value(SG_Record_Header).toBool(), false);
        QCOMPARE(settings.value(SG_Record_DisableBuffering).toBool(), true);
        // Saved as typed, backslash and t, not as the TAB it stands for.
        QCOMPARE(settings.value(SG_Record_Separator).toString(), QStringLiteral("\\t"));
        // A new key in this group has to be counted here and should get its own comparison above.
        QCOMPARE(settings.childKeys().size(), 6);
    }

    Rig rig;
    QSignalSpy pausedChanged(&rig.panel, &RecordPanel::recordPausedChanged);
    QSettings settings(ini, QSettings::IniFormat);
    rig.panel.loadSettings(&settings);
    QVERIFY(!rig.widget("cbAutoIncrement")->isChecked());
    QVERIFY(!rig.widget("cbRecordPaused")->isChecked());
    QVERIFY(!rig.widget("cbStopOnClose")->isChecked());
    QVERIFY(!rig.widget("cbHeader")->isChecked());
    QVERIFY(rig.widget("cbDisableBuffering")->isChecked());
    QCOMPARE(rig.widget<QLineEdit>("leSeparator")->text(), QStringLiteral("\\t"));
    // One box going from checked to unchecked gives one signal.
    QCOMPARE(pausedChanged.count(), 1);
    // Loading must also reach the recorder, not just change the look of the box.
    QVERIFY(rig.recorder.disableBuffering);
    QVERIFY(!rig.panel.recordPaused());
}

void tst_RecordPanel::settingsMissingGroup()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("settings.ini");
    {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written by hand: an unquoted comma reads back as a list of two empty strings.
        file.write("[Other]\nx=1\n[Record]\nseparator=,\n");
    }
    Rig rig;
    // Set away from the defaults: keys missing from the group must leave the current state alone,
    // not reset it.
    rig.widget("cbHeader")->setChecked(false);
    rig.widget("cbDisableBuffering")->setChecked(true);
    rig.widget<QLineEdit>("leSeparator")->setText(QStringLiteral(";"));
    QSettings settings(ini, QSettings::IniFormat);
    rig.panel.loadSettings(&settings);
    QVERIFY(rig.widget("cbAutoIncrement")->isChecked());
    QVERIFY(rig.widget("cbRecordPaused")->isChecked());
    QVERIFY(!rig.widget("cbHeader")->isChecked());
    QVERIFY(rig.widget("cbDisableBuffering")->isChecked());
    // The comma from the file replaced the semicolon, although QSettings does not read it back as
    // a plain text.
    QCOMPARE(rig.widget<QLineEdit>("leSeparator")->text(), QStringLiteral(","));

    Rig fresh;
    // This file is never written, so the load finds no record group at all and a new panel keeps
    // its defaults.
    QSettings empty(dir.filePath("empty.ini"), QSettings::IniFormat);
    fresh.panel.loadSettings(&empty);
    QVERIFY(fresh.widget("cbAutoIncrement")->isChecked());
    QVERIFY(fresh.widget("cbRecordPaused")->isChecked());
    QVERIFY(fresh.widget("cbStopOnClose")->isChecked());
    QVERIFY(fresh.widget("cbHeader")->isChecked());
    QVERIFY(!fresh.widget("cbDisableBuffering")->isChecked());
    QCOMPARE(fresh.widget<QLineEdit>("leSeparator")->text(), QStringLiteral(","));
}

void tst_RecordPanel::settingsNotSwitchesKeepBoxes_data()
{
    // These shared rows supply the two columns fetched below: the stored text and the state the
    // boxes have before the load.
    addNotSwitchRows();
}

// Only true, false, 1 and 0 switch a box; any other text keeps it as it is.
void tst_RecordPanel::settingsNotSwitchesKeepBoxes()
{
    QFETCH(QString, stored);
    QFETCH(bool, checked);

    QTemporaryDir dir;
    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
    settings.beginGroup(SettingGroup_Record);
    for (const char *key : { SG_Record_AutoIncrement, SG_Record_RecordPaused, SG_Record_StopOnClose,
                 SG_Record_Header, SG_Record_DisableBuffering })
        settings.setValue(key, stored);
    // Without this the group would stay open and prefix the keys that loadSettings() looks up.
    settings.endGroup();

    Rig rig;
    const QStringList boxes{ "cbAutoIncrement", "cbRecordPaused", "cbStopOnClose", "cbHeader",
        "cbDisableBuffering" };
    for (const QString &box : boxes)
        rig.widget(box.toLatin1().constData())->setChecked(checked);
    rig.panel.loadSettings(&settings);
    // The box's name is given as the message, since a failure inside the loop would not tell which
    // box it was.
    for (const QString &box : boxes)
        QVERIFY2(rig.widget(box.toLatin1().constData())->isChecked() == checked, qPrintable(box));
    // The recorder's flag must keep in step with its box in both states.
    QCOMPARE(rig.recorder.disableBuffering, checked);
}

// Supplies main() with the application object that widgets and dialogs need.
QTEST_MAIN(tst_RecordPanel)
#include "tst_recordpanel.moc"
