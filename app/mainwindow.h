#pragma once

#include "channelmanager.h"
#include "commandpanel.h"
#include "dataformatpanel.h"
#include "datarecorder.h"
#include "messagehandler.h"
#include "plotcontrolpanel.h"
#include "portcontrol.h"
#include "recordpanel.h"
#include "snapshotmanager.h"

#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QSerialPort>

class LogPane;
class PlotManager;
class QSettings;

namespace Ui {
class MainWindow;
}

/// Web address opened by Help > Report a Bug.
extern const char BUG_REPORT_URL[];

/// The program's only top-level window: owns the serial port, the channel buffers, the plots,
/// the snapshots, the recorder and every panel, connects them and keeps their settings. Its log
/// pane and status bar show the program's messages.
class MainWindow : public QMainWindow, public LogSink
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    /// Shows one log line in the "Log" tab and, except debug messages, in the status bar, at the
    /// next frame. Does nothing once the form is gone (during and after destruction).
    void showLogMessage(QtMsgType type, const QString &line, const QString &msg) override;

    /// Lines kept in the "Log" tab; older ones are dropped (standard error gets all of them).
    static constexpr int maxLogLines = 10000;

public slots:
    /// For SIGINT and SIGTERM: closes as File > Quit does (asking first about unsaved
    /// snapshots), at the next pass of the event loop.
    void onTerminationRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void onPortToggled(bool open);
    void onPortError(QSerialPort::SerialPortError error);
    void onNumOfSamplesChanged(int value);
    void onNumOfChannelsChanged(unsigned value);
    void clearPlot();
    void onSpsChanged(unsigned sps);
    void enableDemo(bool enabled);
    void onExportCsv();
    void onSaveSettings();
    void onLoadSettings();

private:
    void placePanels();
    void setupAboutDialog();
    void connectParts();
    void sizeChannels();
    void connectRateAndDemo();
    void loadStartupSettings();
    bool isDemoRunning() const;
    void closeLostPort(const char *message);
    void applyPauseRule(bool paused);
    void saveAllSettings(QSettings *settings);
    void loadAllSettings(QSettings *settings);
    void saveMWSettings(QSettings *settings);
    void loadMWSettings(QSettings *settings);

    // Built in this order: each part after the parts it is handed.
    Ui::MainWindow *m_ui;
    QDialog m_aboutDialog{ this };
    QSerialPort m_serialPort;
    PortControl m_portControl{ &m_serialPort };
    ChannelManager m_channelMan{ 1, 1, this };
    PlotManager *m_plotMan = nullptr; // made on the form's plot area, once the form is set up
    SnapshotManager m_snapshotMan{ this, &m_channelMan };
    DataRecorder m_dataRecorder;
    QLabel m_spsLabel;
    CommandPanel m_commandPanel{ &m_serialPort };
    DataFormatPanel m_dataFormatPanel{ &m_serialPort, &m_channelMan, &m_dataRecorder };
    RecordPanel m_recordPanel{ &m_dataRecorder, &m_channelMan };
    PlotControlPanel m_plotControlPanel;
    LogPane *m_logPane = nullptr; // made on the form's log pane, a child of it
};
