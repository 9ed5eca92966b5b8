#include "storednumberrows.h"
#include "storedvalue.h"

#include <QFile>
#include <QSize>
#include <QTemporaryDir>
#include <QtTest>

class tst_StoredValue : public QObject
{
    Q_OBJECT

private slots:
    void switchesReadAsWritten_data();
    void switchesReadAsWritten();
    void otherValuesKeepTheSwitch_data();
    void otherValuesKeepTheSwitch();
    void valuesOfOtherTypesAreLeftOut();
    void numbersReadAsWritten_data();
    void numbersReadAsWritten();
    void otherValuesKeepTheNumber_data();
    void otherValuesKeepTheNumber();

private:
    QString iniWith(const QByteArray &line);

    // Shared by the tests and removed, with the files in it, when the test object is destroyed.
    QTemporaryDir m_dir;
};

// An INI file of one line in its General group, as written by hand; one file a test row, since
// the settings store keeps what it read of a file.
QString tst_StoredValue::iniWith(const QByteArray &line)
{
    const QString path =
            m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char('-')
                    + QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("Cannot write %s", qPrintable(path));
    // The file is closed and flushed when it goes out of scope at the return, so the line is on
    // disk before the caller opens the path.
    file.write("[General]\n" + line + '\n');
    return path;
}

void tst_StoredValue::switchesReadAsWritten_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("expected");

    QTest::newRow("true") << QByteArray("on=true") << true;
    QTest::newRow("false") << QByteArray("on=false") << false;
    QTest::newRow("1") << QByteArray("on=1") << true;
    QTest::newRow("0") << QByteArray("on=0") << false;
    QTest::newRow("TRUE") << QByteArray("on=TRUE") << true;
    QTest::newRow("False") << QByteArray("on=False") << false;
}

// As an INI file holds them (text), and as a bool from the store's own writing.
void tst_StoredValue::switchesReadAsWritten()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, expected);

    QSettings settings(iniWith(line), QSettings::IniFormat);

    // One of the two starting values differs from the expected one, so readBool must really write
    // to pass.
    for (const bool current : { false, true }) {
        bool value = current;
        QVERIFY(readBool(&settings, "on", &value));
        QCOMPARE(value, expected);
        QCOMPARE(storedBool(&settings, "on", current), expected);
    }

    // The store hands back a value set in this session as the bool it was given, not as text. The
    // fallback is the opposite of what was stored, so it cannot be mistaken for a successful read.
    settings.setValue(QStringLiteral("written"), expected);
    QCOMPARE(settings.value(QStringLiteral("written")).userType(), int(QMetaType::Bool));
    QCOMPARE(storedBool(&settings, "written", !expected), expected);
}

void tst_StoredValue::otherValuesKeepTheSwitch_data()
{
    QTest::addColumn<QByteArray>("line");

    // An empty line leaves the key out of the file altogether, while "on=" further down gives a
    // key with empty text.
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("word") << QByteArray("on=hello");
    QTest::newRow("empty") << QByteArray("on=");
    QTest::newRow("other number") << QByteArray("on=2");
    QTest::newRow("yes") << QByteArray("on=yes");
    // QSettings splits an unquoted value at its comma into a string list, so the leading "true"
    // must not count.
    QTest::newRow("list") << QByteArray("on=true, false");
    QTest::newRow("size") << QByteArray("on=@Size(1 2)");
}

void tst_StoredValue::otherValuesKeepTheSwitch()
{
    QFETCH(QByteArray, line);

    QSettings settings(iniWith(line), QSettings::IniFormat);

    for (const bool current : { false, true }) {
        bool value = current;
        // A refused read must return false and also leave the variable as it was.
        QVERIFY(!readBool(&settings, "on", &value));
        QCOMPARE(value, current);
        QCOMPARE(storedBool(&settings, "on", current), current);
    }
}

void tst_StoredValue::valuesOfOtherTypesAreLeftOut()
{
    QSettings settings(m_dir.filePath(QStringLiteral("values.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("size"), QSize(3, 4));
    settings.setValue(QStringLiteral("text"), QStringLiteral("hello"));

    // Starts at a size other than the stored one. The two failed reads further down must then
    // leave the 3 by 4 that the first one fetched.
    QSize size(1, 1);
    QVERIFY(readValue(&settings, "size", &size));
    QCOMPARE(size, QSize(3, 4));
    QVERIFY(!readValue(&settings, "text", &size));
    QVERIFY(!readValue(&settings, "missing", &size));
    QCOMPARE(size, QSize(3, 4));
}

void tst_StoredValue::numbersReadAsWritten_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<double>("expected");

    QTest::newRow("whole") << QByteArray("n=321") << true << 321.0;
    QTest::newRow("negative") << QByteArray("n=-3") << true << -3.0;
    QTest::newRow("spaces") << QByteArray("n=\" 7 \"") << true << 7.0;
    QTest::newRow("fraction") << QByteArray("n=2.5") << false << 2.5;
    QTest::newRow("exponent") << QByteArray("n=-1e3") << false << -1000.0;
    // Too large for a whole number here: no count (the variant's own conversion cuts it).
    QTest::newRow("too large") << QByteArray("n=99999999999") << false << 99999999999.0;
}

// As an INI file holds them (text), and as numbers from the store's own writing.
void tst_StoredValue::numbersReadAsWritten()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, whole);
    QFETCH(double, expected);

    QSettings settings(iniWith(line), QSettings::IniFormat);
    double number = 0;
    QVERIFY(readDouble(&settings, "n", &number));
    QCOMPARE(number, expected);
    QCOMPARE(storedDouble(&settings, "n", 99.0), expected);
    int count = 99;
    QCOMPARE(readInt(&settings, "n", &count), whole);
    QCOMPARE(count, whole ? int(expected) : 99);
    QCOMPARE(storedInt(&settings, "n", 99), whole ? int(expected) : 99);

    settings.setValue(QStringLiteral("written"), expected);
    QCOMPARE(storedDouble(&settings, "written", 99.0), expected);
    if (whole) {
        settings.setValue(QStringLiteral("written"), int(expected));
        QCOMPARE(storedInt(&settings, "written", 99), int(expected));
    }
}

void tst_StoredValue::otherValuesKeepTheNumber_data()
{
    addNotNumberRows();
    QTest::newRow("missing") << QVariant();
    QTest::newRow("infinite") << QVariant(QStringLiteral("inf"));
    QTest::newRow("decimal comma") << QVariant(QStringLiteral("1,5"));
}

void tst_StoredValue::otherValuesKeepTheNumber()
{
    QFETCH(QVariant, stored);

    QSettings settings(iniWith(QByteArray()), QSettings::IniFormat);
    if (stored.isValid())
        settings.setValue(QStringLiteral("n"), stored);
    settings.sync();
    // Read back from the file, as a later start would.
    QSettings reread(settings.fileName(), QSettings::IniFormat);
    for (const QSettings *source : { &settings, &reread }) {
        int count = 5;
        QVERIFY(!readInt(source, "n", &count));
        QCOMPARE(count, 5);
        QCOMPARE(storedInt(source, "n", 5), 5);
        double number = 2.5;
        QVERIFY(!readDouble(source, "n", &number));
        QCOMPARE(number, 2.5);
        QCOMPARE(storedDouble(source, "n", 2.5), 2.5);
    }
}

QTEST_MAIN(tst_StoredValue)
#include "tst_storedvalue.moc"
