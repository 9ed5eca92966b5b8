#include "datarecorder.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

class TestDataRecorder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void recordFile_data();
    void recordFile();
    void valueFormat();
    void channelCountChange();
    void newRecordingForgetsChannelCount();
    void bufferedTextArrivesAtStop();
    void disableBufferingWritesEachBlock();
    void openFailure();
    void writeFailure_data();
    void writeFailure();
    void destroyedWhileRecording();

private:
    QString readFile(const QString &path);

    QTemporaryDir m_dir;
    QString m_path;
};

void TestDataRecorder::init()
{
    m_path = m_dir.filePath(QString("%1.txt").arg(QTest::currentTestFunction()));
}

QString TestDataRecorder::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString("<cannot open>");
    return QString::fromLocal8Bit(file.readAll());
}

void TestDataRecorder::recordFile_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("expected");

    QTest::newRow("header and semicolon")
            << ";" << QStringList{ "A", "B", "C" } << "A;B;C\n1;3;5\n2;4;6\n";
    QTest::newRow("no header") << ";" << QStringList() << "1;3;5\n2;4;6\n";
    QTest::newRow("several characters")
            << ", " << QStringList{ "x", "y", "z" } << "x, y, z\n1, 3, 5\n2, 4, 6\n";
    QTest::newRow("tab") << "\t" << QStringList{ "A", "B", "C" } << "A\tB\tC\n1\t3\t5\n2\t4\t6\n";
}

void TestDataRecorder::recordFile()
{
    QFETCH(QString, separator);
    QFETCH(QStringList, names);
    QFETCH(QString, expected);

    DataRecorder recorder;
    QVERIFY(recorder.startRecording(m_path, separator, names));
    double block[] = { 1, 2, 3, 4, 5, 6 };
    recorder.addData(block, 6, 3);
    recorder.stopRecording();
    QCOMPARE(readFile(m_path), expected);
    QVERIFY(!recorder.hasFailed());

    // Starting again truncates the file.
    QVERIFY(recorder.startRecording(m_path, separator, QStringList()));
    recorder.addData(block, 2, 2);
    recorder.stopRecording();
    QCOMPARE(readFile(m_path), QString("1%1%2\n").arg(separator, "2"));
}

void TestDataRecorder::valueFormat()
{
    DataRecorder recorder;
    QVERIFY(recorder.startRecording(m_path, ",", QStringList()));
    double block[] = { 0.5, 2, M_PI, 1234567, 0.00001, -0.0, -7.25,
        std::numeric_limits<double>::quiet_NaN() };
    recorder.addData(block, 8, 8);
    recorder.stopRecording();
    QCOMPARE(readFile(m_path), QString("0.5,2,3.14159,1.23457e+06,1e-05,0,-7.25,nan\n"));
}

void TestDataRecorder::channelCountChange()
{
    DataRecorder recorder;
    QVERIFY(recorder.startRecording(m_path, ";", QStringList{ "A", "B" }));
    double block[] = { 1, 2, 3 };
    QTest::ignoreMessage(QtWarningMsg,
            "Number of channels changed from  2  to  3  during "
            "recording, CSV file is corrupted but no data will be "
            "lost.");
    recorder.addData(block, 3, 3);
    recorder.addData(block, 3, 3); // no second warning
    recorder.stopRecording();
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
    recorder.stopRecording();
    QCOMPARE(readFile(m_path), expected);
}

void TestDataRecorder::disableBufferingWritesEachBlock()
{
    DataRecorder recorder;
    recorder.disableBuffering = true;
    QVERIFY(recorder.startRecording(m_path, ",", QStringList{ "a", "b" }));
    double block[] = { 1, 2, 3, 4 };
    recorder.addData(block, 4, 2);
    QCOMPARE(readFile(m_path), QString("a,b\n1,3\n2,4\n"));
    recorder.addData(block, 2, 2);
    QCOMPARE(readFile(m_path), QString("a,b\n1,3\n2,4\n1,2\n"));
    recorder.stopRecording();
}

void TestDataRecorder::openFailure()
{
    DataRecorder recorder;
    const QString path = m_dir.filePath("missing/folder/record.txt");
    QTest::ignoreMessage(QtCriticalMsg,
            qPrintable(QString("Opening file  \"%1\"  for recording failed with "
                               "error:  %2")
                               .arg(path)
                               .arg(int(QFileDevice::OpenError))));
    QSignalSpy failed(&recorder, &DataRecorder::recordFailed);
    QVERIFY(!recorder.startRecording(path, ",", QStringList{ "a" }));
    QCOMPARE(failed.count(), 0);
    QVERIFY(!QFile::exists(path));
}

void TestDataRecorder::writeFailure_data()
{
    QTest::addColumn<bool>("disableBuffering");
    QTest::addColumn<int>("blocks");

    // Unbuffered, the first block shows it; buffered, either the stream's own writes when its
    // buffer fills up, or the stop.
    QTest::newRow("unbuffered") << true << 3;
    QTest::newRow("buffered, small") << false << 3;
    QTest::newRow("buffered, large") << false << 20000;
}

// A full disk: the failure is logged and signalled once per recording, and the next recording
// on a good file works and holds none of the text that could not be written before.
void TestDataRecorder::writeFailure()
{
    QFETCH(bool, disableBuffering);
    QFETCH(int, blocks);
    if (!QFile::exists("/dev/full"))
        QSKIP("needs /dev/full");

    DataRecorder recorder;
    recorder.disableBuffering = disableBuffering;
    QSignalSpy failed(&recorder, &DataRecorder::recordFailed);
    for (int attempt = 0; attempt < 2; attempt++) {
        QVERIFY(recorder.startRecording("/dev/full", ",", QStringList{ "a", "b" }));
        QVERIFY(!recorder.hasFailed());
        QTest::ignoreMessage(
                QtCriticalMsg, QRegularExpression("^Writing to record file \"/dev/full\" failed:"));
        double block[] = { 1.5, 2.5 };
        for (int i = 0; i < blocks; i++)
            recorder.addData(block, 2, 2);
        if (disableBuffering || blocks > 1000) {
            QCOMPARE(failed.count(), attempt + 1);
            QVERIFY(recorder.hasFailed());
        }
        recorder.stopRecording();
        QCOMPARE(failed.count(), attempt + 1);
        QVERIFY(recorder.hasFailed());
        QVERIFY(!failed.last()[0].toString().isEmpty());
    }

    QVERIFY(recorder.startRecording(m_path, ",", QStringList{ "x" }));
    QVERIFY(!recorder.hasFailed());
    double value = 7;
    recorder.addData(&value, 1, 1);
    recorder.stopRecording();
    QCOMPARE(readFile(m_path), QString("x\n7\n"));
    QCOMPARE(failed.count(), 2);
    QVERIFY(!recorder.hasFailed());
}

void TestDataRecorder::destroyedWhileRecording()
{
    {
        DataRecorder recorder;
        QVERIFY(recorder.startRecording(m_path, ",", QStringList{ "a" }));
        double value = 3;
        recorder.addData(&value, 1, 1);
    }
    QCOMPARE(readFile(m_path), QString("a\n3\n"));
}

QTEST_MAIN(TestDataRecorder)
#include "tst_datarecorder.moc"
