#include "binarystreamreadersettings.h"

#include "overloadselect.h"
#include "settingnames.h"
#include "ui_binarystreamreadersettings.h"

#include <QSettings>

BinaryStreamReaderSettings::BinaryStreamReaderSettings(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::BinaryStreamReaderSettings)
{
    ui->setupUi(this);
    connect(ui->spNumOfChannels, SELECT<int>::OVERLOAD_OF(&QSpinBox::valueChanged), this,
            [this](int value) { emit numOfChannelsChanged(unsigned(value)); });
    // These three by signature on purpose: keep this form.
    connect(ui->nfBox, SIGNAL(selectionChanged(NumberFormat)), this,
            SIGNAL(numberFormatChanged(NumberFormat)));
    connect(ui->pbSkipByte, SIGNAL(clicked()), this, SIGNAL(skipByteRequested()));
    connect(ui->pbSkipSample, SIGNAL(clicked()), this, SIGNAL(skipSampleRequested()));
}

BinaryStreamReaderSettings::~BinaryStreamReaderSettings()
{
    delete ui;
}

unsigned BinaryStreamReaderSettings::numOfChannels() const
{
    return unsigned(ui->spNumOfChannels->value());
}

NumberFormat BinaryStreamReaderSettings::numberFormat() const
{
    return ui->nfBox->currentSelection();
}

Endianness BinaryStreamReaderSettings::endianness() const
{
    return ui->endiBox->currentSelection();
}

void BinaryStreamReaderSettings::saveSettings(QSettings *settings) const
{
    settings->beginGroup(SettingGroup_Binary);
    settings->setValue(SG_Binary_NumOfChannels, numOfChannels());
    settings->setValue(SG_Binary_NumberFormat, numberFormatToStr(numberFormat()));
    settings->setValue(SG_Binary_Endianness, endiannessToStr(endianness()));
    settings->endGroup();
}

void BinaryStreamReaderSettings::loadSettings(QSettings *settings)
{
    settings->beginGroup(SettingGroup_Binary);

    ui->spNumOfChannels->setValue(
            settings->value(SG_Binary_NumOfChannels, numOfChannels()).toInt());

    NumberFormat format =
            strToNumberFormat(settings->value(SG_Binary_NumberFormat, QString()).toString());
    if (format == NumberFormat_INVALID)
        format = numberFormat();
    ui->nfBox->setSelection(format);

    if (const auto order = strToEndianness(settings->value(SG_Binary_Endianness).toString()))
        ui->endiBox->setSelection(*order);

    settings->endGroup();
}
