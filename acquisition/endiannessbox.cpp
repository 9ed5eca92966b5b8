/*
 * Maps a pair of radio buttons to an Endianness value and back, and announces changes by watching
 * one of them.
 */
#include "endiannessbox.h"

#include "ui_endiannessbox.h"

EndiannessBox::EndiannessBox(QWidget *parent) : QWidget(parent), m_ui(new Ui::EndiannessBox)
{
    m_ui->setupUi(this);

    // Either change of order toggles the little-endian button.
    connect(m_ui->rbLittleE, &QRadioButton::toggled, this,
            [this](bool) { emit selectionChanged(currentSelection()); });
}

EndiannessBox::~EndiannessBox()
{
    delete m_ui;
}

Endianness EndiannessBox::currentSelection() const
{
    return m_ui->rbLittleE->isChecked() ? LittleEndian : BigEndian;
}

void EndiannessBox::setSelection(Endianness endianness)
{
    // Setting the order already selected toggles nothing, so selectionChanged is emitted only for
    // a real change.
    if (endianness == LittleEndian)
        m_ui->rbLittleE->setChecked(true);
    else
        m_ui->rbBigE->setChecked(true);
}
