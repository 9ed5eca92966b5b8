#pragma once

#include <QAction>
#include <QByteArray>
#include <QList>
#include <QMenu>
#include <QWidget>

class CommandWidget;
class QSerialPort;
class QSettings;

namespace Ui {
class CommandPanel;
}

/// The "Commands" panel: a list of user-defined commands, each sent to the serial port on
/// request, and the "&Commands" menu with one send entry per command. Keeps the list in the
/// settings.
class CommandPanel : public QWidget
{
    Q_OBJECT

public:
    explicit CommandPanel(QSerialPort *port, QWidget *parent = nullptr);
    ~CommandPanel() override;

    QMenu *menu();
    QAction *newCommandAction();
    unsigned numOfCommands() const;

    void saveSettings(QSettings *settings) const;
    /// Replaces every command with the ones stored in the settings; a source without the
    /// command list leaves the commands as they are.
    void loadSettings(QSettings *settings);

signals:
    void focusRequested();

private slots:
    CommandWidget *newCommand();
    void sendCommand(const QByteArray &command);

private:
    Ui::CommandPanel *m_ui;
    QSerialPort *m_port;
    QMenu m_menu{ tr("&Commands") };
    QAction m_newCommandAction{ tr("&New Command"), this };
    QList<CommandWidget *> m_commands;
    unsigned m_commandCounter = 0;
};
