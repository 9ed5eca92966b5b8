/*
 * Checks the setting name constants against QSettings and the SELECT helper against overloaded Qt
 * signals. Values are written through the constants to an INI file in a temporary folder and read
 * back, by the same groups or by full paths spelled out, which shows where they are really stored.
 * The signal test needs no file: it emits one overload and watches both.
 */
#include "overloadselect.h"
#include "settingnames.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

class TestSettingNames : public QObject
{
    Q_OBJECT

private slots:
    void sameKeyInDifferentGroups();
    void arrayElementsStayInTheirArray();
    void selectPicksDistinctOverloads();
};

void TestSettingNames::sameKeyInDifferentGroups()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    const char *groups[] = { SettingGroup_Binary, SettingGroup_ASCII, SettingGroup_CustomFrame };
    const char *keys[] = { SG_Binary_NumOfChannels, SG_ASCII_NumOfChannels,
        SG_CustomFrame_NumOfChannels };
    // Each group gets its own number, 1 to 3, so if two groups shared a storage place the later
    // number would turn up in the earlier one.
    for (int i = 0; i < 3; i++) {
        settings.beginGroup(groups[i]);
        settings.setValue(keys[i], i + 1);
        settings.endGroup();
    }
    for (int i = 0; i < 3; i++) {
        settings.beginGroup(groups[i]);
        QCOMPARE(settings.value(keys[i]).toInt(), i + 1);
        settings.endGroup();
    }
}

void TestSettingNames::arrayElementsStayInTheirArray()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    settings.beginGroup(SettingGroup_Channels);
    settings.beginWriteArray(SG_Channels_Channel, 1);
    // Array indexes start at 0 in the program but at 1 in the stored key, hence channel/1/name
    // below.
    settings.setArrayIndex(0);
    settings.setValue(SG_Channels_Name, "channel name");
    settings.endArray();
    settings.endGroup();
    settings.beginGroup(SettingGroup_Commands);
    settings.beginWriteArray(SG_Commands_Command, 1);
    settings.setArrayIndex(0);
    settings.setValue(SG_Commands_Name, "command name");
    settings.endArray();
    settings.endGroup();
    settings.sync();

    // The groups are closed by now, so these are full paths. They are literals on purpose: a
    // changed constant would no longer find settings stored under the old name.
    QCOMPARE(settings.value("Channels/channel/1/name").toString(), QString("channel name"));
    QCOMPARE(settings.value("Commands/command/1/name").toString(), QString("command name"));
}

// The overloads picked here are the ones the port control connects to, which Qt 5.15 marks
// deprecated.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
void TestSettingNames::selectPicksDistinctOverloads()
{
    // In Qt 5.15 activated has an int and a text overload, so its plain address is ambiguous until
    // a signature is chosen.
    auto byIndex = SELECT<int>::OVERLOAD_OF(&QComboBox::activated);
    auto byText = SELECT<const QString &>::OVERLOAD_OF(&QComboBox::activated);
    QComboBox box;
    box.addItems({ "a", "b" });
    int index = -1;
    QString text;
    connect(&box, byIndex, this, [&](int i) { index = i; });
    connect(&box, byText, this, [&](const QString &t) { text = t; });
    QSignalSpy spyIndex(&box, byIndex);
    QSignalSpy spyText(&box, byText);
    // Emitting the int overload by hand leaves the text one silent, so the two spies prove that
    // different signals were picked.
    emit box.activated(1);
    QCOMPARE(index, 1);
    QCOMPARE(spyIndex.count(), 1);
    QCOMPARE(spyText.count(), 0);

    QSpinBox spin;
    QSignalSpy spySpin(&spin, SELECT<int>::OVERLOAD_OF(&QSpinBox::valueChanged));
    // A new spin box holds 0, so setting 5 is a real change and is signalled once.
    spin.setValue(5);
    QCOMPARE(spySpin.count(), 1);
    QButtonGroup group;
    QVERIFY(SELECT<int>::OVERLOAD_OF(&QButtonGroup::buttonClicked) != nullptr);
}
QT_WARNING_POP

QTEST_MAIN(TestSettingNames)
#include "tst_settingnames.moc"
