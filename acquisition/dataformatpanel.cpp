#include "dataformatpanel.h"

#include "channelmanager.h"
#include "settingnames.h"
#include "ui_dataformatpanel.h"

#include <QSerialPort>
#include <QSettings>

static const char FormatBinary[] = "binary";
static const char FormatAscii[] = "ascii";
static const char FormatCustom[] = "custom";

DataFormatPanel::DataFormatPanel(
        QSerialPort *port, ChannelManager *channelMan, DataRecorder *recorder, QWidget *parent)
    : QWidget(parent),
      ui(new Ui::DataFormatPanel),
      serialPort(port),
      _channelMan(channelMan),
      bsReader(port, channelMan, recorder, this),
      asciiReader(port, channelMan, recorder, this),
      framedReader(port, channelMan, recorder, this),
      currentReader(&bsReader),
      demoReader(port, channelMan, recorder, this)
{
    ui->setupUi(this);

    bsReader.enable(true);
    ui->rbBinary->setChecked(true);
    ui->horizontalLayout->addWidget(bsReader.settingsWidget(), 1);

    // The relays go by signature on purpose: keep this form.
    connect(&bsReader, SIGNAL(numOfChannelsChanged(unsigned)), this,
            SIGNAL(numOfChannelsChanged(unsigned)));
    connect(&bsReader, SIGNAL(samplesPerSecondChanged(unsigned)), this,
            SIGNAL(samplesPerSecondChanged(unsigned)));

    connect(ui->rbBinary, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            selectReader(&bsReader);
    });
    connect(ui->rbAscii, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            selectReader(&asciiReader);
    });
    connect(ui->rbFramed, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            selectReader(&framedReader);
    });

    connect(this, &DataFormatPanel::numOfChannelsChanged, &demoReader,
            &DemoReader::setNumOfChannels);

    // Every reader measures all the time; their last figures are kept, so that the selected
    // reader's can be shown again when demo mode ends.
    for (AbstractReader *reader :
            { static_cast<AbstractReader *>(&bsReader), static_cast<AbstractReader *>(&asciiReader),
                    static_cast<AbstractReader *>(&framedReader) }) {
        lastSamplesPerSecond[reader] = 0;
        connect(reader, &AbstractReader::samplesPerSecondChanged, this,
                [this, reader](unsigned value) { lastSamplesPerSecond[reader] = value; });
    }
}

DataFormatPanel::~DataFormatPanel()
{
    delete ui;
}

unsigned DataFormatPanel::numOfChannels() const
{
    return currentReader->numOfChannels();
}

void DataFormatPanel::selectReader(AbstractReader *reader)
{
    currentReader->enable(false);
    reader->enable(true);

    // The relays go by signature on purpose: keep this form.
    disconnect(currentReader, SIGNAL(numOfChannelsChanged(unsigned)), this,
            SIGNAL(numOfChannelsChanged(unsigned)));
    disconnect(currentReader, SIGNAL(samplesPerSecondChanged(unsigned)), this,
            SIGNAL(samplesPerSecondChanged(unsigned)));
    connect(reader, SIGNAL(numOfChannelsChanged(unsigned)), this,
            SIGNAL(numOfChannelsChanged(unsigned)));
    connect(reader, SIGNAL(samplesPerSecondChanged(unsigned)), this,
            SIGNAL(samplesPerSecondChanged(unsigned)));

    QWidget *oldWidget = currentReader->settingsWidget();
    ui->horizontalLayout->removeWidget(oldWidget);
    oldWidget->hide();
    ui->horizontalLayout->addWidget(reader->settingsWidget(), 1);
    reader->settingsWidget()->show();

    // The channel manager, not the old reader, holds the count in use: the old reader may
    // have changed its own count while it was not selected.
    const unsigned count = reader->numOfChannels();
    if (count != _channelMan->numOfChannels())
        emit numOfChannelsChanged(count);

    reader->pause(paused);
    reader->recording = currentReader->recording;
    currentReader = reader;
}

void DataFormatPanel::pause(bool enabled)
{
    paused = enabled;
    currentReader->pause(enabled);
    demoReader.pause(enabled);
}

void DataFormatPanel::enableDemo(bool enabled)
{
    if (enabled == demoEnabled)
        return;
    demoEnabled = enabled;
    if (enabled) {
        demoReader.enable(true);
        demoReader.recording = currentReader->recording;
        connect(&demoReader, &AbstractReader::samplesPerSecondChanged, this,
                &DataFormatPanel::samplesPerSecondChanged);
    } else {
        demoReader.enable(false);
        disconnect(&demoReader, nullptr, this, nullptr);
        // The figure on show is the demo's; put the selected reader's back.
        emit samplesPerSecondChanged(lastSamplesPerSecond.value(currentReader));
    }
}

void DataFormatPanel::startRecording()
{
    currentReader->recording = true;
    if (demoEnabled)
        demoReader.recording = true;
}

void DataFormatPanel::stopRecording()
{
    currentReader->recording = false;
    if (demoEnabled)
        demoReader.recording = false;
}

void DataFormatPanel::saveSettings(QSettings *settings)
{
    settings->beginGroup(SettingGroup_DataFormat);
    QString format;
    if (currentReader == &bsReader)
        format = FormatBinary;
    else if (currentReader == &asciiReader)
        format = FormatAscii;
    else
        format = FormatCustom;
    settings->setValue(SG_DataFormat_Format, format);
    settings->endGroup();

    bsReader.saveSettings(settings);
    asciiReader.saveSettings(settings);
    framedReader.saveSettings(settings);
}

void DataFormatPanel::loadSettings(QSettings *settings)
{
    settings->beginGroup(SettingGroup_DataFormat);
    const QString format = settings->value(SG_DataFormat_Format).toString();
    if (format == FormatBinary) {
        selectReader(&bsReader);
        ui->rbBinary->setChecked(true);
    } else if (format == FormatAscii) {
        selectReader(&asciiReader);
        ui->rbAscii->setChecked(true);
    } else if (format == FormatCustom) {
        selectReader(&framedReader);
        ui->rbFramed->setChecked(true);
    }
    settings->endGroup();

    bsReader.loadSettings(settings);
    asciiReader.loadSettings(settings);
    framedReader.loadSettings(settings);
}
