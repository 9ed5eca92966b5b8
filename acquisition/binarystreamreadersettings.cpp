/*
 * Couples the form's channel count, sample type and byte order with signals for the reader and
 * with the stored settings. Edits and button clicks are passed on as signals; the byte order has
 * no signal and is asked for instead. Loading goes through the same boxes, so a changed channel
 * count is announced just like an edit.
 */
#include "binarystreamreadersettings.h"

#include "overloadselect.h"
#include "settingnames.h"
#include "storedvalue.h"
#include "ui_binarystreamreadersettings.h"

#include <QSettings>

BinaryStreamReaderSettings::BinaryStreamReaderSettings(QWidget *parent)
    : QWidget(parent),
      m_ui(new Ui::BinaryStreamReaderSettings)
{
    m_ui->setupUi(this);
    connect(m_ui->spNumOfChannels, SELECT<int>::OVERLOAD_OF(&QSpinBox::valueChanged), this,
            [this](int value) { emit numOfChannelsChanged(unsigned(value)); });
    // These three by signature on purpose: keep this form.
    connect(m_ui->nfBox, SIGNAL(selectionChanged(NumberFormat)), this,
            SIGNAL(numberFormatChanged(NumberFormat)));
    // These clicks change nothing here: BinaryStreamReader notes the request and drops the byte or
    // sample once enough data is available.
    connect(m_ui->pbSkipByte, SIGNAL(clicked()), this, SIGNAL(skipByteRequested()));
    connect(m_ui->pbSkipSample, SIGNAL(clicked()), this, SIGNAL(skipSampleRequested()));
}

BinaryStreamReaderSettings::~BinaryStreamReaderSettings()
{
    delete m_ui;
}

unsigned BinaryStreamReaderSettings::numOfChannels() const
{
    return unsigned(m_ui->spNumOfChannels->value());
}

NumberFormat BinaryStreamReaderSettings::numberFormat() const
{
    return m_ui->nfBox->currentSelection();
}

// BinaryStreamReader calls this for each block it decodes, so a new choice applies from the next
// block on.
Endianness BinaryStreamReaderSettings::endianness() const
{
    return m_ui->endiBox->currentSelection();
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

    m_ui->spNumOfChannels->setValue(
            storedInt(settings, SG_Binary_NumOfChannels, m_ui->spNumOfChannels->value()));

    NumberFormat format =
            strToNumberFormat(settings->value(SG_Binary_NumberFormat, QString()).toString());
    // Text that gives no valid format leaves the box on its present selection.
    if (format == NumberFormat_INVALID)
        format = numberFormat();
    m_ui->nfBox->setSelection(format);

    // The selection is touched only when the stored text converts to a byte order.
    if (const auto order = strToEndianness(settings->value(SG_Binary_Endianness).toString()))
        m_ui->endiBox->setSelection(*order);

    settings->endGroup();
}
