/*
 * Checks the settings widget for framed input: its starting state, what it emits while its
 * controls are operated, and how it restores itself from an ini file. init() gives every test and
 * data row a new widget, QSettings and temporary directory, so nothing carries over. Controls are
 * looked up by object name, which ties these tests to the names in the widget's form. The load
 * tests write keys under the custom frame group, call loadSettings() and compare the getters, in
 * places also the controls and the recorded signals.
 */
#include "commandedit.h"
#include "framedreadersettings.h"
#include "settingnames.h"
#include "storednumberrows.h"
#include "storedswitchrows.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

// Lets the format be stored in a QVariant, which is how a signal spy keeps the argument of
// numberFormatChanged.
Q_DECLARE_METATYPE(NumberFormat)

class TestFramedReaderSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void defaults();
    void typingSyncWord();
    void frameSizeButtons();
    void loadFrameSize_data();
    void loadFrameSize();
    void loadFrameStart_data();
    void loadFrameStart();
    void loadIgnoresUnknownTexts();
    void loadKeepsSwitchesForOtherTexts_data();
    void loadKeepsSwitchesForOtherTexts();
    void loadKeepsNumbersForOtherValues_data();
    void loadKeepsNumbersForOtherValues();
    void saveLoadRoundTrip();

private:
    QSettings *settingsFile();

    // The three objects have no parent; init() creates them and cleanup() deletes them around each
    // test.
    QTemporaryDir *m_dir = nullptr;
    QSettings *m_settings = nullptr;
    FramedReaderSettings *m_widget = nullptr;
};

void TestFramedReaderSettings::initTestCase()
{
    // Runs once, ahead of the first spy on numberFormatChanged, because a queued or spied argument
    // needs its type known at run time.
    qRegisterMetaType<NumberFormat>();
}

void TestFramedReaderSettings::init()
{
    // The directory comes first, since the ini file's path lies inside it.
    m_dir = new QTemporaryDir;
    m_settings = new QSettings(m_dir->filePath("settings.ini"), QSettings::IniFormat);
    m_widget = new FramedReaderSettings;
}

void TestFramedReaderSettings::cleanup()
{
    delete m_widget;
    // The settings object must go before its directory: QSettings writes pending changes when it
    // is destroyed, and the directory is removed with m_dir.
    delete m_settings;
    delete m_dir;
}

void TestFramedReaderSettings::defaults()
{
    QCOMPARE(m_widget->syncWord(), QByteArray("\xAA\xBB"));
    QCOMPARE(m_widget->findChild<CommandEdit *>("leSyncWord")->text(), QStringLiteral("AA BB"));
    QCOMPARE(m_widget->numOfChannels(), 1u);
    // A frame size of 0 stands for size-byte mode, in which no fixed size applies; the spin box is
    // disabled to match.
    QCOMPARE(m_widget->frameSize(), 0u);
    QVERIFY(!m_widget->findChild<QSpinBox *>("spSize")->isEnabled());
    QCOMPARE(m_widget->numberFormat(), NumberFormat_uint8);
    QCOMPARE(m_widget->endianness(), LittleEndian);
    QVERIFY(!m_widget->isChecksumEnabled());
    QVERIFY(!m_widget->isDebugModeEnabled());
}

void TestFramedReaderSettings::typingSyncWord()
{
    auto *edit = m_widget->findChild<CommandEdit *>("leSyncWord");
    // Empties the default AA BB before the spy exists, so that just the typed keys are recorded.
    edit->clear();
    QSignalSpy spy(m_widget, &FramedReaderSettings::syncWordChanged);
    QTest::keyClicks(edit, QStringLiteral("aab"));
    // The editor upper-cases and groups by two digits. Three digits leave the second byte half
    // typed, so the signal carries an empty array rather than the one finished byte.
    QCOMPARE(edit->text(), QStringLiteral("AA B"));
    QCOMPARE(spy.last().at(0).toByteArray(), QByteArray());
    QTest::keyClick(edit, 'c');
    QCOMPARE(spy.last().at(0).toByteArray(), QByteArray("\xAA\xBC"));
}

void TestFramedReaderSettings::frameSizeButtons()
{
    QSignalSpy spy(m_widget, &FramedReaderSettings::frameSizeChanged);
    auto *size = m_widget->findChild<QSpinBox *>("spSize");
    // Editing the size in size-byte mode still emits, but with 0; the 7 is remembered and takes
    // effect when fixed mode is chosen below.
    size->setValue(7);
    QCOMPARE(spy.takeLast().at(0).toUInt(), 0u); // still size-byte mode

    m_widget->findChild<QRadioButton *>("rbFixedSize")->click();
    QVERIFY(size->isEnabled());
    QCOMPARE(spy.takeLast().at(0).toUInt(), 7u);
    QCOMPARE(m_widget->frameSize(), 7u);

    m_widget->findChild<QRadioButton *>("rbSizeByte")->click();
    QVERIFY(!size->isEnabled());
    QCOMPARE(spy.takeLast().at(0).toUInt(), 0u);
}

// Writes pending changes to the file and hands back the same object. Callers end their group
// first, as an open group would prefix the keys looked up during the load.
QSettings *TestFramedReaderSettings::settingsFile()
{
    m_settings->sync();
    return m_settings;
}

void TestFramedReaderSettings::loadFrameSize_data()
{
    QTest::addColumn<bool>("startFixed");
    QTest::addColumn<bool>("fixedSize");
    QTest::addColumn<int>("frameSize");
    QTest::addColumn<uint>("lastSignal");
    // The stored 10 must still appear in the disabled spin box, although the effective size and
    // the last signal are 0.
    QTest::newRow("fixed to size byte") << true << false << 10 << 0u;
    QTest::newRow("size byte to fixed") << false << true << 6 << 6u;
}

void TestFramedReaderSettings::loadFrameSize()
{
    QFETCH(bool, startFixed);
    QFETCH(bool, fixedSize);
    QFETCH(int, frameSize);
    QFETCH(uint, lastSignal);
    // Starts in the mode opposite to the stored one, so the load has to switch the buttons.
    if (startFixed)
        m_widget->findChild<QRadioButton *>("rbFixedSize")->click();

    m_settings->beginGroup(SettingGroup_CustomFrame);
    m_settings->setValue(SG_CustomFrame_FixedSize, fixedSize);
    m_settings->setValue(SG_CustomFrame_FrameSize, frameSize);
    m_settings->endGroup();

    QSignalSpy spy(m_widget, &FramedReaderSettings::frameSizeChanged);
    m_widget->loadSettings(settingsFile());
    // Looks at the last emission alone: size and mode may be applied one after the other, and the
    // final value is what counts.
    QCOMPARE(spy.last().at(0).toUInt(), lastSignal);
    QCOMPARE(m_widget->frameSize(), lastSignal);
    auto *size = m_widget->findChild<QSpinBox *>("spSize");
    QCOMPARE(size->value(), frameSize);
    QCOMPARE(size->isEnabled(), fixedSize);
}

void TestFramedReaderSettings::loadFrameStart_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("syncWord");
    QTest::newRow("lower case") << "aabb"
                                << "AA BB" << QByteArray("\xAA\xBB");
    // Seven digits make three bytes and a lone D. The text is kept as stored, but the sync word is
    // empty, not AA BB CC.
    QTest::newRow("incomplete") << "AA BB CC D"
                                << "AA BB CC D" << QByteArray();
    // Text that is not hexadecimal leaves the default word in place.
    QTest::newRow("not hexadecimal ignored") << "XY"
                                             << "AA BB" << QByteArray("\xAA\xBB");
    QTest::newRow("three bytes") << "01 02 03"
                                 << "01 02 03" << QByteArray("\x01\x02\x03");
}

void TestFramedReaderSettings::loadFrameStart()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QByteArray, syncWord);
    // A slash in the key addresses the group directly, with the same effect as beginGroup() and
    // endGroup().
    m_settings->setValue(
            QStringLiteral("%1/%2").arg(SettingGroup_CustomFrame, SG_CustomFrame_FrameStart),
            stored);
    m_widget->loadSettings(settingsFile());
    QCOMPARE(m_widget->findChild<CommandEdit *>("leSyncWord")->text(), shown);
    QCOMPARE(m_widget->syncWord(), syncWord);
}

void TestFramedReaderSettings::loadIgnoresUnknownTexts()
{
    // Values other than the defaults, so that keeping the current state can be told from falling
    // back to a default.
    m_widget->findChild<QRadioButton *>("rbInt16")->click();
    m_widget->findChild<QRadioButton *>("rbBigE")->click();
    m_widget->findChild<QSpinBox *>("spNumOfChannels")->setValue(5);

    m_settings->beginGroup(SettingGroup_CustomFrame);
    m_settings->setValue(SG_CustomFrame_NumberFormat, "double");
    // The capital L matters: the texts are matched exactly, so this one is unknown and big endian
    // stays.
    m_settings->setValue(SG_CustomFrame_Endianness, "Little");
    m_settings->setValue(SG_CustomFrame_NumOfChannels, "many");
    m_settings->endGroup();
    m_widget->loadSettings(settingsFile());

    QCOMPARE(m_widget->numberFormat(), NumberFormat_int16);
    QCOMPARE(m_widget->endianness(), BigEndian);
    QCOMPARE(m_widget->numOfChannels(), 5u); // not a number: kept
}

void TestFramedReaderSettings::loadKeepsSwitchesForOtherTexts_data()
{
    addNotSwitchRows();
}

// Only true, false, 1 and 0 switch; any other text keeps the current state.
void TestFramedReaderSettings::loadKeepsSwitchesForOtherTexts()
{
    QFETCH(QString, stored);
    QFETCH(bool, checked);
    // Clicks the button of the wanted mode, because a checked radio button in an exclusive set
    // cannot be switched off by itself.
    m_widget->findChild<QRadioButton *>(checked ? "rbFixedSize" : "rbSizeByte")->click();
    m_widget->findChild<QCheckBox *>("cbChecksum")->setChecked(checked);
    m_widget->findChild<QCheckBox *>("cbDebugMode")->setChecked(checked);

    m_settings->beginGroup(SettingGroup_CustomFrame);
    for (const char *key :
            { SG_CustomFrame_FixedSize, SG_CustomFrame_Checksum, SG_CustomFrame_DebugMode })
        m_settings->setValue(key, stored);
    m_settings->endGroup();
    m_widget->loadSettings(settingsFile());

    QCOMPARE(m_widget->findChild<QRadioButton *>("rbFixedSize")->isChecked(), checked);
    QCOMPARE(m_widget->isChecksumEnabled(), checked);
    QCOMPARE(m_widget->isDebugModeEnabled(), checked);
}

void TestFramedReaderSettings::loadKeepsNumbersForOtherValues_data()
{
    addNotNumberRows();
}

// The channel count and the frame size keep their values when the stored ones are no numbers.
void TestFramedReaderSettings::loadKeepsNumbersForOtherValues()
{
    QFETCH(QVariant, stored);
    m_widget->findChild<QSpinBox *>("spNumOfChannels")->setValue(5);
    // Fixed mode is needed here; in size-byte mode frameSize() would give 0 and hide whether 24
    // was kept.
    m_widget->findChild<QRadioButton *>("rbFixedSize")->click();
    m_widget->findChild<QSpinBox *>("spSize")->setValue(24);
    // Created after the setup, so empty spies prove that the load emitted nothing at all, not
    // merely that the values ended up equal.
    QSignalSpy channelSpy(m_widget, &FramedReaderSettings::numOfChannelsChanged);
    QSignalSpy sizeSpy(m_widget, &FramedReaderSettings::frameSizeChanged);

    m_settings->beginGroup(SettingGroup_CustomFrame);
    for (const char *key : { SG_CustomFrame_NumOfChannels, SG_CustomFrame_FrameSize })
        m_settings->setValue(key, stored);
    m_settings->endGroup();
    m_widget->loadSettings(settingsFile());

    QCOMPARE(m_widget->numOfChannels(), 5u);
    QCOMPARE(m_widget->frameSize(), 24u);
    QVERIFY(channelSpy.isEmpty());
    QVERIFY(sizeSpy.isEmpty());
}

void TestFramedReaderSettings::saveLoadRoundTrip()
{
    m_widget->findChild<QSpinBox *>("spNumOfChannels")->setValue(3);
    m_widget->findChild<QRadioButton *>("rbFloat")->click();
    m_widget->findChild<QRadioButton *>("rbBigE")->click();
    auto *edit = m_widget->findChild<CommandEdit *>("leSyncWord");
    // Selects the default text so that the typed digits replace it. Five digits leave an
    // incomplete word, which must survive saving as 12 34 5.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("12345"));
    m_widget->findChild<QRadioButton *>("rbFixedSize")->click();
    m_widget->findChild<QSpinBox *>("spSize")->setValue(24);
    m_widget->findChild<QRadioButton *>("rbSizeByte")->click(); // the size 24 is kept
    m_widget->findChild<QCheckBox *>("cbChecksum")->setChecked(true);
    m_widget->findChild<QCheckBox *>("cbDebugMode")->setChecked(true);
    m_widget->saveSettings(m_settings);

    m_settings->beginGroup(SettingGroup_CustomFrame);
    QCOMPARE(m_settings->value(SG_CustomFrame_NumberFormat).toString(), QStringLiteral("float"));
    QCOMPARE(m_settings->value(SG_CustomFrame_Endianness).toString(), QStringLiteral("big"));
    QCOMPARE(m_settings->value(SG_CustomFrame_FrameStart).toString(), QStringLiteral("12 34 5"));
    // The size is saved even though size-byte mode makes it inactive, so it is there when the user
    // returns to fixed mode.
    QCOMPARE(m_settings->value(SG_CustomFrame_FrameSize).toInt(), 24);
    QCOMPARE(m_settings->value(SG_CustomFrame_FixedSize).toBool(), false);
    m_settings->endGroup();

    // A second widget still has its defaults, so any matching value must come from the file.
    FramedReaderSettings loaded;
    QSignalSpy channels(&loaded, &FramedReaderSettings::numOfChannelsChanged);
    QSignalSpy formats(&loaded, &FramedReaderSettings::numberFormatChanged);
    loaded.loadSettings(settingsFile());
    QCOMPARE(loaded.numOfChannels(), 3u);
    QCOMPARE(channels.count(), 1);
    // Going from uint8 to float toggles two radio buttons, yet a single signal may come out.
    QCOMPARE(formats.count(), 1);
    QCOMPARE(loaded.numberFormat(), NumberFormat_float);
    QCOMPARE(loaded.endianness(), BigEndian);
    QCOMPARE(loaded.findChild<CommandEdit *>("leSyncWord")->text(), QStringLiteral("12 34 5"));
    QCOMPARE(loaded.syncWord(), QByteArray());
    QCOMPARE(loaded.frameSize(), 0u);
    QCOMPARE(loaded.findChild<QSpinBox *>("spSize")->value(), 24);
    QVERIFY(loaded.isChecksumEnabled());
    QVERIFY(loaded.isDebugModeEnabled());
}

// Supplies main() with an application object for the widgets. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestFramedReaderSettings)
#include "tst_framedreadersettings.moc"
