/*
 * Edits the ASCII channel count in one spin box, whose value 0 stands for automatic. Each change
 * of that box goes out as numOfChannelsChanged(), whether a user or loadSettings() made it.
 */
#include "asciireadersettings.h"

#include "overloadselect.h"
#include "settingnames.h"
#include "storedvalue.h"
#include "ui_asciireadersettings.h"

#include <QSettings>

static const char AutoChannelsText[] = "auto";

AsciiReaderSettings::AsciiReaderSettings(QWidget *parent)
    : QWidget(parent),
      m_ui(new Ui::AsciiReaderSettings)
{
    m_ui->setupUi(this);
    connect(m_ui->spNumOfChannels, SELECT<int>::OVERLOAD_OF(&QSpinBox::valueChanged), this,
            [this](int value) { emit numOfChannelsChanged(unsigned(value)); });
}

AsciiReaderSettings::~AsciiReaderSettings()
{
    delete m_ui;
}

unsigned AsciiReaderSettings::numOfChannels() const
{
    return unsigned(m_ui->spNumOfChannels->value());
}

void AsciiReaderSettings::saveSettings(QSettings *settings) const
{
    settings->beginGroup(SettingGroup_ASCII);
    const unsigned count = numOfChannels();
    // Stores 0 as the word "auto" and 8 as "8"; loadSettings() looks for the same word before it
    // tries a number.
    settings->setValue(SG_ASCII_NumOfChannels,
            count == 0 ? QString(AutoChannelsText) : QString::number(count));
    settings->endGroup();
}

void AsciiReaderSettings::loadSettings(QSettings *settings)
{
    settings->beginGroup(SettingGroup_ASCII);
    if (settings->value(SG_ASCII_NumOfChannels).toString() == AutoChannelsText) {
        // Setting the value the box already shows emits nothing, so listeners hear of a load only
        // when it changes the count.
        m_ui->spNumOfChannels->setValue(0);
    } else {
        m_ui->spNumOfChannels->setValue(
                storedInt(settings, SG_ASCII_NumOfChannels, m_ui->spNumOfChannels->value()));
    }
    settings->endGroup();
}
