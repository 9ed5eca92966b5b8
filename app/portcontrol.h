#pragma once

#include "portlist.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QString>
#include <QToolBar>
#include <QWidget>

class QSerialPort;
class QSettings;

namespace Ui {
class PortControl;
}

/// The "Port" panel and the port tool bar: chooses the serial port and its line settings,
/// opens and closes the port, drives the DTR and RTS lines, and keeps the choices in the
/// settings.
class PortControl : public QWidget
{
    Q_OBJECT

public:
    explicit PortControl(QSerialPort *port, QWidget *parent = nullptr);
    ~PortControl() override;

    QToolBar *toolBar();

    void saveSettings(QSettings *settings) const;
    /// Closes the port if it is open, then restores the stored choices; never opens the port.
    void loadSettings(QSettings *settings);

    /// The port name of the chosen row, or the typed text when no row shows it.
    QString selectedPortName() const;
    QString currentParityText() const;
    QString currentFlowControlText() const;

public slots:
    void loadPortList();
    void loadBaudRateList();
    void togglePort();
    void selectPort(const QString &portText);
    void selectBaudRate(const QString &baudRate);
    void selectParity(int parity);
    void selectDataBits(int dataBits);
    void selectStopBits(int stopBits);
    void selectFlowControl(int flowControl);

signals:
    void portToggled(bool open);

private slots:
    void openActionTriggered(bool checked);
    void onCbPortListActivated(int index);
    void onTbPortListActivated(int index);

private:
    void setupActions();
    void setupToolBar();
    void setupPortLists();
    void setupBaudRate();
    void setupLineSettings();
    void setupOutputLines();
    void applyDataTerminalReady();
    void applyRequestToSend();
    void setCurrentPortRow(int row);
    /// Selects a stored rate; one outside the list is added to it, unless it is no rate.
    void restoreBaudRate(const QString &baudRate);

    QSerialPort *m_port;
    Ui::PortControl *m_ui;
    QButtonGroup m_parityButtons;
    QButtonGroup m_dataBitsButtons;
    QButtonGroup m_stopBitsButtons;
    QButtonGroup m_flowControlButtons;
    QToolBar m_portToolBar{ tr("Port Toolbar") };
    QAction m_openAction{ tr("Open"), this };
    QAction m_loadPortListAction{ tr("↺"), this };
    QComboBox m_tbPortList;
    PortList m_portList;
    // The line states the user chose, asked of the port at every opening.
    bool m_dtrChosen = true;
    bool m_rtsChosen = true;
};
