/*
 * Runs loadSettingsStore and saveSettingsStore on files written byte by byte, and checks what they
 * leave behind. A test writes a store, runs a load or save with a callback, then compares the
 * logged warnings, the keys the callback met and the bytes on disk. Tests of a single file use
 * m_path in a folder that init renews. Tests of fallback files use the organisation and
 * application store from testStore, with system folders that initTestCase names in the environment
 * before a store is made. Qt Test runs the slots in the order of their declaration, which the last
 * slot depends on.
 */
#include "hugeallocations.h"
#include "messagelog.h"
#include "settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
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

// A file that cannot be opened gives the text "<missing>", so a comparison tells an absent file
// from an empty one.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// A failed check here returns from this helper, not from the calling test; the test is still
// marked as failed. The file is closed on return, so the bytes are on disk before a store opens
// it.
void writeContent(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
}

/// Every key the load sees, with its value as text.
std::function<void(QSettings *)> collectInto(QMap<QString, QString> *seen)
{
    // The lambda keeps the bare pointer, so the map must outlive the load. Keys from fallback
    // files land in the same map when the store looks at them.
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
    void initTestCase();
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
    void damagedFallbackIsLeftOut_data();
    void damagedFallbackIsLeftOut();
    void saveReadsNoFallback();
    // Last: a folder set for the system-wide files stays set.
    void damagedFallbackInSetFolderIsLeftOut();

private:
    // Not a slot, so Qt Test does not run it as a test by itself.
    void checkFallbackLeftOut(const QString &fallback, bool ownDamaged);

    // Set anew by init; it names a file that does not exist until a test writes it.
    QString m_path;
    // Held by pointer so that init can replace it; replacing it deletes the previous folder with
    // its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lives as long as the test object, because XDG_CONFIG_DIRS goes on naming folders inside it.
    QTemporaryDir m_systemDir;
};

// The store of these tests, with its fallback files in folders of the test's own.
const char organization[] = "devoruvuz-test";
// With the organisation name this gives the relative path "devoruvuz-test/store.conf" that the
// fallback rows build.
const char application[] = "store";

// The caller owns the result. A store made from names rather than a path also looks in the
// organisation's file and the system-wide files, which is what the fallback tests need.
QSettings *testStore()
{
    return new QSettings(QSettings::NativeFormat, QSettings::UserScope,
            QString::fromLatin1(organization), QString::fromLatin1(application));
}

void tst_SettingsStore::initTestCase()
{
    QVERIFY(m_systemDir.isValid());
    // Qt reads it whenever a store is made.
    qputenv("XDG_CONFIG_DIRS",
            QFile::encodeName(m_systemDir.filePath(QStringLiteral("first")) + QLatin1Char(':')
                    + m_systemDir.filePath(QStringLiteral("second"))));
}

// Runs before every test and every data row. Without a new folder, a ".damaged" file left by one
// row would push the next row's kept file to another name.
void tst_SettingsStore::init()
{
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
    // Keeping damaged files is switched on here, so the missing ".damaged" file at the end shows
    // that a sound store is not moved.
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
    // On Unix the native format is INI text too, so the same bytes serve both rows.
    QTest::newRow("native store") << QSettings::NativeFormat << true
                                  << leftOut
                    + QStringLiteral("; the file is kept as \"%1.damaged\"");
}

void tst_SettingsStore::damagedGroupsAreLeftOut()
{
    QFETCH(QSettings::Format, format);
    QFETCH(bool, keepDamagedFile);
    QFETCH(QString, message);

    // A backslash in a written key separates groups: this entry is read as
    // "Channels/channel/1/color". A sound group follows, to show that the load goes on past the
    // damage.
    const QByteArray damaged =
            "[Channels]\nchannel\\1\\color=" + hugeListValue + "\n[Plot]\nnumOfSamples=321\n";
    writeContent(m_path, damaged);
    MessageLog log;
    QMap<QString, QString> seen;
    {
        // The block destroys the store before the files are compared. Its destructor writes
        // pending changes, so an unwanted write would show up below.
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
        // The file is moved, not copied: its exact bytes are under the new name and nothing is
        // left at m_path.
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
            s->setValue(QStringLiteral("Commands/command/size"), 0);
        });
    }

    QCOMPARE(log.warnings(),
            QStringList(QStringLiteral("Settings group \"Commands\" in \"%1\" cannot be read; the "
                                       "file is kept as \"%1.damaged.2\" and the settings are "
                                       "saved anew")
                                .arg(m_path)));
    QCOMPARE(fileContent(m_path + QStringLiteral(".damaged")), QByteArray("older"));
    QCOMPARE(fileContent(m_path + QStringLiteral(".damaged.2")), damaged);
    QSettings saved(m_path, QSettings::IniFormat);
    QCOMPARE(saved.value(QStringLiteral("Plot/numOfSamples")).toInt(), 432);
    // A missing key would also read as 0 here. The count of two keys below proves that this one
    // was written, and that the old "Commands/command/1/name" was not carried over.
    QCOMPARE(saved.value(QStringLiteral("Commands/command/size")).toInt(), 0);
    QCOMPARE(saved.allKeys().size(), 2);
}

void tst_SettingsStore::failedLoadIsReported()
{
    writeContent(m_path, "[Plot]\nnumOfSamples=321\n");
    MessageLog log;
    QSettings settings(m_path, QSettings::IniFormat);
    // The file is sound, so the failure comes from the callback alone. It throws with "Plot/inner"
    // open, and the warning names just the outermost group, "Plot". The exception must end inside
    // loadSettingsStore, or it would leave the test.
    loadSettingsStore(&settings, false, [](QSettings *s) {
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
    // A plain file stands where the path needs a folder, so the store cannot be created. Unlike
    // withdrawn permissions, this also stops a test run as root.
    const QString blocker = m_dir->filePath(QStringLiteral("not-a-folder"));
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
        // The error is there before anything is saved, so the save must not take it for a failed
        // write.
        QCOMPARE(settings.status(), QSettings::FormatError);
        saveSettingsStore(
                &settings, [](QSettings *s) { s->setValue(QStringLiteral("Plot/grid"), true); });
    }

    QCOMPARE(log.warnings(), QStringList());
    // The key that was already stored stays beside the new one, and the header gets its bracket
    // back.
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
    // Going past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The store on disk has 23 bytes and fits; the new one carries a value of 200 characters and
    // does not. The hard limit is left alone, so the old soft limit can be set again without
    // privileges.
    small.rlim_cur = 64;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    MessageLog log;
    saveSettingsStore(&settings, [](QSettings *s) {
        s->setValue(QStringLiteral("Plot/name"), QString(200, QLatin1Char('x')));
    });
    // Restored before the comparisons, because a failing one returns at once and would leave the
    // limit in force for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(log.warnings(),
            QStringList(QStringLiteral("Could not save the settings to \"%1\"").arg(m_path)));
    // The failed save leaves the old bytes, neither cut short nor emptied.
    QCOMPARE(fileContent(m_path), QByteArray("[Plot\nnumOfSamples=321\n"));
}

void tst_SettingsStore::damagedFallbackIsLeftOut_data()
{
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<bool>("ownDamaged");

    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString organizationFile = QString::fromLatin1(organization) + QStringLiteral(".conf");
    const QString applicationFile = QString::fromLatin1(organization) + QLatin1Char('/')
            + QString::fromLatin1(application) + QStringLiteral(".conf");
    // Nothing is written to the "first" folder, so these rows pass when the search goes on to the
    // later folder of XDG_CONFIG_DIRS.
    const QString second = m_systemDir.filePath(QStringLiteral("second/"));
    QTest::newRow("organisation") << home + QLatin1Char('/') + organizationFile << false;
    QTest::newRow("system program") << second + applicationFile << false;
    QTest::newRow("system organisation") << second + organizationFile << false;
    QTest::newRow("own damaged too") << home + QLatin1Char('/') + organizationFile << true;
}

void tst_SettingsStore::damagedFallbackIsLeftOut()
{
    QFETCH(QString, fallback);
    QFETCH(bool, ownDamaged);

    checkFallbackLeftOut(fallback, ownDamaged);
}

/// The store's own file and a damaged `fallback` are loaded and saved: the own values load, the
/// fallback's sound groups lie below them, and nothing of the fallback reaches the own file.
void tst_SettingsStore::checkFallbackLeftOut(const QString &fallback, bool ownDamaged)
{
    const QString own = std::unique_ptr<QSettings>(testStore())->fileName();
    QVERIFY(QDir().mkpath(QFileInfo(own).path()));
    QVERIFY(QDir().mkpath(QFileInfo(fallback).path()));
    const QByteArray ownContent = "[Commands]\ncommand\\1\\name=Reset device\ncommand\\size=1\n"
                                  "[Plot]\nnumOfSamples=321\n"
            + (ownDamaged ? "[Channels]\nchannel\\1\\color=" + hugeListValue + "\n" : "");
    // Each group tests one thing: "Commands" is damaged here but sound in the own file, 999 must
    // give way to the own 321, "yMax" must show through within a shared group, and "Record" exists
    // here alone.
    const QByteArray fallbackContent = "[Commands]\nx=" + hugeListValue
            + "\n[Plot]\nnumOfSamples=999\nyMax=50\n[Record]\nseparator=\"|\"\n";
    writeContent(own, ownContent);
    writeContent(fallback, fallbackContent);
    // These files lie outside m_dir, so init does not remove them. The guard also runs when a
    // failing comparison returns early.
    const auto removeFiles = qScopeGuard([&] {
        for (const QString &path : { own, own + QStringLiteral(".damaged"), fallback })
            QFile::remove(path);
    });

    MessageLog log;
    QMap<QString, QString> seen;
    {
        std::unique_ptr<QSettings> settings(testStore());
        loadSettingsStore(settings.get(), true, collectInto(&seen));
    }
    QStringList expected;
    if (ownDamaged) {
        expected << QStringLiteral("Settings group \"Channels\" in \"%1\" cannot be read and is "
                                   "left out; the file is kept as \"%1.damaged\"")
                            .arg(own);
    }
    // The own file's warning comes first. The fallback's has no "kept as" part, since that file is
    // not moved even though keeping is switched on.
    expected << QStringLiteral(
            "Settings group \"Commands\" in \"%1\" cannot be read and is left out")
                        .arg(fallback);
    QCOMPARE(log.warnings(), expected);
    QMap<QString, QString> values{
        { QStringLiteral("Commands/command/1/name"), QStringLiteral("Reset device") },
        { QStringLiteral("Commands/command/size"), QStringLiteral("1") },
        { QStringLiteral("Plot/numOfSamples"), QStringLiteral("321") },
        { QStringLiteral("Plot/yMax"), QStringLiteral("50") },
        { QStringLiteral("Record/separator"), QStringLiteral("|") },
    };
    // Comparing the whole map also proves that neither "Commands/x" nor a "Channels" key got
    // through.
    QCOMPARE(seen, values);
    QCOMPARE(fileContent(fallback), fallbackContent);
    QVERIFY(!QFile::exists(fallback + QStringLiteral(".damaged")));
    QCOMPARE(fileContent(own + QStringLiteral(".damaged")),
            ownDamaged ? ownContent : QByteArray("<missing>"));

    log.clear();
    {
        std::unique_ptr<QSettings> settings(testStore());
        // With ownDamaged the load has moved the own file away, so this save starts without one;
        // otherwise it writes over the existing file. Both must end with the same three keys.
        saveSettingsStore(settings.get(), [](QSettings *s) {
            s->setValue(QStringLiteral("Commands/command/size"), 1);
            s->setValue(QStringLiteral("Commands/command/1/name"), QStringLiteral("Reset device"));
            s->setValue(QStringLiteral("Plot/numOfSamples"), 321);
        });
    }
    QCOMPARE(log.warnings(), QStringList());
    QCOMPARE(fileContent(fallback), fallbackContent);
    // Opened by its path, the store has no fallbacks, so a copied "Plot/yMax" or
    // "Record/separator" would be found in the file itself.
    QSettings saved(own, QSettings::IniFormat);
    QCOMPARE(saved.allKeys(),
            QStringList({ QStringLiteral("Commands/command/1/name"),
                    QStringLiteral("Commands/command/size"),
                    QStringLiteral("Plot/numOfSamples") }));
}

// A save that looks at what is stored sees the store's own file only.
void tst_SettingsStore::saveReadsNoFallback()
{
    const QString own = std::unique_ptr<QSettings>(testStore())->fileName();
    // A store made with the organisation alone names the file that testStore falls back to.
    const QString fallback = QSettings(
            QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(organization))
                                     .fileName();
    const QByteArray fallbackContent = "[Commands]\nx=" + hugeListValue + "\n";
    writeContent(fallback, fallbackContent);
    const auto removeFiles = qScopeGuard([&] {
        QFile::remove(own);
        QFile::remove(fallback);
    });

    MessageLog log;
    // Starts as true so that the test fails if the callback is never run.
    bool sawFallback = true;
    {
        std::unique_ptr<QSettings> settings(testStore());
        saveSettingsStore(settings.get(), [&sawFallback](QSettings *s) {
            s->beginGroup(QStringLiteral("Commands"));
            // With fallbacks in use, "x" would be listed here; the own file does not exist yet, so
            // the group must be empty.
            sawFallback = !s->childKeys().isEmpty();
            s->setValue(QStringLiteral("size"), 0);
            s->endGroup();
        });
    }
    QVERIFY(!sawFallback);
    QCOMPARE(log.warnings(), QStringList());
    QCOMPARE(fileContent(fallback), fallbackContent);
    QCOMPARE(QSettings(own, QSettings::IniFormat).allKeys(),
            QStringList(QStringLiteral("Commands/size")));
}

void tst_SettingsStore::damagedFallbackInSetFolderIsLeftOut()
{
    const QString folder = m_systemDir.filePath(QStringLiteral("set"));
    // Applies to the whole process and to stores made from now on. The user's own folder is
    // unchanged, so just the fallback moves to the set folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, folder);
    checkFallbackLeftOut(folder + QLatin1Char('/') + QString::fromLatin1(organization)
                    + QLatin1Char('/') + QString::fromLatin1(application) + QStringLiteral(".conf"),
            false);
}

// Supplies main; the moc output is included after it because the Q_OBJECT class is defined in a
// source file, not a header.
QTEST_MAIN(tst_SettingsStore)
#include "tst_settingsstore.moc"
