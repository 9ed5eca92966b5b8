/*
 * Drives the snapshot manager through its menu actions, makeSnapshot and its load slot, and checks
 * the menu, the snapshots and the log messages that result. The manager, window, channels and
 * directory come from the fixture base, set up anew by init. Tests of loading write a CSV file,
 * load it and look for the outcome among the window's children or, after updateMenu, in the menu.
 * Refused files are judged by their critical message, mostly announced before the load. Some tests
 * also install a handler around the load that notes in file-scope variables how much heap was in
 * use when the message was logged.
 */
#include "addressspacelimit.h"
#include "channelinfomodel.h"
#include "channelmanager.h"
#include "framebuffer.h"
#include "hugeallocations.h"
#include "modalanswer.h"
#include "snapshot.h"
#include "snapshotfixture.h"
#include "snapshotmanager.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <malloc.h>
#include <new>

namespace {

// Separators become "--", so comparing the list also checks how the entries are grouped.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
    }
    return texts;
}

// The file is closed on return, so a load that follows finds the whole content. A failed check
// leaves just this helper; the test is marked failed but goes on.
void writeFile(const QString &fileName, const QByteArray &content)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
}

/// The snapshots in the manager's menu, in menu order.
QList<Snapshot *> snapshotsOf(SnapshotManager &manager, QMainWindow &window)
{
    QList<Snapshot *> found;
    const QList<Snapshot *> all = window.findChildren<Snapshot *>();
    // The outer loop runs over the menu, which gives the menu's order. Separators and the fixed
    // entries match no snapshot, and a snapshot that is a child of the window but not in the menu
    // is left out.
    for (QAction *action : manager.menu()->actions()) {
        for (Snapshot *snapshot : all) {
            if (snapshot->showAction() == action) {
                found << snapshot;
            }
        }
    }
    return found;
}

// Gives the y values if the x values count 0, 1, 2 and so on. Otherwise it returns a single value
// that no expected column holds, so the caller's comparison fails.
QVector<double> ys(const QVector<QPointF> &points)
{
    QVector<double> values;
    for (int i = 0; i < points.size(); i++) {
        if (points[i].x() != i) {
            return { -12345 };
        }
        values << points[i].y();
    }
    return values;
}

/// Bytes the allocator has handed out and not got back (0 where it does not tell, as under a
/// sanitizer).
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    // glibc serves large requests by mmap and counts them in hblkhd, not in uordblks. Without the
    // second term, big vectors would not show.
    return info.uordblks + info.hblkhd;
}

/// The heap in use when the last critical message was logged: a rejected file's data is gone by
/// the time the load returns, but not while the rejection is reported.
size_t heapAtCritical = 0;
// The handler that was installed before recordHeapAtCritical, kept so that messages can be passed
// on and the handler put back afterwards.
QtMessageHandler testHandler = nullptr;

void recordHeapAtCritical(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtCriticalMsg) {
        // Measured before the message is passed on, so what the next handler allocates is not
        // counted. A later critical message overwrites the figure.
        heapAtCritical = heapInUse();
    }
    // Qt Test's own handler has to see the message, or ignoreMessage would not find it and the
    // test would fail.
    testHandler(type, context, text);
}

} // namespace

using Columns = QVector<QVector<double>>;

class TestSnapshotManager : public QObject, protected SnapshotFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menuFollowsTheList();
    void takesChannelBuffers();
    void takeActionDoesNotRepeat();
    void deleteIsDeferred();
    void clearDeletesAtOnce();
    void refusesSnapshotsMemoryCannotHold();

    void loadsGoodFiles_data();
    void loadsGoodFiles();
    void rejectsMalformedFiles_data();
    void rejectsMalformedFiles();
    void rejectsUnreadableFile();
    void rejectsTooManyColumns_data();
    void rejectsTooManyColumns();
    void rejectsTooManyLines_data();
    void rejectsTooManyLines();
    void sampleLimitIsWhatAChannelHolds();
    void refusesLinesOverTheLimit_data();
    void refusesLinesOverTheLimit();
    void refusesHugeLinesInBoundedMemory_data();
    void refusesHugeLinesInBoundedMemory();
    void loadsTheWidestDataLine();
    void memoryFollowsAcceptedData();
    void numbersAsTheFrameworkReadsThem_data();
    void numbersAsTheFrameworkReadsThem();
    void nameIsBaseName();
    void loadsSeveralFromDialog();
    void saveAndLoadRoundTrip();

private:
    void load(const QString &fileName);
};

void TestSnapshotManager::init()
{
    // Two channels of 1000 samples; takesChannelBuffers counts on both numbers.
    createFixture(2, 1000);
}

void TestSnapshotManager::cleanup()
{
    destroyFixture();
}

// Calls the slot by name, as the signal and slot system does. Within one thread the call is
// direct, so the outcome is there on return. The check tells that the slot was found and called,
// not that the file was accepted.
void TestSnapshotManager::load(const QString &fileName)
{
    QVERIFY(QMetaObject::invokeMethod(manager, "loadSnapshotFromFile", Q_ARG(QString, fileName)));
}

void TestSnapshotManager::menuFollowsTheList()
{
    QCOMPARE(manager->menu()->title(), QStringLiteral("&Snapshots"));
    QCOMPARE(menuTexts(manager->menu()), (QStringList{ "&Take Snapshot", "&Load Snapshots" }));
    // With no snapshot in the list there is nothing unsaved.
    QVERIFY(manager->isAllSaved());

    QAction *take = manager->takeSnapshotAction();
    QCOMPARE(take->toolTip(), QStringLiteral("Take a snapshot of current plot"));
    QCOMPARE(take->shortcut(), QKeySequence(Qt::Key_F5));
    take->trigger();
    const QStringList texts = menuTexts(manager->menu());
    // The two fixed entries, a separator, the snapshot, another separator and the entry that
    // clears the list.
    QCOMPARE(texts.size(), 6);
    QCOMPARE(texts[0], QStringLiteral("&Take Snapshot"));
    QCOMPARE(texts[1], QStringLiteral("&Load Snapshots"));
    QCOMPARE(texts[2], QStringLiteral("--"));
    // The name holds the time of day, so its form is checked and not its digits. The star marks it
    // unsaved.
    QVERIFY2(QRegularExpression("^Snapshot \\[\\d\\d:\\d\\d:\\d\\d\\]\\*$")
                     .match(texts[3])
                     .hasMatch(),
            qPrintable(texts[3]));
    QCOMPARE(texts[4], QStringLiteral("--"));
    QCOMPARE(texts[5], QStringLiteral("&Clear Snapshots"));
    QVERIFY(!manager->isAllSaved());

    // Two snapshots within the same second share a name; both are kept.
    take->trigger();
    QList<Snapshot *> list = snapshotsOf(*manager, *window);
    QCOMPARE(list.size(), 2);

    for (Snapshot *snapshot : list) {
        // The two may share a name, so their addresses serve as file names that differ.
        snapshot->save(dir->filePath(QString::number(quintptr(snapshot))));
    }
    QVERIFY(manager->isAllSaved());
}

void TestSnapshotManager::takesChannelBuffers()
{
    // The block holds one channel after the other: 1000 to 2499 for the first, 2000 to 3499 for
    // the second. That is 500 samples more than a channel keeps, so the first 500 of each must
    // drop out.
    QVector<double> block;
    for (int ch = 0; ch < 2; ch++) {
        for (int i = 0; i < 1500; i++) {
            block << (ch + 1) * 1000.0 + i;
        }
    }
    // The size passed is that of the whole block, 3000 values for both channels together.
    channels->addData(block.data(), unsigned(block.size()));
    channels->infoModel()->setData(
            channels->infoModel()->index(1, 0), QStringLiteral("Volts"), Qt::EditRole);

    Snapshot *snapshot = manager->makeSnapshot();
    // A snapshot from makeSnapshot is not in the manager's list, so the test deletes it. Its
    // parent is the window, but a deleted child leaves its parent, so it is not deleted twice.
    QScopedPointer<Snapshot> owner(snapshot);
    QVERIFY(manager->isAllSaved()); // not in the list
    QCOMPARE(menuTexts(manager->menu()).size(), 2);

    QCOMPARE(snapshot->data.size(), 2);
    for (int ch = 0; ch < 2; ch++) {
        QCOMPARE(snapshot->data[ch].size(), 1000);
        QVector<double> expected;
        // The newest 1000 samples: for the first channel 1500 to 2499.
        for (int i = 500; i < 1500; i++) {
            expected << (ch + 1) * 1000.0 + i;
        }
        QCOMPARE(ys(snapshot->data[ch]), expected);
    }
    QCOMPARE(snapshot->channelName(0), QStringLiteral("Channel 1"));
    QCOMPARE(snapshot->channelName(1), QStringLiteral("Volts"));
    QCOMPARE(snapshot->parent(), window);

    // A frozen copy: later data and renames do not reach it.
    channels->addData(block.data(), unsigned(block.size()));
    channels->infoModel()->setData(
            channels->infoModel()->index(1, 0), QStringLiteral("Amps"), Qt::EditRole);
    // The last sample taken, 1000 + 1499. Had the snapshot followed the buffer, the renamed
    // channel below would show as well.
    QCOMPARE(snapshot->data[0][999].y(), 2499.0);
    QCOMPARE(snapshot->channelName(1), QStringLiteral("Volts"));
}

// Holding F5 must take one snapshot, not one per key repeat.
void TestSnapshotManager::takeActionDoesNotRepeat()
{
    QVERIFY(!manager->takeSnapshotAction()->autoRepeat());

    // A shortcut works through a widget that has the action and whose window is active, hence the
    // wait below.
    window->addAction(manager->takeSnapshotAction());
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));

    QWindow *handle = window->windowHandle();
    // Goes in at the window level, where shortcuts are matched. The last argument tells a repeat
    // from a real press: one press, five repeats and a release must give one snapshot.
    qt_handleKeyEvent(handle, QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, QString(), false);
    for (int i = 0; i < 5; i++) {
        qt_handleKeyEvent(handle, QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, QString(), true);
    }
    qt_handleKeyEvent(handle, QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier, QString(), false);
    QCOMPARE(snapshotsOf(*manager, *window).size(), 1);
}

void TestSnapshotManager::deleteIsDeferred()
{
    manager->takeSnapshotAction()->trigger();
    manager->takeSnapshotAction()->trigger();
    QList<Snapshot *> list = snapshotsOf(*manager, *window);
    QCOMPARE(list.size(), 2);
    // A QPointer turns null when its object is deleted, which shows the moment of deletion.
    QPointer<Snapshot> first = list[0];
    list[0]->setName(QStringLiteral("first"));

    // The request comes from the snapshot's own action. Deleting the snapshot at once would
    // destroy objects whose signal is still being handled, so deletion has to wait.
    first->deleteAction()->trigger();
    // Still alive when the request returns, but gone from the menu.
    QVERIFY(first);
    QCOMPARE(snapshotsOf(*manager, *window), QList<Snapshot *>{ list[1] });
    // Deferred deletes wait for the event loop, which does not run here, so they are delivered by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);

    list[1]->deleteAction()->trigger();
    // With the last snapshot gone, the separators and the clear entry go too, and the unsaved
    // snapshot no longer counts.
    QCOMPARE(menuTexts(manager->menu()), (QStringList{ "&Take Snapshot", "&Load Snapshots" }));
    QVERIFY(manager->isAllSaved());
}

void TestSnapshotManager::clearDeletesAtOnce()
{
    manager->takeSnapshotAction()->trigger();
    QPointer<Snapshot> snapshot = snapshotsOf(*manager, *window).value(0);
    QVERIFY(snapshot);

    QAction *clear = manager->menu()->actions().last();
    QCOMPARE(clear->text(), QStringLiteral("&Clear Snapshots"));
    QCOMPARE(clear->toolTip(), QStringLiteral("Delete all snapshots"));
    clear->trigger();
    // No events are processed in between, so unlike a single delete this one must be done when the
    // action returns.
    QVERIFY(!snapshot);
    QCOMPARE(menuTexts(manager->menu()), (QStringList{ "&Take Snapshot", "&Load Snapshots" }));
    QVERIFY(manager->isAllSaved());
}

// A snapshot that needs more memory than is left is refused with a message, taken or loaded;
// the snapshots made before stay, and the next one that fits is made again.
void TestSnapshotManager::refusesSnapshotsMemoryCannotHold()
{
    if (!AddressSpaceLimit::canBeUsed())
        QSKIP("The address sanitizer needs more address space as it goes.");
    // 32 channels of 100,000 samples: 51 MB for a snapshot's points.
    channels->setNumOfChannels(32);
    channels->setNumOfSamples(100000);
    // Taken before the limit is set: it gives the file to load later and a snapshot that must
    // outlive the refusals.
    manager->takeSnapshotAction()->trigger();
    QList<Snapshot *> list = snapshotsOf(*manager, *window);
    QCOMPARE(list.size(), 1);
    const QString fileName = dir->filePath("wide.csv");
    list[0]->save(fileName);
    const QStringList menu = menuTexts(manager->menu());

    {
        // 16 MiB is less than the 51.2 MB of points (32 * 100000 * 16 bytes), while a single
        // channel's 1.6 MB is well below it. Memory may thus run out when some channels are
        // already done.
        AddressSpaceLimit limit(16 << 20);
        // Without the limit the snapshots would be made, and the checks below would say nothing.
        QVERIFY(limit.isSet());
        const QString message =
                QStringLiteral("Not enough memory for a snapshot of 32 channels × 100000 samples.");
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(message));
        manager->takeSnapshotAction()->trigger();
        // As File > Export CSV asks for one.
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(message));
        // The caller gets a null pointer when the memory is not there, and so has to check for it.
        QCOMPARE(manager->makeSnapshot(), nullptr);
        // The sample count is left open, as this message need not name the full 100000. The file
        // name is escaped because its dots would otherwise match any character.
        QTest::ignoreMessage(QtCriticalMsg,
                QRegularExpression(QStringLiteral("^Not enough memory for a snapshot of 32 "
                                                  "channels × \\d+ samples - \"%1\" is not "
                                                  "loaded.$")
                                           .arg(QRegularExpression::escape(fileName))));
        load(fileName);
    }
    QCOMPARE(menuTexts(manager->menu()), menu);
    // A snapshot given up halfway would still be among the window's children, so the menu alone is
    // not enough to check.
    QCOMPARE(window->findChildren<Snapshot *>(), list);

    manager->takeSnapshotAction()->trigger();
    load(fileName);
    manager->updateMenu();
    list = snapshotsOf(*manager, *window);
    // The first one, the one just taken and the loaded one, in that order.
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[2]->data.size(), 32);
    QCOMPARE(list[2]->data[31].size(), 100000);
}

void TestSnapshotManager::loadsGoodFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<Columns>("columns");

    QTest::newRow("plain") << QByteArray("a,b\n1,2\n3,4\n") << QStringList{ "a", "b" }
                           << Columns{ { 1, 3 }, { 2, 4 } };
    QTest::newRow("last line without line feed")
            << QByteArray("a,b\n1,2\n3,4") << QStringList{ "a", "b" }
            << Columns{ { 1, 3 }, { 2, 4 } };
    QTest::newRow("CRLF") << QByteArray("a,b\r\n1,2\r\n3,4\r\n") << QStringList{ "a", "b" }
                          << Columns{ { 1, 3 }, { 2, 4 } };
    QTest::newRow("CRLF, last line without line end")
            << QByteArray("a,b\r\n1,2\r\n3,4") << QStringList{ "a", "b" }
            << Columns{ { 1, 3 }, { 2, 4 } };
    // Split after the byte-order mark, as the "a" that follows is a hex digit and would be read
    // into the escape.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "a,b\n1,2\n")
                                     << QStringList{ "a", "b" } << Columns{ { 1 }, { 2 } };
    QTest::newRow("byte-order mark, CRLF, header only") << QByteArray("\xEF\xBB\xBF"
                                                                      "x\r\n")
                                                        << QStringList{ "x" } << Columns{ {} };
    QTest::newRow("header only") << QByteArray("a,b\n") << QStringList{ "a", "b" }
                                 << Columns{ {}, {} };
    QTest::newRow("header without line end")
            << QByteArray("a,,b") << QStringList{ "a", "", "b" } << Columns{ {}, {}, {} };
    // An empty file reads as a header with one empty name: one channel without samples.
    QTest::newRow("empty file") << QByteArray() << QStringList{ "" } << Columns{ {} };
    QTest::newRow("spaces around numbers")
            << QByteArray("a,b\n 1 ,\t2\n-3e2 , +4.5\n") << QStringList{ "a", "b" }
            << Columns{ { 1, -300 }, { 2, 4.5 } };
    QTest::newRow("names kept as they are")
            << QByteArray(" a ,Temperatur \xC2\xB0"
                          "C\n1,2\n")
            << QStringList{ " a ", "Temperatur °C" } << Columns{ { 1 }, { 2 } };
    QTest::newRow("one channel") << QByteArray("v\n1\n2\n3\n") << QStringList{ "v" }
                                 << Columns{ { 1, 2, 3 } };
    QTest::newRow("large integers") << QByteArray("a\n16777215\n4294967295\n") << QStringList{ "a" }
                                    << Columns{ { 16777215, 4294967295 } };
    // Doubled quotes inside a quoted name stand for one, and a quoted empty text is an empty name.
    QTest::newRow("quoted names") << QByteArray(R"("Volts, DC","say ""hi""",c,"")"
                                                "\n1,2,3,4\n")
                                  << QStringList{ "Volts, DC", "say \"hi\"", "c", "" }
                                  << Columns{ { 1 }, { 2 }, { 3 }, { 4 } };
    QTest::newRow("quoted name over two lines")
            << QByteArray("\"two\nlines\",b\n1,2\n") << QStringList{ "two\nlines", "b" }
            << Columns{ { 1 }, { 2 } };
    // The line break inside the name comes back as a single line feed, though the file has CRLF
    // there.
    QTest::newRow("quoted name over two lines, CRLF")
            << QByteArray("\"two\r\nlines\",b\r\n1,2\r\n") << QStringList{ "two\nlines", "b" }
            << Columns{ { 1 }, { 2 } };
    QTest::newRow("byte-order mark before a quoted name")
            << QByteArray("\xEF\xBB\xBF\"a,b\"\n1\n") << QStringList{ "a,b" } << Columns{ { 1 } };
    // Headers without quoting read as they always did.
    QTest::newRow("quotes inside names")
            << QByteArray("say \"hi\",x\"\n1,2\n") << QStringList{ "say \"hi\"", "x\"" }
            << Columns{ { 1 }, { 2 } };
    // A closing quote must be followed by a comma or the line end. Here a "b" follows, so the
    // header is split at its commas and the quotes stay in the name.
    QTest::newRow("quote that does not end the name")
            << QByteArray("\"a\"b,c\n1,2\n") << QStringList{ "\"a\"b", "c" }
            << Columns{ { 1 }, { 2 } };
    // The search for the closing quote must not swallow the data: the first line alone is the
    // header, split at its comma, and both data lines are kept.
    QTest::newRow("quote that never closes")
            << QByteArray("\"a,b\n1,2\n3,4\n") << QStringList{ "\"a", "b" }
            << Columns{ { 1, 3 }, { 2, 4 } };
    QTest::newRow("quote that never closes, CRLF")
            << QByteArray("\"a,b\r\n1,2\r\n3,4") << QStringList{ "\"a", "b" }
            << Columns{ { 1, 3 }, { 2, 4 } };
    // Quotes that earlier versions wrote as part of names: quoting would give fewer names than
    // there are columns.
    QTest::newRow("quotes of an earlier version")
            << QByteArray("\"a,b\",c\n1,2,3\n") << QStringList{ "\"a", "b\"", "c" }
            << Columns{ { 1 }, { 2 }, { 3 } };
    QTest::newRow("quotes of an earlier version, with spaces")
            << QByteArray("\"x, y\",z,w\n1,2,3,4\n") << QStringList{ "\"x", " y\"", "z", "w" }
            << Columns{ { 1 }, { 2 }, { 3 }, { 4 } };
    // With no data line to count fields in, the quoted reading stands.
    QTest::newRow("quoted names, header only")
            << QByteArray("\"a,b\",c\n") << QStringList{ "a,b", "c" } << Columns{ {}, {} };
    // A carriage return that is not before a line feed does not end the line.
    QTest::newRow("carriage return inside a name")
            << QByteArray("cr\rname,b\n1,2\n") << QStringList{ "cr\rname", "b" }
            << Columns{ { 1 }, { 2 } };
    QTest::newRow("carriage return inside a quoted name, CRLF")
            << QByteArray("\"cr\rname\",b\r\n1,2\r\n") << QStringList{ "cr\rname", "b" }
            << Columns{ { 1 }, { 2 } };
    // Stray carriage returns next to a number pass as white space.
    QTest::newRow("carriage return inside data")
            << QByteArray("a,b\n1\r,2\r\r\n") << QStringList{ "a", "b" } << Columns{ { 1 }, { 2 } };
    // One comma fewer than the limit separates as many empty names as the limit allows. In the
    // data line each comma becomes "1," and a last "1" fills the final column.
    QTest::newRow("as many columns as a snapshot holds") << QByteArray(maxSnapshotColumns - 1, ',')
                    + "\n" + QByteArray(maxSnapshotColumns - 1, ',').replace(",", "1,")
                    + "1\n" << QStringList(QVector<QString>(maxSnapshotColumns).toList())
                                                         << Columns(maxSnapshotColumns, { 1 });
}

void TestSnapshotManager::loadsGoodFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, names);
    QFETCH(Columns, columns);

    const QString fileName = dir->filePath("good.csv");
    writeFile(fileName, content);
    load(fileName);
    // The load slot was called directly, so the menu that snapshotsOf reads is brought up to date
    // first.
    manager->updateMenu();

    const QList<Snapshot *> list = snapshotsOf(*manager, *window);
    QCOMPARE(list.size(), 1);
    Snapshot *snapshot = list[0];
    QCOMPARE(snapshot->name(), QStringLiteral("good"));
    // A loaded snapshot starts as unsaved, although its data came from a file.
    QVERIFY(!snapshot->isSaved());
    QVERIFY(!manager->isAllSaved());
    QCOMPARE(snapshot->infoModel()->channelNames(), names);
    QCOMPARE(snapshot->data.size(), columns.size());
    // A fresh model of the same width supplies the default colours to compare with.
    const ChannelInfoModel defaults(unsigned(columns.size()));
    for (int ch = 0; ch < columns.size(); ch++) {
        QCOMPARE(ys(snapshot->data[ch]), columns[ch]);
        // Default colours, all visible.
        QCOMPARE(snapshot->infoModel()->color(ch), defaults.color(ch));
        QVERIFY(snapshot->infoModel()->isVisible(ch));
    }
}

void TestSnapshotManager::rejectsMalformedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    const QString columnCount =
            QStringLiteral("Parsing error at line  %1 : number of columns is not consistent.");
    const QString conversion = QStringLiteral(
            "Parsing error at line  %1 , column  %2 : can't convert \" \"%3\" \" to double.");

    QTest::newRow("missing column") << QByteArray("a,b\n1,2\n3\n") << columnCount.arg(2);
    QTest::newRow("extra column") << QByteArray("a,b\n1,2,3\n") << columnCount.arg(1);
    // What an unquoted name with a comma leads to: one channel, but a header that reads as two.
    QTest::newRow("comma in a name") << QByteArray("a,b\n1\n") << columnCount.arg(1);
    // A blank line has one empty field, which is one too few for two channels.
    QTest::newRow("blank line among data") << QByteArray("a,b\n1,2\n\n3,4\n") << columnCount.arg(2);
    QTest::newRow("blank line after data") << QByteArray("a,b\n1,2\n\n") << columnCount.arg(2);
    // With one channel the blank line has the right number of fields, so it fails at the
    // conversion instead.
    QTest::newRow("blank line, one channel")
            << QByteArray("a\n1\n\n2\n") << conversion.arg(2).arg(0).arg("");
    QTest::newRow("letters") << QByteArray("a,b\n1,2\n3,4\n5,x\n")
                             << conversion.arg(3).arg(1).arg("x");
    QTest::newRow("letters in the last line without line end")
            << QByteArray("a,b\n1,2\n3,4\n5,xyz") << conversion.arg(3).arg(1).arg("xyz");
    QTest::newRow("empty field") << QByteArray("a,b\n,2\n") << conversion.arg(1).arg(0).arg("");
    QTest::newRow("hexadecimal") << QByteArray("a\n0x10\n") << conversion.arg(1).arg(0).arg("0x10");
    // A number too large for a double is refused, not read as infinity.
    QTest::newRow("overflow") << QByteArray("a\n1e999\n") << conversion.arg(1).arg(0).arg("1e999");
    QTest::newRow("number and text")
            << QByteArray("a\n12abc\n") << conversion.arg(1).arg(0).arg("12abc");
    // The line number must stay right deep into the file, and the 5000 good lines before must
    // leave no snapshot behind.
    QTest::newRow("bad line after many good ones")
            << QByteArray("a\n" + QByteArray("1\n").repeated(5000) + "?\n")
            << conversion.arg(5001).arg(0).arg("?");
}

void TestSnapshotManager::rejectsMalformedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    const QString fileName = dir->filePath("bad.csv");
    writeFile(fileName, content);
    QTest::ignoreMessage(QtCriticalMsg, qPrintable(message));
    load(fileName);
    manager->updateMenu();
    QVERIFY(snapshotsOf(*manager, *window).isEmpty());
    // Also finds a snapshot that was made but not listed.
    QVERIFY(window->findChildren<Snapshot *>().isEmpty());
}

void TestSnapshotManager::rejectsUnreadableFile()
{
    const QString fileName = dir->filePath("nothing.csv");
    QTest::ignoreMessage(
            QtCriticalMsg, qPrintable(QStringLiteral("Couldn't open file:  \"%1\"").arg(fileName)));
    // The second message is the system's reason, whose wording may differ, so any quoted text will
    // do.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^\".+\"$"));
    load(fileName);
    QVERIFY(window->findChildren<Snapshot *>().isEmpty());
}

void TestSnapshotManager::rejectsTooManyColumns_data()
{
    QTest::addColumn<QByteArray>("header");

    // As many commas as the limit separate one name more than the limit.
    QTest::newRow("one too many") << QByteArray(maxSnapshotColumns, ',');
    QTest::newRow("a million names") << QByteArray("a,").repeated(1000000) + 'a';
    // The opening quote makes the reader look for a continued name first; the width must be
    // refused all the same.
    QTest::newRow("a quote that never closes")
            << QByteArray("\"") + QByteArray(maxSnapshotColumns, ',');
    QTest::newRow("over two lines") << QByteArray("\"a\nb\"") + QByteArray(maxSnapshotColumns, ',');
}

// A file wider than a snapshot can be is refused before its names are kept.
void TestSnapshotManager::rejectsTooManyColumns()
{
    QFETCH(QByteArray, header);
    const QString fileName = dir->filePath("wide.csv");
    writeFile(fileName, header + "\n1\n");

    // Taken after the file is written and the test's own data exists, so the growth is that of the
    // load.
    const size_t before = heapInUse();
    // Cleared so that a figure from an earlier test can't stand in for this one.
    heapAtCritical = 0;
    // Returns the handler in use so far, which recordHeapAtCritical needs to pass messages on.
    testHandler = qInstallMessageHandler(recordHeapAtCritical);
    QTest::ignoreMessage(QtCriticalMsg,
            qPrintable(QStringLiteral("Too many columns in \"%1\" - a snapshot holds at most %2 "
                                      "channels.")
                               .arg(fileName)
                               .arg(maxSnapshotColumns)));
    load(fileName);
    qInstallMessageHandler(testHandler);
    QVERIFY(window->findChildren<Snapshot *>().isEmpty());
    // Zero means the allocator does not tell, and then there is nothing to compare.
    if (before != 0) {
        const qint64 growth = qint64(heapAtCritical) - qint64(before);
        // The bound grows with the header: for a million names it has 2,000,001 bytes, which
        // allows about 33 MB.
        QVERIFY2(growth < 16 * header.size() + (1 << 20), qPrintable(QString::number(growth)));
    }
}

void TestSnapshotManager::rejectsTooManyLines_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("message");

    // Blank lines are the fewest bytes a line takes: at the limit the lines are parsed (and the
    // first one fails), past it the file is refused before any is.
    QTest::newRow("as many as a channel holds")
            << maxSnapshotSamples
            << QStringLiteral("Parsing error at line  1 , column  0 : can't convert \" \"\" \" to "
                              "double.");
    QTest::newRow("one more")
            << maxSnapshotSamples + 1
            << QStringLiteral("Too many lines in \"%1\" - a snapshot holds at most %2 samples per "
                              "channel.");
}

void TestSnapshotManager::rejectsTooManyLines()
{
    QFETCH(int, lines);
    QFETCH(QString, message);

    const QString fileName = dir->filePath("long.csv");
    {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a\n");
        const QByteArray chunk(1 << 20, '\n');
        // Written in chunks of 1 MiB, the last one cut to what is left, so the test does not hold
        // the whole file itself.
        for (int left = lines; left > 0; left -= chunk.size()) {
            QCOMPARE(file.write(chunk.constData(), std::min(left, chunk.size())),
                    qint64(std::min(left, chunk.size())));
        }
    }

    const size_t before = heapInUse();
    heapAtCritical = 0;
    testHandler = qInstallMessageHandler(recordHeapAtCritical);
    QTest::ignoreMessage(QtCriticalMsg, qPrintable(message.arg(fileName).arg(maxSnapshotSamples)));
    load(fileName);
    qInstallMessageHandler(testHandler);
    // Takes a byte for each line, so the big file goes as soon as it has been read.
    QFile::remove(fileName);
    QVERIFY(window->findChildren<Snapshot *>().isEmpty());
    if (before != 0) {
        const qint64 growth = qint64(heapAtCritical) - qint64(before);
        // A fixed 8 MiB, whatever the number of lines: neither the file's text nor room for its
        // samples may be held when it is refused.
        QVERIFY2(growth < 8 << 20, qPrintable(QString::number(growth)));
    }
}

// The line limit is the most points the framework's vector can hold: one more cannot be had.
void TestSnapshotManager::sampleLimitIsWhatAChannelHolds()
{
    QVector<QPointF> points;
    points.reserve(maxSnapshotSamples);
    QCOMPARE(points.capacity(), maxSnapshotSamples);
    // Gives the first block back, so that the refusal below is not for want of the memory it
    // takes.
    points = QVector<QPointF>();
    QVERIFY_EXCEPTION_THROWN(points.reserve(maxSnapshotSamples + 1), std::bad_alloc);
}

void TestSnapshotManager::refusesLinesOverTheLimit_data()
{
    QTest::addColumn<qint64>("headerLimit");
    QTest::addColumn<QByteArray>("content");
    // Empty for a file that loads.
    QTest::addColumn<QString>("message");

    const QString header = QStringLiteral("Parsing error at header line  1 : the line is longer "
                                          "than %1 bytes, the most that 4096 names take.");
    const QString data = QStringLiteral("Parsing error at line  %1 : the line is longer than 10 "
                                        "bytes, the most that 4096 numbers take.");
    // "abcd,efghi" is exactly 10 bytes; its CRLF does not count towards the limit. One letter more
    // in the next row is too much.
    QTest::newRow("header line at the limit")
            << qint64(10) << QByteArray("abcd,efghi\r\n1,2\n") << QString();
    QTest::newRow("header line over the limit")
            << qint64(10) << QByteArray("abcd,efghij\n1,2\n") << header.arg(10);
    QTest::newRow("header without line end over the limit")
            << qint64(10) << QByteArray("abcd,efghij") << header.arg(10);
    QTest::newRow("data line at the limit")
            << qint64(10) << QByteArray("a,b\n1234,56789\r\n1,2\n") << QString();
    QTest::newRow("data line over the limit")
            << qint64(10) << QByteArray("a,b\n1,2\n12345,67890\n3,4\n") << data.arg(2);
    QTest::newRow("last data line without line end over the limit")
            << qint64(10) << QByteArray("a,b\n1,2\n12345,67890") << data.arg(2);
    // A continued name may take a whole header line; a longer line is no part of the header,
    // so the first line is the header and the long line the first data line.
    QTest::newRow("continued name at the limit")
            << qint64(20) << "\"a\n" + QByteArray(17, 'b') + "\",c\n1,2\n"
            << QString();
    QTest::newRow("continued name over the limit")
            << qint64(20) << "\"a\n" + QByteArray(18, 'b') + "\",c\n1,2\n"
            << data.arg(1);
}

// Lines are read with a limit on their length: for the test much smaller than for the widest
// file a snapshot can have.
void TestSnapshotManager::refusesLinesOverTheLimit()
{
    QFETCH(qint64, headerLimit);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    SnapshotLineLimits limits;
    limits.header = headerLimit;
    limits.data = 10;
    // Must be set before the load, which reads its lines by these limits.
    manager->setLineLimits(limits);
    const QString fileName = dir->filePath("long.csv");
    writeFile(fileName, content);
    if (!message.isEmpty()) {
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(message));
    }
    load(fileName);
    // One snapshot where no message is expected, none where the file is refused.
    QCOMPARE(window->findChildren<Snapshot *>().size(), message.isEmpty() ? 1 : 0);
}

void TestSnapshotManager::refusesHugeLinesInBoundedMemory_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QString>("message");

    // The data limit stays at its default here, and the message has to state it.
    const QString data = QStringLiteral("Parsing error at line  1 : the line is longer than %1 "
                                        "bytes, the most that 4096 numbers take.")
                                 .arg(SnapshotLineLimits().data);
    QTest::newRow("header line") << QByteArray()
                                 << QStringLiteral("Parsing error at header line  1 : the line is "
                                                   "longer than %1 bytes, the most that 4096 names "
                                                   "take.")
                                            .arg(1 << 20);
    // The open quote asks for a second line, but the huge one is over the header limit. So it is
    // treated as the first data line and gets that message.
    QTest::newRow("continued name") << QByteArray("\"a,b\n") << data;
    QTest::newRow("data line") << QByteArray("a,b\n") << data;
}

// A line of many megabytes is refused having read little more of it than the limit, and having
// kept less than that.
void TestSnapshotManager::refusesHugeLinesInBoundedMemory()
{
    QFETCH(QByteArray, start);
    QFETCH(QString, message);

    SnapshotLineLimits limits;
    limits.header = 1 << 20;
    manager->setLineLimits(limits);
    const QString fileName = dir->filePath("huge.csv");
    // The line of 32 MiB is far longer than both limits, so holding it whole would exceed the
    // bound below.
    writeFile(fileName, start + QByteArray(32 << 20, '1') + "\n1,2\n");

    const size_t before = heapInUse();
    heapAtCritical = 0;
    testHandler = qInstallMessageHandler(recordHeapAtCritical);
    QTest::ignoreMessage(QtCriticalMsg, qPrintable(message));
    load(fileName);
    qInstallMessageHandler(testHandler);
    QVERIFY(window->findChildren<Snapshot *>().isEmpty());
    if (before != 0) {
        const qint64 growth = qint64(heapAtCritical) - qint64(before);
        // The default data limit is 4,415,487 bytes, so about 8.8 MB are allowed, against more
        // than 33 MB for the line.
        QVERIFY2(growth < 2 * limits.data, qPrintable(QString::number(growth)));
    }
}

// 4096 numbers of the longest text worth reading (each double is written exactly in fewer
// characters) make the longest data line: it loads, and a byte more is refused.
void TestSnapshotManager::loadsTheWidestDataLine()
{
    // 2^-1074 exactly: 1074 decimals, of which the last 751 are the digits of 5^1074.
    QByteArray fives = "1";
    // Multiplies a decimal text by 5, 1074 times, since 2^-1074 is 5^1074 / 10^1074. It goes from
    // the last digit to the first: "25" gives 5 with carry 2, then 2 * 5 + 2 = 12 gives 2 with
    // carry 1, and the 1 is put in front: "125".
    for (int i = 0; i < 1074; i++) {
        int carry = 0;
        for (int k = fives.size() - 1; k >= 0; k--) {
            const int digit = (fives[k] - '0') * 5 + carry;
            fives[k] = char('0' + digit % 10);
            carry = digit / 10;
        }
        // The carry is at most 4 (9 * 5 + 4 = 49), so one digit in front is enough.
        if (carry != 0) {
            fives.prepend(char('0' + carry));
        }
    }
    // 751 digits need 323 zeros before them to fill the 1074 decimals. With the sign, the leading
    // zero and the point that makes 1077 characters.
    const QByteArray smallest = "-0." + QByteArray(1074 - fives.size(), '0') + fives;
    QCOMPARE(smallest.size(), int(SnapshotLineLimits::maxNumberLength));

    QByteArray line = smallest;
    for (int i = 1; i < maxSnapshotColumns; i++) {
        line += ',' + smallest;
    }
    // 4096 numbers of 1077 characters and 4095 commas: 4,415,487 bytes.
    QCOMPARE(line.size(), int(SnapshotLineLimits().data));
    const QByteArray header = QByteArray(maxSnapshotColumns - 1, ',') + '\n';
    writeFile(dir->filePath("widest.csv"), header + line + "\r\n");
    // A blank after a number is allowed as such, so this file can be refused for nothing but its
    // one byte too many.
    writeFile(dir->filePath("wider.csv"), header + line + " \r\n");

    load(dir->filePath("widest.csv"));
    const QList<Snapshot *> loaded = window->findChildren<Snapshot *>();
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded[0]->data.size(), maxSnapshotColumns);
    // The last column shows that the line was read to its end, and that the long text gave the
    // smallest denormal and not zero.
    QCOMPARE(loaded[0]->data.last().value(0).y(), -std::numeric_limits<double>::denorm_min());

    QTest::ignoreMessage(QtCriticalMsg,
            qPrintable(QStringLiteral("Parsing error at line  1 : the line is longer than %1 "
                                      "bytes, the most that 4096 numbers take.")
                               .arg(line.size())));
    load(dir->filePath("wider.csv"));
    // Still the one from the first file.
    QCOMPARE(window->findChildren<Snapshot *>().size(), 1);
}

void TestSnapshotManager::memoryFollowsAcceptedData()
{
    if (heapInUse() == 0) {
        QSKIP("The allocator does not report its use here.");
    }
    // Many channels and many lines, but not one good line: nothing worth keeping.
    const int width = maxSnapshotColumns - 1;
    const QByteArray content = QByteArray(width, ',') + '\n' + QByteArray(width, '\n');
    const QString fileName = dir->filePath("wide.csv");
    writeFile(fileName, content);

    const size_t before = heapInUse();
    heapAtCritical = 0;
    testHandler = qInstallMessageHandler(recordHeapAtCritical);
    // The first blank line has one field instead of 4096, so the file is refused there.
    load(fileName);
    qInstallMessageHandler(testHandler);

    // Shows that a critical message was logged at all; otherwise the growth would be computed from
    // zero and pass.
    QVERIFY(heapAtCritical != 0);
    const qint64 growth = qint64(heapAtCritical) - qint64(before);
    // 32 bytes for each byte of the file, about 262 kB.
    QVERIFY2(growth < 32 * content.size(), qPrintable(QString::number(growth)));
    QVERIFY(window->findChildren<Snapshot *>().isEmpty());
}

void TestSnapshotManager::numbersAsTheFrameworkReadsThem_data()
{
    QTest::addColumn<QByteArray>("field");
    // The text is both the row's name and the field. No results are listed: the test asks the
    // framework at run time, so rows may be valid or invalid.
    for (const char *text : { "1", "-0", "2.5e-3", "1.", ".5", "+4", " 3 ", "nan", "inf", "-inf",
                 "+inf", "NaN", "NAN", "-nan", "+nan", "nan(123)", "INF", "Inf", "-INF", "Infinity",
                 "infinity", "-Infinity", "1e", "1e-400", "4.9e-324", "0x1p3", " ", "1 2" }) {
        QTest::newRow(text) << QByteArray(text);
    }
}

void TestSnapshotManager::numbersAsTheFrameworkReadsThem()
{
    QFETCH(QByteArray, field);
    bool ok = false;
    // The framework's answer decides both the value to expect and whether the file should load.
    const double expected = field.toDouble(&ok);

    const QString fileName = dir->filePath("number.csv");
    writeFile(fileName, "a\n" + field + '\n');
    // Announced for refused fields alone, since a message that does not come fails the test.
    if (!ok) {
        QTest::ignoreMessage(QtCriticalMsg,
                qPrintable(QStringLiteral("Parsing error at line  1 , column  0 : can't convert "
                                          "\" \"%1\" \" to double.")
                                   .arg(QString::fromLatin1(field))));
    }
    load(fileName);

    const QList<Snapshot *> loaded = window->findChildren<Snapshot *>();
    QCOMPARE(loaded.size(), ok ? 1 : 0);
    if (ok) {
        const double value = loaded[0]->data.value(0).value(0).y();
        // Checked by itself, as comparing values does not tell -0 from 0 and NaN can't be compared
        // for equality.
        QCOMPARE(std::signbit(value), std::signbit(expected));
        if (std::isnan(expected)) {
            QVERIFY(std::isnan(value));
        } else {
            QCOMPARE(value, expected);
        }
    }
}

void TestSnapshotManager::nameIsBaseName()
{
    const QString fileName = dir->filePath("run.2.csv");
    writeFile(fileName, "a\n1\n");
    load(fileName);
    // The name ends at the first dot, so "run.2.csv" gives "run" and not "run.2".
    QCOMPARE(window->findChildren<Snapshot *>().value(0)->name(), QStringLiteral("run"));
}

void TestSnapshotManager::loadsSeveralFromDialog()
{
    writeFile(dir->filePath("one.csv"), "a\n1\n");
    // The bad file stands in the middle: it must be reported without keeping the third from being
    // loaded.
    writeFile(dir->filePath("two.csv"), "a\nbad\n");
    writeFile(dir->filePath("three.csv"), "a\n3\n");

    QString title;
    // Starts with a mode other than the expected one, so the check below fails if the dialog was
    // never seen.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    // The dialog blocks inside the trigger below, so its answer has to be arranged first. Title
    // and mode are copied out while the dialog exists.
    ModalAnswers::shared().chooseFile(
            QStringLiteral("\"%1\" \"%2\" \"%3\"")
                    .arg(dir->filePath("one.csv"), dir->filePath("two.csv"),
                            dir->filePath("three.csv")),
            [&](QFileDialog *dialog) {
                title = dialog->windowTitle();
                mode = dialog->fileMode();
            });
    QTest::ignoreMessage(QtCriticalMsg,
            "Parsing error at line  1 , column  0 : can't convert \" \"bad\" \" to double.");
    QAction *load = manager->menu()->actions().at(1);
    QCOMPARE(load->toolTip(), QStringLiteral("Load snapshots from CSV files"));
    load->trigger();
    QCOMPARE(title, QStringLiteral("Load CSV File"));
    QCOMPARE(mode, QFileDialog::ExistingFiles);

    // The menu is rebuilt once, after all files.
    const QList<Snapshot *> list = snapshotsOf(*manager, *window);
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0]->displayName(), QStringLiteral("one*"));
    QCOMPARE(list[1]->displayName(), QStringLiteral("three*"));

    // A cancelled dialog loads nothing.
    answerModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    load->trigger();
    QCOMPARE(snapshotsOf(*manager, *window).size(), 2);
}

void TestSnapshotManager::saveAndLoadRoundTrip()
{
    const unsigned numOfSamples = 100000;
    channels->setNumOfChannels(8);
    channels->setNumOfSamples(numOfSamples);
    QVector<double> block(8 * numOfSamples);
    for (int i = 0; i < block.size(); i++) {
        // Mixes three kinds of values: products with many digits, negative fractions, and integers
        // from 16777217 on, the first integer a float can't hold.
        block[i] = i % 3 == 0 ? i * 1.0000001 : (i % 3 == 1 ? -i / 7.0 : 16777215.0 + i);
    }
    // Negative zero keeps its sign.
    block[5] = -0.0;
    block[3 * numOfSamples + 7] = -0.0;
    channels->addData(block.data(), unsigned(block.size()));
    // Names with commas, quotes, line breaks and carriage returns come back as they were.
    const QStringList names{ "Druck ä", "Volts, DC", "say \"hi\"", "two\nlines", " ,\"\n",
        "\"q\" cr\r" };
    // The six names go to channels 2 to 7; the first two keep their default names.
    for (int i = 0; i < names.size(); i++) {
        channels->infoModel()->setData(
                channels->infoModel()->index(i + 2, 0), names[i], Qt::EditRole);
    }

    // Not in the manager's list and so owned here, but still a child of the window.
    QScopedPointer<Snapshot> taken(manager->makeSnapshot());
    const QString fileName = dir->filePath("round.csv");
    taken->save(fileName);
    QVERIFY(taken->isSaved());

    load(fileName);
    // The taken snapshot is the window's first snapshot child and the loaded one its second. A
    // failed load gives null here, which the next line catches.
    Snapshot *loaded = window->findChildren<Snapshot *>().value(1);
    QVERIFY(loaded && loaded != taken.data());
    QCOMPARE(loaded->infoModel()->channelNames(), channels->infoModel()->channelNames());
    QCOMPARE(loaded->data, taken->data);
    // The comparison above takes -0 and 0 as equal, so the signs are checked here, along with a
    // neighbour that must not be negative.
    QVERIFY(std::signbit(loaded->data[0][5].y()));
    QVERIFY(std::signbit(loaded->data[3][7].y()));
    QVERIFY(!std::signbit(loaded->data[0][6].y()));

    // Saving the loaded snapshot again gives the same file.
    const QString again = dir->filePath("again.csv");
    loaded->save(again);
    QFile first(fileName);
    QFile second(again);
    QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    QVERIFY(first.readAll() == second.readAll());
}

QTEST_MAIN(TestSnapshotManager)
#include "tst_snapshotmanager.moc"
