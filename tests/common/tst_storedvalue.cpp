/*
 * Checks how readBool, storedBool and readValue turn the entries of a settings store into typed
 * values, and that an entry of another kind leaves the caller's value alone. The switch tests run
 * by table: a row is written to an INI file in a temporary directory, opened through QSettings,
 * and read with both starting values of the switch. A read that only hands back the current value
 * therefore cannot pass. The last test fills a store through QSettings itself and reads a size
 * from it.
 */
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

QTEST_MAIN(tst_StoredValue)
#include "tst_storedvalue.moc"
