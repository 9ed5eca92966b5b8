#pragma once

#include <QAction>
#include <QString>
#include <QToolBar>
#include <QWidget>

class ChannelManager;
class DataRecorder;
class QSettings;

namespace Ui {
class RecordPanel;
}

/// The "Record" tab and its tool bar: chooses the record file, decides what happens when the
/// file already exists (automatic name increment or a question), and starts and stops the
/// data recorder with the chosen separator, header line and buffering options.
class RecordPanel : public QWidget
{
    Q_OBJECT

public:
    explicit RecordPanel(
            DataRecorder *recorder, ChannelManager *channelMan, QWidget *parent = nullptr);
    ~RecordPanel() override;

    QToolBar *toolbar();
    bool isRecording() const;
    /// While true, recording goes on when the plot is paused.
    bool recordPaused() const;

    void saveSettings(QSettings *settings);
    void loadSettings(QSettings *settings);

public slots:
    /// Stops the recording when the serial port closes, if the user asked for that.
    void onPortClose();

signals:
    void recordStarted();
    void recordStopped();
    void recordPausedChanged(bool enabled);

private slots:
    /// Asks for the record file; false when the user cancelled.
    bool selectFile();
    void onRecord(bool start);
    void onRecordFailed(const QString &reason);

private:
    /// Moves recordFile one number on; false when the user refused the new name.
    bool incrementFileName();
    /// Asks what to do about the existing `fileName`; true when recording may go on.
    bool confirmOverwrite(QString fileName);
    void startRecording();
    void stopRecording();
    /// The separator as typed, with "\t" standing for a TAB.
    QString getSeparator() const;

    Ui::RecordPanel *m_ui;
    QToolBar m_recordToolBar;
    QAction m_recordAction;
    QString recordFile;
    bool overwriteSelected = false;
    DataRecorder *m_recorder;
    ChannelManager *m_channelMan;
};
