/*
 * Tests loading and saving a settings store whose file is sound, damaged, malformed or impossible
 * to write. Each test writes a small INI file, runs loadSettingsStore or saveSettingsStore with a
 * callback that reads or writes the values, and compares the collected warnings and the files left
 * behind. A group that cannot be decoded is left out while the others are still used; depending on
 * the call, the damaged file is kept under a new name. The message log must exist before the call
 * whose warnings it collects.
 */
#include "hugeallocations.h"
#include "messagelog.h"
#include "settingsstore.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <new>
#include <sys/resource.h>

namespace {

// A variant as the INI format writes it (type 11, a string list) whose list claims 2^31 - 1
// entries: Qt's decoding throws on it, and on every later use of its group.
const QByteArray hugeListValue = "@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)";

// The marker for a file that cannot be opened keeps it apart from an empty file, for which readAll
// returns an empty array.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// A failed check returns from this helper but not from the calling test, which runs on although it
// is already marked as failed.
void writeContent(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
}

/// Every key the load sees, with its value as text.
std::function<void(QSettings *)> collectInto(QMap<QString, QString> *seen)
{
    // The closure keeps the bare pointer, so the map must outlive the load. Entries are added to
    // what the map already holds.
    return [seen](QSettings *settings) {
        for (const QString &key : settings->allKeys())
            seen->insert(key, settings->value(key).toString());
    };
}

} // namespace

class tst_SettingsStore : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each of its data rows.
    void init();

    void soundStoreIsLoadedWhole();
    void damagedGroupsAreLeftOut_data();
    void damagedGroupsAreLeftOut();
    void damagedFileIsKeptAsideBeforeSaving();
    void failedLoadIsReported();
    void unwritableStoreIsReported();
    void storeReadWithFormatErrorIsSaved_data();
    void storeReadWithFormatErrorIsSaved();
    void failedWriteAfterFormatErrorIsReported();

private:
    QString m_path;
    // Held by pointer so that init can replace it; dropping the old object deletes its folder with
    // the files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_SettingsStore::init()
{
    // A fresh folder per run matters because a leftover .damaged file would change the name chosen
    // for the next one.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("store.ini"));
}

void tst_SettingsStore::soundStoreIsLoadedWhole()
{
    writeContent(m_path, "[Plot]\nnumOfSamples=321\n[Record]\nheader=false\n");
    MessageLog log;
    QMap<QString, QString> seen;
    QSettings settings(m_path, QSettings::IniFormat);
    // Keeping a damaged file is allowed here, yet no copy may appear, since nothing in the store
    // is damaged.
    loadSettingsStore(&settings, true, collectInto(&seen));

    QCOMPARE(seen.value(QStringLiteral("Plot/numOfSamples")), QStringLiteral("321"));
    QCOMPARE(seen.value(QStringLiteral("Record/header")), QStringLiteral("false"));
    QCOMPARE(log.warnings(), QStringList());
    QVERIFY(!QFile::exists(m_path + QStringLiteral(".damaged")));
}

void tst_SettingsStore::damagedGroupsAreLeftOut_data()
{
    QTest::addColumn<QSettings::Format>("format");
    QTest::addColumn<bool>("keepDamagedFile");
    QTest::addColumn<QString>("message");

    // Each row's message follows the group name and the file name.
    const QString leftOut = QStringLiteral("cannot be read and is left out");
    QTest::newRow("settings file") << QSettings::IniFormat << false << leftOut;
    // The placeholder is filled with the store's path when the whole message is put together.
    QTest::newRow("native store") << QSettings::NativeFormat << true
                                  << leftOut
                    + QStringLiteral("; the file is kept as \"%1.damaged\"");
}

void tst_SettingsStore::damagedGroupsAreLeftOut()
{
    QFETCH(QSettings::Format, format);
    QFETCH(bool, keepDamagedFile);
    QFETCH(QString, message);

    // Backslashes in an INI key stand for slashes, so the bad value belongs to channel/1/color in
    // the group Channels. Plot is sound and must survive.
    const QByteArray damaged =
            "[Channels]\nchannel\\1\\color=" + hugeListValue + "\n[Plot]\nnumOfSamples=321\n";
    writeContent(m_path, damaged);
    MessageLog log;
    QMap<QString, QString> seen;
    {
        // The inner scope destroys the settings object first, because its destructor writes
        // pending changes and the file checks below must see the final state.
        QSettings settings(m_path, format);
        loadSettingsStore(&settings, keepDamagedFile, collectInto(&seen));
    }

    QCOMPARE(log.warnings(),
            QStringList(QString(QStringLiteral("Settings group \"Channels\" in \"%1\" ") + message)
                                .replace(QStringLiteral("%1"), m_path)));
    // The other groups are used, the damaged one is not there (its readers take defaults).
    QCOMPARE(seen.keys(), QStringList(QStringLiteral("Plot/numOfSamples")));
    QCOMPARE(seen.value(QStringLiteral("Plot/numOfSamples")), QStringLiteral("321"));
    if (keepDamagedFile) {
        // Keeping the file means moving it: its bytes are found unchanged under the new name and
        // nothing is left at the old path.
        QCOMPARE(fileContent(m_path + QStringLiteral(".damaged")), damaged);
        QVERIFY(!QFile::exists(m_path));
    } else {
        // A file that is only read stays as it is.
        QCOMPARE(fileContent(m_path), damaged);
        QVERIFY(!QFile::exists(m_path + QStringLiteral(".damaged")));
    }
}

void tst_SettingsStore::damagedFileIsKeptAsideBeforeSaving()
{
    const QByteArray damaged = "[Commands]\ncommand\\size=1\ncommand\\1\\name=" + hugeListValue
            + "\n[Plot]\nnumOfSamples=432\n";
    writeContent(m_path, damaged);
    // A file kept aside before keeps its name: the next one gets a number.
    writeContent(m_path + QStringLiteral(".damaged"), "older");
    MessageLog log;
    {
        QSettings settings(m_path, QSettings::IniFormat);
        saveSettingsStore(&settings, [](QSettings *s) {
            s->setValue(QStringLiteral("Plot/numOfSamples"), 432);
            // The damaged file says 1 here, so reading 0 later proves that the value comes from
            // this save. The value 432 would not tell, being the same in both.
            s->setValue(QStringLiteral("Commands/command/size"), 0);
        });
    }

    QCOMPARE(log.warnings(),
            QStringList(QStringLiteral("Settings group \"Commands\" in \"%1\" cannot be read; the "
                                       "file is kept as \"%1.damaged.2\" and the settings are "
                                       "saved anew")
                                .arg(m_path)));
    QCOMPARE(fileContent(m_path + QStringLiteral(".damaged")), QByteArray("older"));
    // The plain .damaged name is taken, so the number 2 is appended and the older file keeps its
    // content.
    QCOMPARE(fileContent(m_path + QStringLiteral(".damaged.2")), damaged);
    QSettings saved(m_path, QSettings::IniFormat);
    QCOMPARE(saved.value(QStringLiteral("Plot/numOfSamples")).toInt(), 432);
    QCOMPARE(saved.value(QStringLiteral("Commands/command/size")).toInt(), 0);
    // The damaged file had three keys. The undecodable command name is gone, and the two values
    // set by the callback remain.
    QCOMPARE(saved.allKeys().size(), 2);
}

void tst_SettingsStore::failedLoadIsReported()
{
    writeContent(m_path, "[Plot]\nnumOfSamples=321\n");
    MessageLog log;
    QSettings settings(m_path, QSettings::IniFormat);
    loadSettingsStore(&settings, false, [](QSettings *s) {
        // The exception leaves two nested groups open. The warning must name the outer one, Plot,
        // and the load must return normally instead of passing the exception on.
        s->beginGroup(QStringLiteral("Plot"));
        s->beginGroup(QStringLiteral("inner"));
        throw std::bad_alloc();
    });
    QCOMPARE(log.warnings(),
            QStringList(QStringLiteral("Settings from \"%1\" cannot be read from group \"Plot\" on")
                                .arg(m_path)));
}

void tst_SettingsStore::unwritableStoreIsReported()
{
    const QString blocker = m_dir->filePath(QStringLiteral("not-a-folder"));
    // An ordinary file stands where the path needs a folder, so the store cannot be created
    // whatever rights the user has.
    writeContent(blocker, QByteArray());
    const QString path = blocker + QStringLiteral("/settings.ini");
    MessageLog log;
    QSettings settings(path, QSettings::IniFormat);
    saveSettingsStore(&settings, [](QSettings *s) { s->setValue(QStringLiteral("a"), 1); });
    QCOMPARE(log.warnings(),
            QStringList(QStringLiteral("Could not save the settings to \"%1\"").arg(path)));
}

void tst_SettingsStore::storeReadWithFormatErrorIsSaved_data()
{
    QTest::addColumn<QSettings::Format>("format");

    QTest::newRow("settings file") << QSettings::IniFormat;
    QTest::newRow("native store") << QSettings::NativeFormat;
}

// A group header without its bracket is a format error that Qt reads past; the status keeps it,
// but the store is written whole.
void tst_SettingsStore::storeReadWithFormatErrorIsSaved()
{
    QFETCH(QSettings::Format, format);

    writeContent(m_path, "[Plot\nnumOfSamples=321\n");
    MessageLog log;
    {
        QSettings settings(m_path, format);
        // Creating the object has already read the file and set this status. It stays set, so the
        // save cannot take it as a sign that writing failed.
        QCOMPARE(settings.status(), QSettings::FormatError);
        saveSettingsStore(
                &settings, [](QSettings *s) { s->setValue(QStringLiteral("Plot/grid"), true); });
    }

    QCOMPARE(log.warnings(), QStringList());
    // The value read from the malformed file is written out beside the new one, now under a proper
    // header.
    QCOMPARE(fileContent(m_path), QByteArray("[Plot]\ngrid=true\nnumOfSamples=321\n"));
}

// A write that fails is reported also when the store had a format error.
void tst_SettingsStore::failedWriteAfterFormatErrorIsReported()
{
    writeContent(m_path, "[Plot\nnumOfSamples=321\n");
    QSettings settings(m_path, QSettings::IniFormat);
    QCOMPARE(settings.status(), QSettings::FormatError);

    // Files may not grow beyond what the damaged store holds: writing it anew fails.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the size limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with an error that can be reported.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Just the soft limit is lowered, so it can be raised again afterwards. The old file has 23
    // bytes and fits into 64, while the 200 letters written below do not.
    small.rlim_cur = 64;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    MessageLog log;
    saveSettingsStore(&settings, [](QSettings *s) {
        s->setValue(QStringLiteral("Plot/name"), QString(200, QLatin1Char('x')));
    });
    // The limit and the handler are put back before the comparisons, since a failing one returns
    // at once and would leave them in force for the rest of the program.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(log.warnings(),
            QStringList(QStringLiteral("Could not save the settings to \"%1\"").arg(m_path)));
    // The failed save must leave the old file as it was, neither emptied nor partly written.
    QCOMPARE(fileContent(m_path), QByteArray("[Plot\nnumOfSamples=321\n"));
}

QTEST_MAIN(tst_SettingsStore)
#include "tst_settingsstore.moc"
