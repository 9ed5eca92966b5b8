/*
 * Drives a DataFormatPanel through its radio buttons and spin boxes and checks what it passes on
 * to the channel manager, the recorder and its own signals. The panel switches between a binary,
 * an ASCII and a framed reader and a demo source; the tests look mostly at the moment of
 * switching, when channel count, pause, recording and sample rate have to carry over or be
 * announced. Rig builds the panel with all it depends on. Tests that send bytes need the
 * pseudo-terminal and skip without it; the others work on a closed port.
 */
#include "asciireadersettings.h"
#include "binarystreamreadersettings.h"
#include "channelmanager.h"
#include "dataformatpanel.h"
#include "datarecorder.h"
#include "framebuffer.h"
#include "ptypair.h"

#include <QRadioButton>
#include <QSerialPort>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A panel on a pseudo-terminal, wired to the channel manager as the main window wires it.
struct Rig
{
    Rig()
    {
        pty.openPort(port); // a test that needs the line checks that the port is open
        panel = std::make_unique<DataFormatPanel>(&port, &channels, &recorder);
        // numOfChannelsChanged reports later changes only, so the starting count is copied by hand
        // before the signal is connected.
        channels.setNumOfChannels(panel->numOfChannels());
        QObject::connect(panel.get(), &DataFormatPanel::numOfChannelsChanged, &channels,
                &ChannelManager::setNumOfChannels);
    }

    QRadioButton *button(const char *name) const
    {
        return panel->findChild<QRadioButton *>(QString::fromLatin1(name));
    }

    // More than one settings widget has a child called spNumOfChannels, so the widget is found by
    // its type first and the spin box inside it.
    template <typename Settings>
    QSpinBox *channelBox() const
    {
        // The settings widget has to exist already; the ASCII one is there only once its reader
        // has been selected. The template keyword is needed because the type depends on Settings.
        return panel->findChild<Settings *>()->template findChild<QSpinBox *>(
                QStringLiteral("spNumOfChannels"));
    }

    // Members are destroyed in reverse order, so the panel goes first, while the port, channel
    // manager and recorder it was given still exist.
    PtyPair pty;
    QSerialPort port;
    // One channel of 8 samples, so index 7 is the newest sample.
    ChannelManager channels{ 1, 8 };
    DataRecorder recorder;
    std::unique_ptr<DataFormatPanel> panel;
};

// Gives an empty string when the file cannot be opened, so a test for text that is not empty also
// covers a file that was not created.
QString readFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(file.readAll());
}

} // namespace

class TestDataFormatPanel : public QObject
{
    Q_OBJECT

private slots:
    void startsWithBinary();
    void selectingAnnouncesChangedCount();
    void channelManagerCountComparedOnSelect();
    void selectedReaderStartsPausedAndRecording();
    void demoMode();
    void selectingShowsReadersRate();
    void settings_data();
    void settings();
    void settingsSaved();
};

void TestDataFormatPanel::startsWithBinary()
{
    Rig rig;
    QVERIFY(rig.button("rbBinary")->isChecked());
    auto *binary = rig.panel->findChild<BinaryStreamReaderSettings *>();
    QVERIFY(binary);
    // The panel is not shown, so isVisible() would be false for any child. isVisibleTo() tells
    // whether the widget would appear along with the panel.
    QVERIFY(binary->isVisibleTo(rig.panel.get()));
    QVERIFY(!rig.panel->findChild<AsciiReaderSettings *>());
    QCOMPARE(rig.panel->numOfChannels(), 1u);
}

void TestDataFormatPanel::selectingAnnouncesChangedCount()
{
    Rig rig;
    // Three channels here make the switch to ASCII a real change of count, from 3 to 1.
    rig.channelBox<BinaryStreamReaderSettings>()->setValue(3);
    QCOMPARE(rig.channels.numOfChannels(), 3u);

    QSignalSpy spy(rig.panel.get(), &DataFormatPanel::numOfChannelsChanged);
    // The ASCII reader in automatic mode reports 1 until it sees a line.
    rig.button("rbAscii")->setChecked(true);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toUInt(), 1u);
    QVERIFY(rig.panel->findChild<AsciiReaderSettings *>()->isVisibleTo(rig.panel.get()));
    // The settings of the reader left behind stay in the panel, merely hidden.
    QVERIFY(!rig.panel->findChild<BinaryStreamReaderSettings *>()->isVisibleTo(rig.panel.get()));

    rig.button("rbFramed")->setChecked(true); // also 1 channel
    // Still the one signal: going from 1 channel to 1 is not announced.
    QCOMPARE(spy.size(), 1);
}

void TestDataFormatPanel::channelManagerCountComparedOnSelect()
{
    // Binary 1 -> ASCII 4 -> ASCII Auto -> Binary: the channel manager must end at 1, though
    // the ASCII reader announced nothing when it went to automatic mode.
    Rig rig;
    rig.button("rbAscii")->setChecked(true);
    rig.channelBox<AsciiReaderSettings>()->setValue(4);
    QCOMPARE(rig.channels.numOfChannels(), 4u);
    // Zero in the spin box means automatic mode. The channel manager keeps its 4, since no new
    // count was announced.
    rig.channelBox<AsciiReaderSettings>()->setValue(0);
    QCOMPARE(rig.channels.numOfChannels(), 4u);
    // The new reader's 1 has to be compared with the 4 in the channel manager. Comparing it with a
    // count remembered from elsewhere could find no difference and leave the manager at 4.
    rig.button("rbBinary")->setChecked(true);
    QCOMPARE(rig.channels.numOfChannels(), 1u);
    QCOMPARE(rig.panel->numOfChannels(), 1u);
}

void TestDataFormatPanel::selectedReaderStartsPausedAndRecording()
{
    Rig rig;
    if (!rig.port.isOpen())
        QSKIP("no pseudo-terminal available");
    QTemporaryDir dir;
    const QString path = dir.filePath("record.txt");
    // The recorder and the panel are started separately: the recorder opens the file, the panel
    // makes its reader pass on blocks.
    QVERIFY(rig.recorder.startRecording(path, ",", {}));
    rig.panel->startRecording();
    // Recording and pause are both set while the binary reader is selected; the ASCII reader
    // selected next has to take them over.
    rig.panel->pause(true);
    rig.button("rbAscii")->setChecked(true);
    QSignalSpy added(&rig.channels, &ChannelManager::dataAdded);
    QSignalSpy arrived(&rig.port, &QIODevice::readyRead); // notified after the reader

    QVERIFY(rig.pty.write("first\n1,2\n"));
    // No bytes available is also true before any have arrived, so an arrival is required too. The
    // spy hears of it after the reader, which has then already dealt with the bytes.
    QTRY_VERIFY(arrived.count() > 0 && rig.port.bytesAvailable() == 0);
    // The paused reader took both lines out of the port without adding a sample.
    QCOMPARE(added.size(), 0);

    rig.panel->pause(false);
    QVERIFY(rig.pty.write("3,4\n"));
    QTRY_COMPARE(added.size(), 1);
    QCOMPARE(rig.channels.numOfChannels(), 2u);
    QCOMPARE(rig.channels.channelBuffer(1)->sample(7), 4.0);
    rig.panel->stopRecording();
    rig.recorder.stopRecording();
    // Neither of the lines sent during the pause may be in the file. It is read only after the
    // recorder has stopped, since text can be buffered until then.
    QCOMPARE(readFile(path), QString("3,4\n"));
}

void TestDataFormatPanel::demoMode()
{
    Rig rig;
    QTemporaryDir dir;
    const QString path = dir.filePath("record.txt");
    QVERIFY(rig.recorder.startRecording(path, ",", {}));
    rig.panel->startRecording();
    QSignalSpy rates(rig.panel.get(), &DataFormatPanel::samplesPerSecondChanged);

    // Switched on twice: still one connection, so each figure arrives once.
    rig.panel->enableDemo(true);
    rig.panel->enableDemo(true);
    QTRY_VERIFY_WITH_TIMEOUT(!rates.isEmpty(), 3000);
    // With two connections one figure would arrive twice at once, and the size would be 2 as soon
    // as the wait ends.
    QCOMPARE(rates.size(), 1);
    QVERIFY(rates.at(0).at(0).toUInt() > 0);

    // The demo's samples are recorded too.
    rig.panel->stopRecording();
    rig.recorder.stopRecording();
    QVERIFY(!readFile(path).isEmpty());

    // Once the demo stops, the figure shown is the selected reader's again (nothing came in).
    rates.clear();
    rig.panel->enableDemo(false);
    // The figure has to come during the call itself; no event loop runs between the two lines.
    QCOMPARE(rates.size(), 1);
    QCOMPARE(rates.at(0).at(0).toUInt(), 0u);
    // Attached after the demo is off, so a demo timer still running would show up here.
    QSignalSpy added(&rig.channels, &ChannelManager::dataAdded);
    QTest::qWait(250); // nothing may arrive: a fixed wait
    QCOMPARE(added.size(), 0);
}

void TestDataFormatPanel::selectingShowsReadersRate()
{
    Rig rig;
    if (!rig.port.isOpen())
        QSKIP("no pseudo-terminal available");
    QSignalSpy rates(rig.panel.get(), &DataFormatPanel::samplesPerSecondChanged);
    rig.button("rbAscii")->setChecked(true);
    QVERIFY(rig.pty.write("first\n1\n2\n3\n"));
    // Early figures may be 0, so the last one is watched until it counts the lines sent.
    QTRY_VERIFY_WITH_TIMEOUT(!rates.isEmpty() && rates.last().at(0).toUInt() > 0, 3000);
    const unsigned asciiRate = rates.last().at(0).toUInt();

    // The binary reader has seen nothing; the ASCII reader's figure comes back with it.
    rates.clear();
    rig.button("rbBinary")->setChecked(true);
    QCOMPARE(rates.size(), 1);
    QCOMPARE(rates.at(0).at(0).toUInt(), 0u);
    rig.button("rbAscii")->setChecked(true);
    QCOMPARE(rates.size(), 2);
    // No event loop has run since the switch, so the reader must have kept its last figure and not
    // measured a new one.
    QCOMPARE(rates.at(1).at(0).toUInt(), asciiRate);

    // In demo mode the demo's figure stays on show.
    rates.clear();
    rig.panel->enableDemo(true);
    rig.button("rbFramed")->setChecked(true);
    // Without the demo this switch would announce the framed reader's figure, as the two switches
    // above did.
    QCOMPARE(rates.size(), 0);
    rig.panel->enableDemo(false);
}

void TestDataFormatPanel::settings_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("checked");
    QTest::newRow("custom") << "custom"
                            << "rbFramed";
    QTest::newRow("ascii") << "ascii"
                           << "rbAscii";
    QTest::newRow("binary") << "binary"
                            << "rbBinary";
    // Names are matched with their case: "Binary" is unknown and leaves the selection as it was.
    QTest::newRow("capital letter") << "Binary"
                                    << "rbFramed";
    QTest::newRow("empty") << ""
                           << "rbFramed";
}

void TestDataFormatPanel::settings()
{
    QFETCH(QString, format);
    QFETCH(QString, checked);
    Rig rig;
    // Starting from framed, the ascii and binary rows have to change the selection, while rows
    // with an unknown name have to leave it alone.
    rig.button("rbFramed")->setChecked(true);
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    settings.setValue("DataFormat/format", format);
    // Stored in each row, but it reaches the channel manager only where ASCII becomes the selected
    // format.
    settings.setValue("DataFormat_ASCII/numOfChannels", "3");
    rig.panel->loadSettings(&settings);
    // button() takes a plain char pointer; the temporary from toLatin1() lives until the end of
    // the statement, long enough for the lookup.
    QVERIFY(rig.button(checked.toLatin1())->isChecked());
    if (format == "ascii") {
        // The loaded count of the selected reader reaches the channel manager.
        QCOMPARE(rig.channels.numOfChannels(), 3u);
        QCOMPARE(rig.panel->numOfChannels(), 3u);
    }
}

void TestDataFormatPanel::settingsSaved()
{
    Rig rig;
    rig.button("rbAscii")->setChecked(true);
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    // Saving covers more than the selected reader: the binary keys are written while ASCII is
    // selected.
    rig.panel->saveSettings(&settings);
    QCOMPARE(settings.value("DataFormat/format").toString(), QString("ascii"));
    // Automatic mode is stored as the word auto, not as the 0 shown by the spin box.
    QCOMPARE(settings.value("DataFormat_ASCII/numOfChannels").toString(), QString("auto"));
    QCOMPARE(settings.value("DataFormat_Binary/numberFormat").toString(), QString("uint8"));
}

QTEST_MAIN(TestDataFormatPanel)
#include "tst_dataformatpanel.moc"
