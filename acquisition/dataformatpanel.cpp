/*
 * Switches the serial port between three device readers and relays the selected one's channel
 * count and sample rate as the panel's own signals. A radio button or loaded settings lead to
 * selectReader, which moves the relays, the settings widget and the pause and recording state from
 * the old reader to the new one. The demo reader runs beside the selection and is never
 * m_currentReader, so pausing and recording address it separately.
 */
#include "dataformatpanel.h"

#include "channelmanager.h"
#include "settingnames.h"
#include "ui_dataformatpanel.h"

#include <QSerialPort>
#include <QSettings>

// These texts are stored in the settings file and compared on loading, so changing one makes saved
// selections unrecognised.
static const char FormatBinary[] = "binary";
static const char FormatAscii[] = "ascii";
static const char FormatCustom[] = "custom";

DataFormatPanel::DataFormatPanel(
        QSerialPort *port, ChannelManager *channelMan, DataRecorder *recorder, QWidget *parent)
    : QWidget(parent),
      m_ui(new Ui::DataFormatPanel),
      m_serialPort(port),
      m_channelMan(channelMan),
      m_bsReader(port, channelMan, recorder, this),
      m_asciiReader(port, channelMan, recorder, this),
      m_framedReader(port, channelMan, recorder, this),
      m_demoReader(port, channelMan, recorder, this)
{
    m_ui->setupUi(this);

    // This start state must agree with m_currentReader's initial value, &m_bsReader. The buttons
    // are not connected yet, so setChecked does not run selectReader.
    m_bsReader.enable(true);
    m_ui->rbBinary->setChecked(true);
    m_ui->horizontalLayout->addWidget(m_bsReader.settingsWidget(), 1);

    // The relays go by signature on purpose: keep this form.
    connect(&m_bsReader, SIGNAL(numOfChannelsChanged(unsigned)), this,
            SIGNAL(numOfChannelsChanged(unsigned)));
    connect(&m_bsReader, SIGNAL(samplesPerSecondChanged(unsigned)), this,
            SIGNAL(samplesPerSecondChanged(unsigned)));

    // A switch toggles two buttons, one off and one on; the check lets just the newly chosen one
    // act.
    connect(m_ui->rbBinary, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            selectReader(&m_bsReader);
    });
    connect(m_ui->rbAscii, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            selectReader(&m_asciiReader);
    });
    connect(m_ui->rbFramed, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            selectReader(&m_framedReader);
    });

    connect(this, &DataFormatPanel::numOfChannelsChanged, &m_demoReader,
            &DemoReader::setNumOfChannels);

    // Every reader measures all the time; their last figures are kept, so that the selected
    // reader's can be shown again when demo mode ends.
    for (AbstractReader *reader : { static_cast<AbstractReader *>(&m_bsReader),
                 static_cast<AbstractReader *>(&m_asciiReader),
                 static_cast<AbstractReader *>(&m_framedReader) }) {
        m_lastSamplesPerSecond[reader] = 0;
        // This connection ends in a lambda, so the signature-based disconnect in selectReader
        // leaves it in place and unselected readers keep updating their figure.
        connect(reader, &AbstractReader::samplesPerSecondChanged, this,
                [this, reader](unsigned value) { m_lastSamplesPerSecond[reader] = value; });
    }
}

// The readers are members as well as children of the panel: they are destroyed before the QWidget
// base deletes its children, so none is deleted twice.
DataFormatPanel::~DataFormatPanel()
{
    delete m_ui;
}

unsigned DataFormatPanel::numOfChannels() const
{
    return m_currentReader->numOfChannels();
}

void DataFormatPanel::selectReader(AbstractReader *reader)
{
    // The reader may already be the current one, as when loadSettings selects it and then checks
    // its button. Disabling before enabling leaves it on, and disconnecting before connecting
    // leaves one relay per signal.
    m_currentReader->enable(false);
    reader->enable(true);

    // The relays go by signature on purpose: keep this form.
    disconnect(m_currentReader, SIGNAL(numOfChannelsChanged(unsigned)), this,
            SIGNAL(numOfChannelsChanged(unsigned)));
    disconnect(m_currentReader, SIGNAL(samplesPerSecondChanged(unsigned)), this,
            SIGNAL(samplesPerSecondChanged(unsigned)));
    connect(reader, SIGNAL(numOfChannelsChanged(unsigned)), this,
            SIGNAL(numOfChannelsChanged(unsigned)));
    connect(reader, SIGNAL(samplesPerSecondChanged(unsigned)), this,
            SIGNAL(samplesPerSecondChanged(unsigned)));

    QWidget *oldWidget = m_currentReader->settingsWidget();
    m_ui->horizontalLayout->removeWidget(oldWidget);
    // Leaving the layout does not hide a widget; without this it would stay visible beside the new
    // one.
    oldWidget->hide();
    m_ui->horizontalLayout->addWidget(reader->settingsWidget(), 1);
    reader->settingsWidget()->show();

    // The channel manager, not the old reader, holds the count in use: the old reader may
    // have changed its own count while it was not selected.
    const unsigned count = reader->numOfChannels();
    // With 2 channels in the new reader and 4 in the manager, 2 is announced; with 2 in both,
    // nothing is.
    if (count != m_channelMan->numOfChannels())
        emit numOfChannelsChanged(count);
    // The figure on show is the old reader's, and it may stay for long: a reader without
    // input reports only when its figure changes. In demo mode the demo's figure stays.
    if (reader != m_currentReader && !m_demoEnabled)
        emit samplesPerSecondChanged(m_lastSamplesPerSecond.value(reader));

    reader->pause(m_paused);
    reader->recording = m_currentReader->recording;
    // Assigned last, because the steps above still need the old reader for its relays, widget and
    // recording flag.
    m_currentReader = reader;
}

void DataFormatPanel::pause(bool enabled)
{
    m_paused = enabled;
    m_currentReader->pause(enabled);
    m_demoReader.pause(enabled);
}

void DataFormatPanel::enableDemo(bool enabled)
{
    // A repeated call would connect the demo's rate a second time and deliver each figure twice.
    if (enabled == m_demoEnabled)
        return;
    m_demoEnabled = enabled;
    if (enabled) {
        m_demoReader.enable(true);
        m_demoReader.recording = m_currentReader->recording;
        connect(&m_demoReader, &AbstractReader::samplesPerSecondChanged, this,
                &DataFormatPanel::samplesPerSecondChanged);
    } else {
        m_demoReader.enable(false);
        // Cuts what the demo sends to the panel; the channel count connection runs the other way
        // and stays.
        disconnect(&m_demoReader, nullptr, this, nullptr);
        // The figure on show is the demo's; put the selected reader's back.
        emit samplesPerSecondChanged(m_lastSamplesPerSecond.value(m_currentReader));
    }
}

void DataFormatPanel::startRecording()
{
    m_currentReader->recording = true;
    if (m_demoEnabled)
        m_demoReader.recording = true;
}

void DataFormatPanel::stopRecording()
{
    m_currentReader->recording = false;
    if (m_demoEnabled)
        m_demoReader.recording = false;
}

void DataFormatPanel::saveSettings(QSettings *settings)
{
    settings->beginGroup(SettingGroup_DataFormat);
    QString format;
    if (m_currentReader == &m_bsReader)
        format = FormatBinary;
    else if (m_currentReader == &m_asciiReader)
        format = FormatAscii;
    else
        format = FormatCustom;
    settings->setValue(SG_DataFormat_Format, format);
    settings->endGroup();

    // All three are saved, whichever is selected, and after endGroup, so that their keys do not
    // land inside this group.
    m_bsReader.saveSettings(settings);
    m_asciiReader.saveSettings(settings);
    m_framedReader.saveSettings(settings);
}

void DataFormatPanel::loadSettings(QSettings *settings)
{
    settings->beginGroup(SettingGroup_DataFormat);
    // A missing or unknown value matches no branch and leaves the present selection alone.
    const QString format = settings->value(SG_DataFormat_Format).toString();
    if (format == FormatBinary) {
        selectReader(&m_bsReader);
        m_ui->rbBinary->setChecked(true);
    } else if (format == FormatAscii) {
        selectReader(&m_asciiReader);
        m_ui->rbAscii->setChecked(true);
    } else if (format == FormatCustom) {
        selectReader(&m_framedReader);
        m_ui->rbFramed->setChecked(true);
    }
    settings->endGroup();

    // Loaded after the selection, so a change the chosen reader signals meanwhile already passes
    // through the panel's relays.
    m_bsReader.loadSettings(settings);
    m_asciiReader.loadSettings(settings);
    m_framedReader.loadSettings(settings);
}
