#pragma once

#include <QAction>
#include <QByteArray>
#include <QString>
#include <QWidget>

namespace Ui {
class CommandWidget;
}

/// One user-defined command of the command panel: its name, its text in ASCII (with escapes)
/// or hexadecimal form, and a send action for the commands menu. Sending turns the text into
/// bytes by its mode and hands them on through sendCommand.
class CommandWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CommandWidget(QWidget *parent = nullptr);
    ~CommandWidget() override;

    QString name() const;
    void setName(const QString &name);
    bool isASCIIMode() const;
    /// True selects ASCII mode, false hexadecimal; the text is converted to the new form.
    void setASCIIMode(bool enabled);
    /// The command text exactly as shown.
    QString commandText() const;
    /// Sets the text as if typed over the whole field: the current mode's rules apply.
    void setCommandText(const QString &text);
    void setFocusToEdit();
    /// Its text is the command's name; triggering it sends the command.
    QAction *sendAction();

signals:
    void sendCommand(const QByteArray &command);
    /// Asks for the command panel to be shown (a send with an empty text).
    void focusRequested();

private slots:
    void onDeleteClicked();
    void onSendClicked();
    void onASCIIToggled(bool checked);

private:
    Ui::CommandWidget *m_ui;
    QAction m_sendAction{ this };
};
