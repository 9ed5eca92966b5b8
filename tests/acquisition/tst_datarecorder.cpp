/*
 * Records blocks of numbers with a DataRecorder and compares the file with the expected text, byte
 * for byte where it matters. A recording goes through startRecording(), which opens the file and
 * takes the header names, any number of addData() calls, and stopRecording(), which writes what is
 * still buffered. The tests cover the text itself (quoting of names, exact numbers), the time at
 * which buffered text reaches the file, and failures of opening and writing. Failures are provoked
 * with real system means: a folder, a read-only file, /dev/full and a limit on the file size.
 */
#include "csvfields.h"
#include "datarecorder.h"
#include "filesizelimit.h"

#include <QDir>
#include <QRandomGenerator64>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <unistd.h>
#include <vector>

class TestDataRecorder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void recordFile_data();
    void recordFile();
    void valueFormat_data();
    void valueFormat();
    void sameTextAsQtShortest();
    void channelCountChange();
    void newRecordingForgetsChannelCount();
    void bufferedTextArrivesAtStop();
    void disableBufferingWritesEachBlock();
    void bufferedTextArrivesWithinASecond();
    void openFailure_data();
    void openFailure();
    void writeFailure_data();
    void writeFailure();
    void shortWriteTellsTheReason_data();
    void shortWriteTellsTheReason();
    void destroyedWhileRecording();

private:
    QString readFile(const QString &path);

    // One folder serves the whole class, so files stay from row to row and each new recording has
    // to truncate the old one.
    QTemporaryDir m_dir;
    QString m_path;
};

void TestDataRecorder::init()
{
    // currentTestFunction() does not include the row, so the rows of a test share one file while
    // different tests do not.
    m_path = m_dir.filePath(QString("%1.txt").arg(QTest::currentTestFunction()));
}

// Opens the file anew, so during a recording it sees only what the recorder has already written
// out. The marker text keeps a file that cannot be opened apart from an empty one.
QString TestDataRecorder::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString("<cannot open>");
    return QString::fromUtf8(file.readAll());
}

void TestDataRecorder::recordFile_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("expected");

    QTest::newRow("header and semicolon")
            << ";" << QStringList{ "A", "B", "C" } << "A;B;C\n1;3;5\n2;4;6\n";
    QTest::newRow("no header") << ";" << QStringList() << "1;3;5\n2;4;6\n";
    // The separator is a whole string, not one character; both header and values use it.
    QTest::newRow("several characters")
            << ", " << QStringList{ "x", "y", "z" } << "x, y, z\n1, 3, 5\n2, 4, 6\n";
    QTest::newRow("tab") << "\t" << QStringList{ "A", "B", "C" } << "A\tB\tC\n1\t3\t5\n2\t4\t6\n";
    QTest::newRow("beyond ASCII, in UTF-8") << " · " << QStringList{ "T in °C", "Δp", "流量" }
                                            << "T in °C · Δp · 流量\n1 · 3 · 5\n2 · 4 · 6\n";
    // Only names that would not read back as they are are quoted, as CSV does.
    QTest::newRow("name holding the separator") << ";" << QStringList{ "a;b", "Volts, DC", "c" }
                                                << "\"a;b\";Volts, DC;c\n1;3;5\n2;4;6\n";
    // Only the full separator counts: "x, y" holds comma and space and is quoted, "x,y" does not
    // and stays plain.
    QTest::newRow("name holding a separator of several characters")
            << ", " << QStringList{ "x, y", "x,y", "z" } << "\"x, y\", x,y, z\n1, 3, 5\n2, 4, 6\n";
    QTest::newRow("name holding a tab")
            << "\t" << QStringList{ "a\tb", "c d", "e" } << "\"a\tb\"\tc d\te\n1\t3\t5\n2\t4\t6\n";
    // Quotes inside a name do no harm and stay as they are; a line feed or a carriage return
    // forces quoting, or the header would break into lines.
    QTest::newRow("quotes and line breaks")
            << "," << QStringList{ "say \"hi\"", "two\nlines", "cr\r" }
            << QString("say \"hi\",\"two\nlines\",\"cr\r\"\n1,3,5\n2,4,6\n");
    // A leading quote would be taken for the start of a quoted field, so such a name is quoted and
    // its own quotes are doubled: a lone quote becomes four. The name x" only ends with one and
    // stays plain.
    QTest::newRow("names beginning or ending with a quote")
            << "," << QStringList{ "\"quoted\"", "x\"", "\"" }
            << QString(R"("""quoted""",x","""")"
                       "\n1,3,5\n2,4,6\n");
    QTest::newRow("carriage return inside a name") << "," << QStringList{ "cr\rname", "b", "c" }
                                                   << QString("\"cr\rname\",b,c\n1,3,5\n2,4,6\n");
    // The separator must not be found running from a name into the separator after it.
    QTest::newRow("name ending as the separator begins")
            << "--" << QStringList{ "x-", "y", "-z" } << "\"x-\"--y---z\n1--3--5\n2--4--6\n";
    // Unquoted, the single space would run into the two-space separator and no longer be
    // recognizable. "c " is quoted too, although no separator follows it.
    QTest::newRow("name of a space among spaces")
            << "  " << QStringList{ " ", "b", "c " } << "\" \"  b  \"c \"\n1  3  5\n2  4  6\n";
    // Empty names need no quotes: two separators in a row, four spaces, already stand for two
    // empty fields.
    QTest::newRow("empty names among spaces")
            << "  " << QStringList{ "", "", "b" } << "    b\n1  3  5\n2  4  6\n";
    // The header is a", separator, """b", separator, c. Only the name that begins with a quote is
    // quoted.
    QTest::newRow("quote inside the separator") << "x\"" << QStringList{ "a\"", "\"b", "c" }
                                                << QString(R"(a"x""""b"x"c)"
                                                           "\n1x\"3x\"5\n2x\"4x\"6\n");
}

void TestDataRecorder::recordFile()
{
    QFETCH(QString, separator);
    QFETCH(QStringList, names);
    QFETCH(QString, expected);

    DataRecorder recorder;
    QVERIFY(recorder.startRecording(m_path, separator, names));
    // Data lies channel by channel: 1, 2 belong to the first channel, 3, 4 to the second and 5, 6
    // to the third. The lines are therefore 1;3;5 and 2;4;6.
    double block[] = { 1, 2, 3, 4, 5, 6 };
    // The size is the total of numbers over all channels: 6 over 3 channels gives 2 lines.
    recorder.addData(block, 6, 3);
    recorder.stopRecording();
    QCOMPARE(readFile(m_path), expected);
    QVERIFY(!recorder.hasFailed());
    if (!names.isEmpty()) {
        // The names read back, with the same separator.
        CsvLineSplitter splitter(separator, names.size());
        const QStringList lines = expected.split(QLatin1Char('\n'));
        int line = 0;
        // A quoted name may hold a line feed, so the header can span lines. The splitter is fed
        // until it reports a complete record; for "two\nlines" that takes two.
        while (!splitter.addLine(lines[line]))
            line++;
        QCOMPARE(splitter.fields(), names);
    }

    // Starting again truncates the file.
    QVERIFY(recorder.startRecording(m_path, separator, QStringList()));
    recorder.addData(block, 2, 2);
    recorder.stopRecording();
    // The pattern is 1, the separator, 2. Any text left from the longer first recording would show
    // here.
    QCOMPARE(readFile(m_path), QString("1%1%2\n").arg(separator, "2"));
}

void TestDataRecorder::valueFormat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("half") << 0.5 << "0.5";
    QTest::newRow("two") << 2.0 << "2";
    QTest::newRow("pi") << M_PI << "3.141592653589793";
    QTest::newRow("seven digits") << 1234567.0 << "1234567";
    QTest::newRow("32-bit sample") << 4000000009.0 << "4000000009";
    QTest::newRow("largest uint32") << 4294967295.0 << "4294967295";
    QTest::newRow("smallest int32") << -2147483648.0 << "-2147483648";
    // 0.1f widened to double is not 0.1, and the text has to show the difference.
    QTest::newRow("float sample") << double(0.1f) << "0.10000000149011612";
    QTest::newRow("tenth") << 0.1 << "0.1";
    // 1e6 takes the exponent form, while 1234567 above, with just as many digits, stays plain.
    QTest::newRow("million") << 1e6 << "1e+06";
    QTest::newRow("small") << 0.00001 << "1e-05";
    // The sign of a zero is kept, that of a NaN further down is not.
    QTest::newRow("negative zero") << -0.0 << "-0";
    QTest::newRow("negative") << -7.25 << "-7.25";
    QTest::newRow("largest") << std::numeric_limits<double>::max() << "1.7976931348623157e+308";
    // The smallest positive double; one digit is enough to read it back.
    QTest::newRow("denormal") << 5e-324 << "5e-324";
    QTest::newRow("infinity") << inf << "inf";
    QTest::newRow("minus infinity") << -inf << "-inf";
    QTest::newRow("not a number") << nan << "nan";
    QTest::newRow("negative not a number") << -nan << "nan";
}

// Every value is written exactly: the shortest text that reads back as the same double.
void TestDataRecorder::valueFormat()
{
    QFETCH(double, value);
    QFETCH(QString, text);

    DataRecorder recorder;
    QVERIFY(recorder.startRecording(m_path, ";", QStringList()));
    double block[] = { value, 1 };
    recorder.addData(block, 2, 2);
    recorder.stopRecording();
    QCOMPARE(readFile(m_path), text + ";1\n");

    bool ok = false;
    const double back = text.toDouble(&ok);
    // A NaN is unequal to itself, so it cannot go through the comparison below.
    if (std::isnan(value)) {
        QVERIFY(std::isnan(back));
    } else {
        QCOMPARE(back, value);
        // 0 and -0 compare equal, so the sign needs a check of its own.
        QCOMPARE(std::signbit(back), std::signbit(value));
        QVERIFY(ok || std::isinf(value));
    }
}

// Doubles of every kind, in lines of 8 channels over many pieces of the write buffer: each
// field is the text of QString::number(v, 'g', QLocale::FloatingPointShortest), but for negative
// zero, whose sign the framework drops.
void TestDataRecorder::sameTextAsQtShortest()
{
    const unsigned channels = 8;
    std::vector<double> values;
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    QRandomGenerator64 random(11);
    for (int i = 0; i < 40000; i++) {
        const quint64 bits = random.generate64();
        double value;
        // Random bits read as a double reach denormals, infinities and NaNs as well as ordinary
        // numbers. memcpy is the defined way to reinterpret them.
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    // The range goes past both ends on purpose: 10^-325 is 0, which gives zeros of both signs, and
    // 9.99 * 10^308 overflows to infinity.
    for (int exponent = -325; exponent <= 308; exponent++) {
        for (double mantissa : { 1.0, 1.5, 9.99, 123.0, 100001.0, 1234567.0 }) {
            values.push_back(mantissa * std::pow(10.0, exponent));
            values.push_back(-mantissa * std::pow(10.0, exponent));
        }
    }
    for (int i = -20000; i < 20000; i++) {
        values.push_back(i);
        values.push_back(i / 1024.0);
        // Rounded to float and widened again, these have long decimal texts, as float samples do.
        values.push_back(double(float(i / 3.0)));
        values.push_back(4294967295.0 - i);
        values.push_back(i * 100000.0);
        values.push_back(i * 1000000.0);
    }
    // Integers are written without a floating-point conversion, up to 2^53.
    for (int i = -64; i <= 64; i++)
        values.push_back(9007199254740992.0 + i * 2);
    // Beyond 2^53 doubles lie 2 apart, so the odd steps on that side round to an even neighbour
    // and some values repeat.
    for (int i = -64; i <= 64; i++)
        values.push_back(-9007199254740992.0 + i);
    // Pads to full lines of 8. The 287866 values above get 6 zeros, which makes 35984 lines.
    while (values.size() % channels != 0)
        values.push_back(0);

    // Laid out channel by channel, so that line i holds values i*8 .. i*8+7 in order.
    const unsigned lines = unsigned(values.size()) / channels;
    std::vector<double> block(values.size());
    for (unsigned i = 0; i < lines; i++) {
        for (unsigned j = 0; j < channels; j++)
            block[j * lines + i] = values[i * channels + j];
    }
    DataRecorder recorder;
    QVERIFY(recorder.startRecording(m_path, ",", QStringList()));
    recorder.addData(block.data(), unsigned(block.size()), channels);
    recorder.stopRecording();

    QFile file(m_path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> fileLines = file.readAll().split('\n');
    // The file ends with a line feed, after which split() returns one empty piece, hence the extra
    // 1.
    QCOMPARE(fileLines.size(), int(lines) + 1); // nothing after the last line feed
    for (unsigned i = 0; i < lines; i++) {
        const QList<QByteArray> fields = fileLines[int(i)].split(',');
        QCOMPARE(fields.size(), int(channels));
        for (unsigned j = 0; j < channels; j++) {
            const double value = values[i * channels + j];
            const QString expected = value == 0 && std::signbit(value)
                    ? QStringLiteral("-0")
                    : QString::number(value, 'g', QLocale::FloatingPointShortest);
            // Compared by hand so that a message is built only for a field that differs.
            if (fields[int(j)] != expected.toLatin1()) {
                QFAIL(qPrintable(QStringLiteral("%1 written as %2")
                                         .arg(expected, QString::fromLatin1(fields[int(j)]))));
            }
        }
    }
}

void TestDataRecorder::channelCountChange()
{
    DataRecorder recorder;
    QVERIFY(recorder.startRecording(m_path, ";", QStringList{ "A", "B" }));
    double block[] = { 1, 2, 3 };
    // The message has to be announced before the call that logs it; the test fails if it does not
    // come. The double spaces are part of it and have to match.
    QTest::ignoreMessage(QtWarningMsg,
            "Number of channels changed from  2  to  3  during "
            "recording, CSV file is corrupted but no data will be "
            "lost.");
    recorder.addData(block, 3, 3);
    recorder.addData(block, 3, 3); // no second warning
    recorder.stopRecording();
    // The header names already set the count to 2. It is not rewritten when blocks of 3 follow,
    // and the wider lines are still recorded in full.
    QCOMPARE(readFile(m_path), QString("A;B\n1;2;3\n1;2;3\n"));
}

void TestDataRecorder::newRecordingForgetsChannelCount()
{
    DataRecorder recorder;
    double block[] = { 1, 2, 3, 4 };
    QVERIFY(recorder.startRecording(m_path, ";", QStringList()));
    recorder.addData(block, 4, 4);
    recorder.stopRecording();

    // Neither the first block of a headerless recording nor a count of the previous
    // recording makes a warning.
    static int warnings;
    warnings = 0;
    QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &) {
                if (type == QtWarningMsg)
                    warnings++;
            });
    QVERIFY(recorder.startRecording(m_path, ";", QStringList()));
    recorder.addData(block, 4, 2);
    recorder.stopRecording();
    // Restored before the comparisons, which leave the function when they fail.
    qInstallMessageHandler(previous);
    QCOMPARE(warnings, 0);
    QCOMPARE(readFile(m_path), QString("1;3\n2;4\n"));
}

void TestDataRecorder::bufferedTextArrivesAtStop()
{
    DataRecorder recorder;
    QVERIFY(recorder.startRecording(m_path, ",", QStringList{ "v" }));
    QString expected = "v\n";
    for (int i = 0; i < 1000; i++) {
        double value = i;
        recorder.addData(&value, 1, 1);
        expected += QString::number(i) + "\n";
    }
    // No event loop runs during the loop, so a timer cannot write the text out; whatever is still
    // buffered has to be written here.
    recorder.stopRecording();
    QCOMPARE(readFile(m_path), expected);
}

void TestDataRecorder::disableBufferingWritesEachBlock()
{
    DataRecorder recorder;
    // Set before the start, so the header goes out unbuffered as well.
    recorder.disableBuffering = true;
    QVERIFY(recorder.startRecording(m_path, ",", QStringList{ "a", "b" }));
    double block[] = { 1, 2, 3, 4 };
    recorder.addData(block, 4, 2);
    // Read while the recording still runs: the text has to be in the file when addData() returns.
    QCOMPARE(readFile(m_path), QString("a,b\n1,3\n2,4\n"));
    recorder.addData(block, 2, 2);
    QCOMPARE(readFile(m_path), QString("a,b\n1,3\n2,4\n1,2\n"));
    recorder.stopRecording();
}

// A crash or power cut loses at most the last second: buffered text reaches the file by then,
// also after the buffer has been written out once for its size.
void TestDataRecorder::bufferedTextArrivesWithinASecond()
{
    DataRecorder recorder;
    QVERIFY(recorder.startRecording(m_path, ",", QStringList{ "a", "b" }));
    double block[] = { 1, 2, 3, 4 };
    recorder.addData(block, 4, 2);
    // An empty text, not readFile()'s marker: the file exists from the start, only the header and
    // lines are held back.
    QCOMPARE(readFile(m_path), QString()); // still buffered
    QString expected = "a,b\n1,3\n2,4\n";
    // The wait runs the event loop, which a delayed write needs. 2.5 seconds leave slack for a
    // slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(m_path), expected, 2500);

    // More than one piece of the buffer: the part beyond it follows within a second as well.
    for (int i = 0; i < 20000; i++) {
        double line[] = { double(i), 0.25 };
        recorder.addData(line, 2, 2);
        expected += QString::number(i) + ",0.25\n";
    }
    // No event loop ran during the loop, so these writes came from the buffer filling up. Between
    // three quarters and all of the text shows that full pieces went out and a rest is still held.
    QVERIFY(readFile(m_path).size() > 3 * expected.size() / 4);
    QVERIFY(readFile(m_path).size() < expected.size());
    QTRY_COMPARE_WITH_TIMEOUT(readFile(m_path), expected, 2500);
    recorder.stopRecording();
    // Stopping must not write the same text a second time.
    QCOMPARE(readFile(m_path), expected);
}

void TestDataRecorder::openFailure_data()
{
    QTest::addColumn<QString>("name"); // in the test's folder
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder")
            << "missing/folder/record.txt" << false << "No such file or directory";
    QTest::newRow("a folder") << "folder" << false << "Is a directory";
    QTest::newRow("read-only file") << "read-only.txt" << true << "Permission denied";
}

void TestDataRecorder::openFailure()
{
    QFETCH(QString, name);
    QFETCH(bool, readOnly);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(name);
    if (name == "folder")
        QVERIFY(QDir(m_dir.path()).mkpath(name));
    if (readOnly) {
        // Permission bits do not stop the superuser, so the open would succeed there.
        if (geteuid() == 0)
            QSKIP("the superuser may write to a read-only file");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("kept\n");
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner));
    }

    DataRecorder recorder;
    // The number in the message is Qt's error code, the text the system's own reason.
    QTest::ignoreMessage(QtCriticalMsg,
            qPrintable(QString("Opening file  \"%1\"  for recording failed with "
                               "error:  %2 \"%3\"")
                               .arg(path)
                               .arg(int(QFileDevice::OpenError))
                               .arg(reason)));
    QSignalSpy failed(&recorder, &DataRecorder::recordFailed);
    QVERIFY(!recorder.startRecording(path, ",", QStringList{ "a" }));
    // A failed start is told by the return value alone; recordFailed is for recordings that were
    // under way.
    QCOMPARE(failed.count(), 0);
    if (readOnly)
        QCOMPARE(readFile(path), QString("kept\n"));
    else if (name != "folder")
        QVERIFY(!QFile::exists(path));
}

void TestDataRecorder::writeFailure_data()
{
    QTest::addColumn<bool>("disableBuffering");
    // Number of addData() calls, each adding one line of 8 bytes.
    QTest::addColumn<int>("blocks");
    QTest::addColumn<bool>("waitForWrite");

    // Unbuffered, the first block shows it; buffered, either a write when the buffer fills up,
    // the write within a second, or the stop.
    QTest::newRow("unbuffered") << true << 3 << false;
    QTest::newRow("buffered, small") << false << 3 << false;
    // 20000 lines are 160000 bytes, enough to force a write while blocks are still being added.
    QTest::newRow("buffered, large") << false << 20000 << false;
    QTest::newRow("buffered, within a second") << false << 3 << true;
}

// A full disk: the failure is logged and signalled once per recording with the system's reason,
// and the next recording on a good file works and holds none of the text that could not be
// written before.
void TestDataRecorder::writeFailure()
{
    QFETCH(bool, disableBuffering);
    QFETCH(int, blocks);
    QFETCH(bool, waitForWrite);
    // /dev/full opens normally, but each write to it fails as on a full disk.
    if (!QFile::exists("/dev/full"))
        QSKIP("needs /dev/full");

    DataRecorder recorder;
    recorder.disableBuffering = disableBuffering;
    QSignalSpy failed(&recorder, &DataRecorder::recordFailed);
    // The second round shows that a new recording clears the failed state and can signal again.
    for (int attempt = 0; attempt < 2; attempt++) {
        QVERIFY(recorder.startRecording("/dev/full", ",", QStringList{ "a", "b" }));
        QVERIFY(!recorder.hasFailed());
        // Each call accounts for one message, so it is repeated for each recording.
        QTest::ignoreMessage(QtCriticalMsg,
                "Writing to record file \"/dev/full\" failed: \"No space left on device\"");
        double block[] = { 1.5, 2.5 };
        for (int i = 0; i < blocks; i++)
            recorder.addData(block, 2, 2);
        // In these rows a write has been tried before the stop, so the failure has to be known
        // already.
        if (disableBuffering || blocks > 10000) {
            QCOMPARE(failed.count(), attempt + 1);
            QVERIFY(recorder.hasFailed());
        }
        if (waitForWrite)
            QTRY_COMPARE_WITH_TIMEOUT(failed.count(), attempt + 1, 2500);
        recorder.stopRecording();
        // Once per recording: a failure already reported must not be signalled again by the stop,
        // and one still hidden in the buffer has to come out now.
        QCOMPARE(failed.count(), attempt + 1);
        // The flag outlasts the stop and is cleared by the next successful start.
        QVERIFY(recorder.hasFailed());
        QCOMPARE(failed.last()[0].toString(), QString("No space left on device"));
    }

    QVERIFY(recorder.startRecording(m_path, ",", QStringList{ "x" }));
    QVERIFY(!recorder.hasFailed());
    double value = 7;
    recorder.addData(&value, 1, 1);
    recorder.stopRecording();
    // Neither the header a,b nor the 1.5,2.5 lines that /dev/full refused may turn up here.
    QCOMPARE(readFile(m_path), QString("x\n7\n"));
    QCOMPARE(failed.count(), 2);
    QVERIFY(!recorder.hasFailed());
}

void TestDataRecorder::shortWriteTellsTheReason_data()
{
    QTest::addColumn<bool>("disableBuffering");

    QTest::newRow("unbuffered") << true;
    QTest::newRow("buffered") << false;
}

// A disk that fills up in the middle of a write takes part of it: the system tells its reason
// for the rest, as for a disk that is full from the start.
void TestDataRecorder::shortWriteTellsTheReason()
{
    QFETCH(bool, disableBuffering);

    DataRecorder recorder;
    recorder.disableBuffering = disableBuffering;
    QSignalSpy failed(&recorder, &DataRecorder::recordFailed);
    QVERIFY(recorder.startRecording(m_path, ",", QStringList{ "a", "b" }));
    QTest::ignoreMessage(QtCriticalMsg,
            qPrintable(QString("Writing to record file \"%1\" failed: \"File too large\"")
                               .arg(m_path)));
    {
        // The inner block ends the limit before the results are checked.
        const FileSizeLimit limit(1000);
        // One block is 1000 lines of 10 bytes, ten times the limit. The loop goes on until a write
        // is tried, since the buffer may take in several blocks first.
        std::vector<double> block(2 * 1000, 1.25);
        for (int i = 0; i < 100 && failed.isEmpty(); i++)
            recorder.addData(block.data(), unsigned(block.size()), 2);
        recorder.stopRecording();
    }
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed[0][0].toString(), QString("File too large"));
    QCOMPARE(QFileInfo(m_path).size(), 1000);
}

void TestDataRecorder::destroyedWhileRecording()
{
    {
        DataRecorder recorder;
        QVERIFY(recorder.startRecording(m_path, ",", QStringList{ "a" }));
        double value = 3;
        // No stopRecording(): the destructor at the end of the block has to write out the buffered
        // text.
        recorder.addData(&value, 1, 1);
    }
    QCOMPARE(readFile(m_path), QString("a\n3\n"));
}

QTEST_MAIN(TestDataRecorder)
#include "tst_datarecorder.moc"
