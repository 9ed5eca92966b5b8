/*
 * Ties seven radio buttons to the NumberFormat values through a button group, whose ids are the
 * enum values. Selections therefore convert by a plain cast in both directions.
 */
#include "numberformatbox.h"

#include "ui_numberformatbox.h"

NumberFormatBox::NumberFormatBox(QWidget *parent) : QWidget(parent), m_ui(new Ui::NumberFormatBox)
{
    m_ui->setupUi(this);

    // The ids are the NumberFormat values.
    m_buttonGroup.addButton(m_ui->rbUint8, NumberFormat_uint8);
    m_buttonGroup.addButton(m_ui->rbUint16, NumberFormat_uint16);
    m_buttonGroup.addButton(m_ui->rbUint32, NumberFormat_uint32);
    m_buttonGroup.addButton(m_ui->rbInt8, NumberFormat_int8);
    m_buttonGroup.addButton(m_ui->rbInt16, NumberFormat_int16);
    m_buttonGroup.addButton(m_ui->rbInt32, NumberFormat_int32);
    m_buttonGroup.addButton(m_ui->rbFloat, NumberFormat_float);

    // By signature on purpose: keep this form.
    connect(&m_buttonGroup, SIGNAL(buttonToggled(int, bool)), this,
            SLOT(onButtonToggled(int, bool)));
}

NumberFormatBox::~NumberFormatBox()
{
    delete m_ui;
}

NumberFormat NumberFormatBox::currentSelection() const
{
    return NumberFormat(m_buttonGroup.checkedId());
}

void NumberFormatBox::setSelection(NumberFormat numberFormat)
{
    // button() gives null for an id that was not added, so NumberFormat_INVALID must be filtered
    // out before this call.
    m_buttonGroup.button(numberFormat)->setChecked(true);
}

void NumberFormatBox::onButtonToggled(int numberFormatId, bool checked)
{
    // A change toggles two buttons, the old one off and the new one on; only the second is
    // reported.
    if (checked)
        emit selectionChanged(NumberFormat(numberFormatId));
}
