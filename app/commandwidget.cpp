#include "commandwidget.h"

#include "ui_commandwidget.h"

#include <QIcon>
#include <QtDebug>

CommandWidget::CommandWidget(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::CommandWidget),
      m_sendAction(this)
{
    ui->setupUi(this);
    ui->pbDelete->setIcon(QIcon(QStringLiteral(":/icons/list-remove")));

    connect(ui->pbDelete, &QToolButton::clicked, this, &CommandWidget::onDeleteClicked);
    connect(ui->pbSend, &QPushButton::clicked, this, &CommandWidget::onSendClicked);
    // Only the ASCII button is watched: checking HEX unchecks it, and its toggle does the work.
    connect(ui->pbASCII, &QPushButton::toggled, this, &CommandWidget::onASCIIToggled);
    connect(ui->leName, &QLineEdit::textChanged, &m_sendAction, &QAction::setText);
    connect(&m_sendAction, &QAction::triggered, this, &CommandWidget::onSendClicked);
}

CommandWidget::~CommandWidget()
{
    delete ui;
}

QString CommandWidget::name() const
{
    return ui->leName->text();
}

void CommandWidget::setName(const QString &name)
{
    ui->leName->setText(name);
}

bool CommandWidget::isASCIIMode() const
{
    return ui->pbASCII->isChecked();
}

void CommandWidget::setASCIIMode(bool enabled)
{
    if (enabled)
        ui->pbASCII->setChecked(true);
    else
        ui->pbHEX->setChecked(true);
}

QString CommandWidget::commandText() const
{
    return ui->leCommand->text();
}

void CommandWidget::setCommandText(const QString &text)
{
    ui->leCommand->selectAll();
    ui->leCommand->insert(text);
}

void CommandWidget::setFocusToEdit()
{
    ui->leCommand->setFocus(Qt::OtherFocusReason);
}

QAction *CommandWidget::sendAction()
{
    return &m_sendAction;
}

void CommandWidget::onDeleteClicked()
{
    deleteLater();
}

void CommandWidget::onSendClicked()
{
    const QString text = ui->leCommand->text();
    if (text.isEmpty()) {
        qWarning().noquote() << tr("Enter a command to send!");
        ui->leCommand->setFocus();
        emit focusRequested();
        return;
    }

    if (isASCIIMode()) {
        qDebug() << "Sending " << name() << ":" << text;
        emit sendCommand(ui->leCommand->unEscapedText().toLatin1());
        return;
    }

    QString digits = text;
    digits.remove(QLatin1Char(' '));
    if (digits.size() % 2 != 0) {
        qWarning().noquote() << tr("HEX command is missing a nibble at the end!");
        ui->leCommand->setFocus();
        ui->leCommand->setSelection(text.size() - 1, 1);
        return;
    }
    qDebug() << "Sending HEX:" << digits;
    emit sendCommand(QByteArray::fromHex(digits.toLatin1()));
}

void CommandWidget::onASCIIToggled(bool checked)
{
    ui->leCommand->setMode(checked);
}
