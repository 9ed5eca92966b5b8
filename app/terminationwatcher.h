#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

/// Turns SIGINT and SIGTERM into the Qt signal terminationRequested on the GUI thread, so the
/// program can close as if the user quit (settings saved, record file closed) instead of dying
/// at once. The signal handler only writes to a socket pair that the event loop watches.
/// One instance at a time; the previous handlers come back when it is destroyed.
class TerminationWatcher : public QObject
{
    Q_OBJECT

public:
    explicit TerminationWatcher(QObject *parent = nullptr);
    ~TerminationWatcher() override;

signals:
    void terminationRequested(int signalNumber);

private slots:
    void onReadable();

private:
    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
};
