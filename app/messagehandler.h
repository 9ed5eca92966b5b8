#pragma once

#include <QString>
#include <QtGlobal>

/// Where log lines are shown besides standard error: the main window's log pane and status bar.
/// Called on the GUI thread only.
class LogSink
{
public:
    /// `line` is `msg` with its level prefix.
    virtual void showLogMessage(QtMsgType type, const QString &line, const QString &msg) = 0;

protected:
    ~LogSink() = default;
};

/// The level prefix of a log line, such as "[Warning] ".
QString logLinePrefix(QtMsgType type);

/// Keeps a closed standard error from ending the program: writing to it then only fails.
/// Also lets the lines still waiting for standard error out when the program ends.
/// Call first thing in main.
void protectFromStandardError();

/// Writes messages to standard error only, formatted as the framework's own handler does, for
/// the time before the program's handler takes over; through the same queue as that handler.
void startupMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);

/// Makes `sink` the receiver of log lines (null: standard error only). GUI thread only.
void setLogSink(LogSink *sink);
LogSink *logSink();

/// The program's message handler (for qInstallMessageHandler). Every message goes to standard
/// error, from any thread, and never waits for it: what standard error does not take at once
/// waits in a bounded queue, written as standard error becomes writable and when the program
/// ends (for at most a second); lines of the GUI thread are written in one go when its event
/// loop next runs. Lines are written whole; only when the queue is full are lines dropped, and
/// a line then says how many. The log sink gets every message on the GUI thread (messages of
/// other threads are handed over through the event loop). A message raised while the sink is
/// showing one goes to standard error only, so a widget's own warning cannot recurse.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);
