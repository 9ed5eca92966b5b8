/*
 * Checks the CSV text a snapshot writes, and how its saved state, name and menu texts follow from
 * saving and renaming. Tests build their snapshot with makeSnapshot, save it into a temporary
 * directory and compare the bytes on disk with text spelled out in the test or taken from Qt. Init
 * makes a new window and directory before a test function or data row runs, so no file or snapshot
 * is carried over. Failures are brought about by a missing directory and by a limit on file size,
 * with the expected log message announced before the save that logs it.
 */
#include "channelinfomodel.h"
#include "filesizelimit.h"
#include "snapshot.h"

#include <QFile>
#include <QMainWindow>
#include <QRandomGenerator64>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A file that can't be opened gives a text no test expects, so a missing file shows as a mismatch
// and is not taken for an empty one.
QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<cannot open>";
    }
    return file.readAll();
}

} // namespace

class TestSnapshot : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void savesSmallFixture();
    void valuesReadBackExactly_data();
    void valuesReadBackExactly();
    void sameTextAsQtShortest();
    void namesQuotedWhereNeeded_data();
    void namesQuotedWhereNeeded();
    void emptySnapshot();
    void failedOpenKeepsUnsaved();
    void failedWriteKeepsUnsavedAndOldFile_data();
    void failedWriteKeepsUnsavedAndOldFile();
    void renameAndActions();

private:
    Snapshot *makeSnapshot(const QStringList &names, const QVector<QVector<double>> &values);

    // Handed to the snapshots as their first constructor argument, so it has to exist before
    // makeSnapshot is called.
    QMainWindow *m_window = nullptr;
    QTemporaryDir *m_dir = nullptr;
};

void TestSnapshot::init()
{
    m_window = new QMainWindow;
    m_dir = new QTemporaryDir;
    // If this fails, Qt Test skips the test function, which could not write its files.
    QVERIFY(m_dir->isValid());
}

void TestSnapshot::cleanup()
{
    // Deleting a QObject takes its children along; no test here deletes a snapshot itself. The
    // directory then removes its files from disk when it is destroyed.
    delete m_window;
    delete m_dir;
}

// Takes the values channel by channel and uses a sample's index as its x: { 0.5, 2 } becomes the
// points (0, 0.5) and (1, 2). Names and values are separate lists, so callers pass one vector for
// each name. The title is fixed because the tests compare menu texts with it.
Snapshot *TestSnapshot::makeSnapshot(
        const QStringList &names, const QVector<QVector<double>> &values)
{
    auto *snapshot =
            new Snapshot(m_window, QStringLiteral("Snapshot [14:05:09]"), ChannelInfoModel(names));
    for (const auto &channel : values) {
        QVector<QPointF> points;
        for (int i = 0; i < channel.size(); i++) {
            points.append(QPointF(i, channel[i]));
        }
        snapshot->data.append(points);
    }
    return snapshot;
}

void TestSnapshot::savesSmallFixture()
{
    Snapshot *snapshot = makeSnapshot({ "Channel 1", "Channel 2" }, { { 0.5, 2 }, { 1, 1000000 } });
    // The star at the end marks an unsaved snapshot; the save below must take it away.
    QCOMPARE(snapshot->showAction()->text(), QStringLiteral("Snapshot [14:05:09]*"));
    QVERIFY(!snapshot->isSaved());

    const QString fileName = m_dir->filePath("fixture.csv");
    snapshot->save(fileName);
    // The fixture is given by channel but the file is written by sample: the first data line pairs
    // 0.5 with 1, the second 2 with 1000000.
    QCOMPARE(readAll(fileName), QByteArray("Channel 1,Channel 2\n0.5,1\n2,1e+06\n"));
    QVERIFY(snapshot->isSaved());
    QCOMPARE(snapshot->displayName(), QStringLiteral("Snapshot [14:05:09]"));
    QCOMPARE(snapshot->showAction()->text(), QStringLiteral("Snapshot [14:05:09]"));
}

void TestSnapshot::valuesReadBackExactly_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");

    const double inf = std::numeric_limits<double>::infinity();
    // Integers stay plain while that is the short form: 16777215 is written out, but a million
    // becomes 1e+06, which is shorter than 1000000.
    QTest::newRow("24-bit integer") << 16777215.0 << QByteArray("16777215");
    QTest::newRow("32-bit integer") << 4294967295.0 << QByteArray("4294967295");
    QTest::newRow("negative integer") << -2147483648.0 << QByteArray("-2147483648");
    QTest::newRow("many digits") << 3.14159265 << QByteArray("3.14159265");
    QTest::newRow("tenth") << 0.1 << QByteArray("0.1");
    QTest::newRow("negative zero") << -0.0 << QByteArray("-0");
    QTest::newRow("million") << 1e6 << QByteArray("1e+06");
    QTest::newRow("small") << 1e-5 << QByteArray("1e-05");
    // The float nearest 1.1 is a little larger than 1.1. Widened to double it needs 16 digits to
    // be told from its neighbours, so the text must not be cut to "1.1".
    QTest::newRow("float sample") << double(1.1f) << QByteArray("1.100000023841858");
    QTest::newRow("largest") << std::numeric_limits<double>::max()
                             << QByteArray("1.7976931348623157e+308");
    // One digit is enough here, as no other double lies nearer to 5e-324 than the smallest
    // denormal.
    QTest::newRow("denormal") << 5e-324 << QByteArray("5e-324");
    QTest::newRow("infinity") << inf << QByteArray("inf");
    QTest::newRow("minus infinity") << -inf << QByteArray("-inf");
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QByteArray("nan");
}

void TestSnapshot::valuesReadBackExactly()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);

    Snapshot *snapshot = makeSnapshot({ "a" }, { { value } });
    const QString fileName = m_dir->filePath("value.csv");
    snapshot->save(fileName);
    const QByteArray content = readAll(fileName);
    QCOMPARE(content, "a\n" + text + "\n");

    bool ok = false;
    const double back = text.toDouble(&ok);
    // NaN is not equal even to itself, so being NaN is what gets checked.
    if (qIsNaN(value)) {
        QVERIFY(qIsNaN(back));
    } else {
        QCOMPARE(back, value);
        // -0.0 and 0.0 compare equal; without this line a lost sign would pass.
        QCOMPARE(std::signbit(back), std::signbit(value));
        // For infinities the value and sign decide, whatever the ok flag says.
        QVERIFY(ok || qIsInf(value));
    }
}

// The writer has a fast number formatter of its own; its text must be the one
// QString::number(v, 'g', QLocale::FloatingPointShortest) gives, for doubles of every kind, but
// for negative zero, whose sign the framework drops.
void TestSnapshot::sameTextAsQtShortest()
{
    QVector<double> values;
    // The fixed seed gives the same values in each run, so a failure can be repeated.
    QRandomGenerator64 random(7);
    for (int i = 0; i < 100000; i++) {
        // Random bits, not random numbers: they spread over the whole exponent range and reach
        // denormals, infinities and NaN. Copying them with memcpy avoids reading an integer
        // through a double pointer, which C++ does not define.
        const quint64 bits = random.generate64();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        values << value;
    }
    // Runs past both ends of the double range: 10^-325 underflows to zero, and 1234567 * 10^308
    // overflows to infinity.
    for (int exponent = -325; exponent <= 308; exponent++) {
        for (double mantissa : { 1.0, 1.5, 9.99, 123.0, 4567.0, 100001.0, 1234567.0 }) {
            values << mantissa * std::pow(10.0, exponent) << -mantissa * std::pow(10.0, exponent);
        }
    }
    // Integers, exact binary fractions, floats widened to double, and multiples up to 7e19, beyond
    // the range where a double holds every integer.
    for (int i = -70000; i < 70000; i++) {
        values << double(i) << i / 1024.0 << double(float(i / 3.0)) << i * 1e15;
    }
    values << -0.0 << std::numeric_limits<double>::min() << std::numeric_limits<double>::lowest()
           << -std::numeric_limits<double>::quiet_NaN();

    Snapshot *snapshot = makeSnapshot({ "v" }, { values });
    const QString fileName = m_dir->filePath("numbers.csv");
    snapshot->save(fileName);
    const QList<QByteArray> lines = readAll(fileName).split('\n');
    QCOMPARE(lines.size(), values.size() + 2); // header, and nothing after the last line feed
    for (int i = 0; i < values.size(); i++) {
        const bool negativeZero = values[i] == 0 && std::signbit(values[i]);
        const QString expected = negativeZero
                ? QStringLiteral("-0")
                : QString::number(values[i], 'g', QLocale::FloatingPointShortest);
        if (lines[i + 1] != expected.toLatin1()) {
            QFAIL(qPrintable(QStringLiteral("%1 written as %2")
                                     .arg(expected, QString::fromLatin1(lines[i + 1]))));
        }
    }
}

void TestSnapshot::namesQuotedWhereNeeded_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArray>("header");

    // The literal is split after \xB0 because a hex escape takes in all hex digits that follow,
    // and the C would be one of them.
    QTest::newRow("plain, as they are") << QStringList{ " a ", "Temperatur °C", "" }
                                        << QByteArray(" a ,Temperatur \xC2\xB0"
                                                      "C,");
    QTest::newRow("comma") << QStringList{ "Volts, DC", "b" } << QByteArray("\"Volts, DC\",b");
    QTest::newRow("quotes inside a name need none")
            << QStringList{ "say \"hi\"", "x\"" } << QByteArray(R"(say "hi",x")");
    // Quotes inside a quoted name are doubled, so a name of a single quote becomes four: the outer
    // pair around a doubled one.
    QTest::newRow("quote at the start")
            << QStringList{ "\"quoted\"", "\"" } << QByteArray(R"("""quoted""","""")");
    QTest::newRow("line breaks") << QStringList{ "two\nlines", "cr\r" }
                                 << QByteArray("\"two\nlines\",\"cr\r\"");
    QTest::newRow("semicolon and tab need none")
            << QStringList{ "a;b", "c\td" } << QByteArray("a;b,c\td");
}

// A name that would not read back as it is (it would break the line into other fields, or begin
// a quoted one) is quoted as CSV does; any other name is written as it is.
void TestSnapshot::namesQuotedWhereNeeded()
{
    QFETCH(QStringList, names);
    QFETCH(QByteArray, header);

    Snapshot *snapshot = makeSnapshot(names, QVector<QVector<double>>(names.size(), { 1 }));
    const QString fileName = m_dir->filePath("names.csv");
    snapshot->save(fileName);
    // Builds the data line for one sample of 1 in each channel: three names give "1,1,1," and the
    // last comma is cut off.
    QByteArray values = QByteArray("1,").repeated(names.size());
    values.chop(1);
    QCOMPARE(readAll(fileName), header + '\n' + values + '\n');
}

// Channels without samples still give a header line, and the snapshot counts as saved.
void TestSnapshot::emptySnapshot()
{
    Snapshot *snapshot = makeSnapshot({ "x", "y" }, { {}, {} });
    const QString fileName = m_dir->filePath("empty.csv");
    snapshot->save(fileName);
    QCOMPARE(readAll(fileName), QByteArray("x,y\n"));
    QVERIFY(snapshot->isSaved());
}

void TestSnapshot::failedOpenKeepsUnsaved()
{
    Snapshot *snapshot = makeSnapshot({ "a" }, { { 1 } });
    // The system's own reason, not a code.
    QTest::ignoreMessage(
            QtCriticalMsg, "File open error during snapshot save:  \"No such file or directory\"");
    snapshot->save(m_dir->filePath("missing/dir/x.csv"));
    QVERIFY(!snapshot->isSaved());
    QCOMPARE(snapshot->showAction()->text(), QStringLiteral("Snapshot [14:05:09]*"));
}

void TestSnapshot::failedWriteKeepsUnsavedAndOldFile_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("limit");

    // Far more than the file takes in one go, and a file that holds the whole save in its own
    // buffer until the end.
    QTest::newRow("fails while writing") << 20000 << 4096;
    QTest::newRow("fails at the last buffered part") << 300 << 1000;
}

// A disk that fills up during the save: the old file stays, the snapshot is not marked saved,
// and the system's reason is told.
void TestSnapshot::failedWriteKeepsUnsavedAndOldFile()
{
    QFETCH(int, samples);
    QFETCH(int, limit);
    const QString fileName = m_dir->filePath("old.csv");
    {
        QFile old(fileName);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content\n");
    }

    QVector<double> values(samples, 123.456);
    Snapshot *snapshot = makeSnapshot({ "a", "b" }, { values, values });
    QTest::ignoreMessage(
            QtCriticalMsg, "File save error during snapshot save:  \"File too large\"");
    {
        // The limit is meant for this save alone; the block ends it before the later save that
        // must succeed.
        const FileSizeLimit sizeLimit(static_cast<rlim_t>(limit));
        snapshot->save(fileName);
    }
    QVERIFY(!snapshot->isSaved());
    QCOMPARE(snapshot->showAction()->text(), QStringLiteral("Snapshot [14:05:09]*"));
    QCOMPARE(readAll(fileName), QByteArray("old content\n"));
    // Nothing but the old file may be left, so a partly written temporary file would fail here.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{ "old.csv" });

    // The same snapshot saves fine once there is room.
    snapshot->save(fileName);
    QVERIFY(snapshot->isSaved());
    QCOMPARE(readAll(fileName).count('\n'), samples + 1);
}

void TestSnapshot::renameAndActions()
{
    Snapshot *snapshot = makeSnapshot({ "a" }, { { 1 } });
    QCOMPARE(snapshot->deleteAction()->text(), QStringLiteral("&Delete"));
    QCOMPARE(snapshot->deleteAction()->toolTip(), QStringLiteral("Delete Snapshot [14:05:09]"));
    QCOMPARE(snapshot->channelName(0), QStringLiteral("a"));
    QCOMPARE(snapshot->infoModel()->rowCount(), 1);

    // A spy records from its construction on, so it has to be made before the rename.
    QSignalSpy nameSpy(snapshot, &Snapshot::nameChanged);
    snapshot->setName(QStringLiteral("Test"));
    QCOMPARE(nameSpy.count(), 1);
    QCOMPARE(nameSpy.at(0).at(0).value<Snapshot *>(), snapshot);
    QCOMPARE(snapshot->name(), QStringLiteral("Test"));
    QCOMPARE(snapshot->displayName(), QStringLiteral("Test*"));
    // The menu shows the bare new name even while unsaved; the tool tip keeps the first name.
    QCOMPARE(snapshot->showAction()->text(), QStringLiteral("Test"));
    QCOMPARE(snapshot->deleteAction()->toolTip(), QStringLiteral("Delete Snapshot [14:05:09]"));

    QSignalSpy deleteSpy(snapshot, &Snapshot::deleteRequested);
    // The action reports the wish through the signal, with the snapshot as argument; no manager
    // takes part in this test.
    snapshot->deleteAction()->trigger();
    QCOMPARE(deleteSpy.count(), 1);
    QCOMPARE(deleteSpy.at(0).at(0).value<Snapshot *>(), snapshot);
}

// The class with Q_OBJECT is defined in a source file, so its moc output is included after it.
QTEST_MAIN(TestSnapshot)
#include "tst_snapshot.moc"
