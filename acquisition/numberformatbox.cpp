#include "numberformatbox.h"

#include "ui_numberformatbox.h"

NumberFormatBox::NumberFormatBox(QWidget *parent) : QWidget(parent), ui(new Ui::NumberFormatBox)
{
    ui->setupUi(this);

    // The ids are the NumberFormat values.
    buttonGroup.addButton(ui->rbUint8, NumberFormat_uint8);
    buttonGroup.addButton(ui->rbUint16, NumberFormat_uint16);
    buttonGroup.addButton(ui->rbUint32, NumberFormat_uint32);
    buttonGroup.addButton(ui->rbInt8, NumberFormat_int8);
    buttonGroup.addButton(ui->rbInt16, NumberFormat_int16);
    buttonGroup.addButton(ui->rbInt32, NumberFormat_int32);
    buttonGroup.addButton(ui->rbFloat, NumberFormat_float);

    // By signature on purpose: keep this form.
    connect(&buttonGroup, SIGNAL(buttonToggled(int, bool)), this, SLOT(onButtonToggled(int, bool)));
}

NumberFormatBox::~NumberFormatBox()
{
    delete ui;
}

NumberFormat NumberFormatBox::currentSelection() const
{
    return NumberFormat(buttonGroup.checkedId());
}

void NumberFormatBox::setSelection(NumberFormat numberFormat)
{
    buttonGroup.button(numberFormat)->setChecked(true);
}

void NumberFormatBox::onButtonToggled(int numberFormatId, bool checked)
{
    if (checked)
        emit selectionChanged(NumberFormat(numberFormatId));
}
