/*
 * Holds one command row whose form widgets are the only store of its name, mode and text, so the
 * getters read them back directly. The send button and the menu action end in the same slot, which
 * reads the mode at that moment and emits the bytes; writing them out is left to the receiver.
 */
#include "commandwidget.h"

#include "ui_commandwidget.h"

#include <QIcon>
#include <QtDebug>

CommandWidget::CommandWidget(QWidget *parent) : QWidget(parent), m_ui(new Ui::CommandWidget)
{
    m_ui->setupUi(this);
    m_ui->pbDelete->setIcon(QIcon(QStringLiteral(":/icons/list-remove")));

    connect(m_ui->pbDelete, &QToolButton::clicked, this, &CommandWidget::onDeleteClicked);
    connect(m_ui->pbSend, &QPushButton::clicked, this, &CommandWidget::onSendClicked);
    // Only the ASCII button is watched: checking HEX unchecks it, and its toggle does the work.
    connect(m_ui->pbASCII, &QPushButton::toggled, this, &CommandWidget::onASCIIToggled);
    connect(m_ui->leName, &QLineEdit::textChanged, &m_sendAction, &QAction::setText);
    connect(&m_sendAction, &QAction::triggered, this, &CommandWidget::onSendClicked);
}

CommandWidget::~CommandWidget()
{
    delete m_ui;
}

QString CommandWidget::name() const
{
    return m_ui->leName->text();
}

void CommandWidget::setName(const QString &name)
{
    m_ui->leName->setText(name);
}

bool CommandWidget::isASCIIMode() const
{
    return m_ui->pbASCII->isChecked();
}

void CommandWidget::setASCIIMode(bool enabled)
{
    // Each branch checks a button because Qt ignores unchecking the checked button of an exclusive
    // pair. Choosing the mode already set emits no toggle, so the text stays untouched.
    if (enabled)
        m_ui->pbASCII->setChecked(true);
    else
        m_ui->pbHEX->setChecked(true);
}

QString CommandWidget::commandText() const
{
    return m_ui->leCommand->text();
}

void CommandWidget::setCommandText(const QString &text)
{
    m_ui->leCommand->selectAll();
    m_ui->leCommand->insert(text);
}

void CommandWidget::setFocusToEdit()
{
    m_ui->leCommand->setFocus(Qt::OtherFocusReason);
}

QAction *CommandWidget::sendAction()
{
    return &m_sendAction;
}

void CommandWidget::onDeleteClicked()
{
    // Deletion waits for the event loop, since this slot runs inside a signal of a child button
    // that an immediate delete would destroy.
    deleteLater();
}

void CommandWidget::onSendClicked()
{
    const QString text = m_ui->leCommand->text();
    if (text.isEmpty()) {
        qWarning().noquote() << tr("Enter a command to send!");
        m_ui->leCommand->setFocus();
        emit focusRequested();
        return;
    }

    if (isASCIIMode()) {
        qDebug() << "Sending " << name() << ":" << text;
        emit sendCommand(m_ui->leCommand->unEscapedText().toLatin1());
        return;
    }

    QString digits = text;
    // Spaces only group digits: "41 4 2" becomes "4142" and sends the bytes 0x41 0x42. "0A 1"
    // leaves three digits, so nothing is sent.
    digits.remove(QLatin1Char(' '));
    if (digits.size() % 2 != 0) {
        qWarning().noquote() << tr("HEX command is missing a nibble at the end!");
        m_ui->leCommand->setFocus();
        // The index counts in the shown text, spaces included: for "0A 1" it is 3, which selects
        // the "1".
        m_ui->leCommand->setSelection(text.size() - 1, 1);
        return;
    }
    qDebug() << "Sending HEX:" << digits;
    emit sendCommand(QByteArray::fromHex(digits.toLatin1()));
}

void CommandWidget::onASCIIToggled(bool checked)
{
    m_ui->leCommand->setMode(checked);
}
