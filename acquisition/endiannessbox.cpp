#include "endiannessbox.h"

#include "ui_endiannessbox.h"

EndiannessBox::EndiannessBox(QWidget *parent) : QWidget(parent), ui(new Ui::EndiannessBox)
{
    ui->setupUi(this);

    // Either change of order toggles the little-endian button.
    connect(ui->rbLittleE, &QRadioButton::toggled, this,
            [this](bool) { emit selectionChanged(currentSelection()); });
}

EndiannessBox::~EndiannessBox()
{
    delete ui;
}

Endianness EndiannessBox::currentSelection() const
{
    return ui->rbLittleE->isChecked() ? LittleEndian : BigEndian;
}

void EndiannessBox::setSelection(Endianness endianness)
{
    if (endianness == LittleEndian)
        ui->rbLittleE->setChecked(true);
    else
        ui->rbBigE->setChecked(true);
}
