/*
 * Gives the user a form describing a binary frame, answers what it currently holds and keeps it in
 * one settings group. No value is cached: the getters read the widgets, so the form itself is the
 * state. An edit travels from a widget's change signal to one of the class's own signals, with the
 * frame size and start bytes reread through their getters on the way. loadSettings() works through
 * the same widgets, so a restored value that differs from the shown one is announced just like an
 * edit.
 */
#include "framedreadersettings.h"

#include "overloadselect.h"
#include "settingnames.h"
#include "storedvalue.h"
#include "ui_framedreadersettings.h"

#include <QButtonGroup>

FramedReaderSettings::FramedReaderSettings(QWidget *parent)
    : QWidget(parent),
      m_ui(new Ui::FramedReaderSettings)
{
    m_ui->setupUi(this);

    m_ui->leSyncWord->setMode(false); // hexadecimal
    // Set before the connections below, so syncWordChanged() is not emitted for it; FramedReader
    // fetches the first value with syncWord() in its member initialisers.
    m_ui->leSyncWord->setText(QStringLiteral("AA BB"));

    connect(m_ui->cbChecksum, &QCheckBox::toggled, this,
            [this](bool enabled) { emit checksumChanged(enabled); });
    connect(m_ui->cbDebugMode, &QCheckBox::toggled, this, &FramedReaderSettings::debugModeChanged);
    connect(m_ui->rbFixedSize, &QRadioButton::toggled, m_ui->spSize, &QSpinBox::setEnabled);
    // toggled fires on switching on and on switching off, so this one button covers both modes:
    // with 12 in the size field, choosing fixed size emits 12 and leaving it emits 0.
    connect(m_ui->rbFixedSize, &QRadioButton::toggled, this,
            [this](bool) { emit frameSizeChanged(frameSize()); });
    connect(m_ui->spSize, SELECT<int>::OVERLOAD_OF(&QSpinBox::valueChanged), this,
            [this](int) { emit frameSizeChanged(frameSize()); });
    connect(m_ui->spNumOfChannels, SELECT<int>::OVERLOAD_OF(&QSpinBox::valueChanged), this,
            [this](int value) { emit numOfChannelsChanged(value); });
    connect(m_ui->leSyncWord, &QLineEdit::textChanged, this,
            &FramedReaderSettings::onSyncWordEdited);
    // By signature on purpose: keep this form.
    connect(m_ui->nfBox, SIGNAL(selectionChanged(NumberFormat)), this,
            SIGNAL(numberFormatChanged(NumberFormat)));

    // Makes the two buttons exclusive, so checking one unchecks the other.
    auto *sizeGroup = new QButtonGroup(this);
    sizeGroup->addButton(m_ui->rbFixedSize);
    sizeGroup->addButton(m_ui->rbSizeByte);
}

FramedReaderSettings::~FramedReaderSettings()
{
    delete m_ui;
}

void FramedReaderSettings::showMessage(QString message, bool error)
{
    m_ui->lMessage->setText(message);
    m_ui->lMessage->setStyleSheet(error ? QStringLiteral("color: red;") : QString());
}

unsigned FramedReaderSettings::numOfChannels() const
{
    return m_ui->spNumOfChannels->value();
}

NumberFormat FramedReaderSettings::numberFormat() const
{
    return m_ui->nfBox->currentSelection();
}

Endianness FramedReaderSettings::endianness() const
{
    return m_ui->endiBox->currentSelection();
}

QByteArray FramedReaderSettings::syncWord() const
{
    const QString digits = m_ui->leSyncWord->text().remove(QLatin1Char(' '));
    // fromHex() pairs digits from the end, so a half-typed "AA B" would give the bytes 0A AB, a
    // start nobody entered. An odd count therefore yields an empty array.
    if (digits.size() % 2 == 1)
        return QByteArray();
    return QByteArray::fromHex(digits.toLatin1());
}

unsigned FramedReaderSettings::frameSize() const
{
    return m_ui->rbFixedSize->isChecked() ? m_ui->spSize->value() : 0;
}

bool FramedReaderSettings::isChecksumEnabled() const
{
    return m_ui->cbChecksum->isChecked();
}

bool FramedReaderSettings::isDebugModeEnabled() const
{
    return m_ui->cbDebugMode->isChecked();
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
    settings->setValue(SG_CustomFrame_FrameStart, m_ui->leSyncWord->text());
    settings->setValue(SG_CustomFrame_FixedSize, m_ui->rbFixedSize->isChecked());
    // The field's own value, not frameSize(), which is 0 in size-byte mode: the size last entered
    // survives while that mode is active.
    settings->setValue(SG_CustomFrame_FrameSize, m_ui->spSize->value());
    settings->setValue(SG_CustomFrame_Checksum, m_ui->cbChecksum->isChecked());
    settings->setValue(SG_CustomFrame_DebugMode, m_ui->cbDebugMode->isChecked());
    settings->endGroup();
}

void FramedReaderSettings::loadSettings(QSettings *settings)
{
    settings->beginGroup(SettingGroup_CustomFrame);

    m_ui->spNumOfChannels->setValue(
            storedInt(settings, SG_CustomFrame_NumOfChannels, m_ui->spNumOfChannels->value()));

    NumberFormat format =
            strToNumberFormat(settings->value(SG_CustomFrame_NumberFormat, QString()).toString());
    // NumberFormat_INVALID is not a button id, so the current selection takes its place before
    // setSelection().
    if (format == NumberFormat_INVALID)
        format = numberFormat();
    m_ui->nfBox->setSelection(format);

    if (const auto order = strToEndianness(settings->value(SG_CustomFrame_Endianness).toString()))
        m_ui->endiBox->setSelection(*order);

    QString frameStart =
            settings->value(SG_CustomFrame_FrameStart, m_ui->leSyncWord->text()).toString();
    const QValidator *validator = m_ui->leSyncWord->validator();
    // setText() does not run the validator, so stored text is checked by hand. Text that stays
    // Invalid after fixup() is dropped and the field keeps its content; Intermediate text is
    // accepted.
    validator->fixup(frameStart);
    int pos = 0;
    if (validator->validate(frameStart, pos) != QValidator::Invalid)
        m_ui->leSyncWord->setText(frameStart);

    // Size before mode: going from size-byte mode to a stored fixed size of 12, the reader is told
    // 0 and then 12. The other way round it would first be told the old size.
    m_ui->spSize->setValue(storedInt(settings, SG_CustomFrame_FrameSize, m_ui->spSize->value()));
    // Each mode is chosen by checking its own button, as an exclusive group ignores an attempt to
    // uncheck the checked one.
    if (storedBool(settings, SG_CustomFrame_FixedSize, m_ui->rbFixedSize->isChecked()))
        m_ui->rbFixedSize->setChecked(true);
    else
        m_ui->rbSizeByte->setChecked(true);

    m_ui->cbChecksum->setChecked(
            storedBool(settings, SG_CustomFrame_Checksum, isChecksumEnabled()));
    m_ui->cbDebugMode->setChecked(
            storedBool(settings, SG_CustomFrame_DebugMode, isDebugModeEnabled()));

    settings->endGroup();
}
