#include "framedreadersettings.h"

#include "overloadselect.h"
#include "settingnames.h"
#include "ui_framedreadersettings.h"

#include <QButtonGroup>

FramedReaderSettings::FramedReaderSettings(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::FramedReaderSettings)
{
    ui->setupUi(this);

    ui->leSyncWord->setMode(false); // hexadecimal
    ui->leSyncWord->setText(QStringLiteral("AA BB"));

    connect(ui->cbChecksum, &QCheckBox::toggled, this,
            [this](bool enabled) { emit checksumChanged(enabled); });
    connect(ui->cbDebugMode, &QCheckBox::toggled, this, &FramedReaderSettings::debugModeChanged);
    connect(ui->rbFixedSize, &QRadioButton::toggled, ui->spSize, &QSpinBox::setEnabled);
    connect(ui->rbFixedSize, &QRadioButton::toggled, this,
            [this](bool) { emit frameSizeChanged(frameSize()); });
    connect(ui->spSize, SELECT<int>::OVERLOAD_OF(&QSpinBox::valueChanged), this,
            [this](int) { emit frameSizeChanged(frameSize()); });
    connect(ui->spNumOfChannels, SELECT<int>::OVERLOAD_OF(&QSpinBox::valueChanged), this,
            [this](int value) { emit numOfChannelsChanged(value); });
    connect(ui->leSyncWord, &QLineEdit::textChanged, this, &FramedReaderSettings::onSyncWordEdited);
    // By signature on purpose: keep this form.
    connect(ui->nfBox, SIGNAL(selectionChanged(NumberFormat)), this,
            SIGNAL(numberFormatChanged(NumberFormat)));

    auto *sizeGroup = new QButtonGroup(this);
    sizeGroup->addButton(ui->rbFixedSize);
    sizeGroup->addButton(ui->rbSizeByte);
}

FramedReaderSettings::~FramedReaderSettings()
{
    delete ui;
}

void FramedReaderSettings::showMessage(QString message, bool error)
{
    ui->lMessage->setText(message);
    ui->lMessage->setStyleSheet(error ? QStringLiteral("color: red;") : QString());
}

unsigned FramedReaderSettings::numOfChannels() const
{
    return ui->spNumOfChannels->value();
}

NumberFormat FramedReaderSettings::numberFormat() const
{
    return ui->nfBox->currentSelection();
}

Endianness FramedReaderSettings::endianness() const
{
    return ui->endiBox->currentSelection();
}

QByteArray FramedReaderSettings::syncWord() const
{
    const QString digits = ui->leSyncWord->text().remove(QLatin1Char(' '));
    if (digits.size() % 2 == 1)
        return QByteArray();
    return QByteArray::fromHex(digits.toLatin1());
}

unsigned FramedReaderSettings::frameSize() const
{
    return ui->rbFixedSize->isChecked() ? ui->spSize->value() : 0;
}

bool FramedReaderSettings::isChecksumEnabled() const
{
    return ui->cbChecksum->isChecked();
}

bool FramedReaderSettings::isDebugModeEnabled() const
{
    return ui->cbDebugMode->isChecked();
}

void FramedReaderSettings::onSyncWordEdited()
{
    emit syncWordChanged(syncWord());
}

void FramedReaderSettings::saveSettings(QSettings *settings)
{
    settings->beginGroup(SettingGroup_CustomFrame);
    settings->setValue(SG_CustomFrame_NumOfChannels, numOfChannels());
    settings->setValue(SG_CustomFrame_NumberFormat, numberFormatToStr(numberFormat()));
    settings->setValue(SG_CustomFrame_Endianness, endiannessToStr(endianness()));
    settings->setValue(SG_CustomFrame_FrameStart, ui->leSyncWord->text());
    settings->setValue(SG_CustomFrame_FixedSize, ui->rbFixedSize->isChecked());
    settings->setValue(SG_CustomFrame_FrameSize, ui->spSize->value());
    settings->setValue(SG_CustomFrame_Checksum, ui->cbChecksum->isChecked());
    settings->setValue(SG_CustomFrame_DebugMode, ui->cbDebugMode->isChecked());
    settings->endGroup();
}

void FramedReaderSettings::loadSettings(QSettings *settings)
{
    settings->beginGroup(SettingGroup_CustomFrame);

    ui->spNumOfChannels->setValue(
            settings->value(SG_CustomFrame_NumOfChannels, numOfChannels()).toInt());

    NumberFormat format =
            strToNumberFormat(settings->value(SG_CustomFrame_NumberFormat, QString()).toString());
    if (format == NumberFormat_INVALID)
        format = numberFormat();
    ui->nfBox->setSelection(format);

    if (const auto order = strToEndianness(settings->value(SG_CustomFrame_Endianness).toString()))
        ui->endiBox->setSelection(*order);

    QString frameStart =
            settings->value(SG_CustomFrame_FrameStart, ui->leSyncWord->text()).toString();
    const QValidator *validator = ui->leSyncWord->validator();
    validator->fixup(frameStart);
    int pos = 0;
    if (validator->validate(frameStart, pos) != QValidator::Invalid)
        ui->leSyncWord->setText(frameStart);

    ui->spSize->setValue(settings->value(SG_CustomFrame_FrameSize, ui->spSize->value()).toInt());
    if (settings->value(SG_CustomFrame_FixedSize, ui->rbFixedSize->isChecked()).toBool())
        ui->rbFixedSize->setChecked(true);
    else
        ui->rbSizeByte->setChecked(true);

    ui->cbChecksum->setChecked(
            settings->value(SG_CustomFrame_Checksum, isChecksumEnabled()).toBool());
    ui->cbDebugMode->setChecked(
            settings->value(SG_CustomFrame_DebugMode, isDebugModeEnabled()).toBool());

    settings->endGroup();
}
