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
/// Call first thing in main.
void protectFromStandardError();

/// Writes messages to standard error only, formatted as the framework's own handler does, for
/// the time before the program's handler takes over.
void startupMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);

/// Makes `sink` the receiver of log lines (null: standard error only). GUI thread only.
void setLogSink(LogSink *sink);
LogSink *logSink();

/// The program's message handler (for qInstallMessageHandler). Every message goes to standard
/// error at once, from any thread, as far as standard error takes it without waiting; the log sink gets it on the GUI thread (messages of other
/// threads are handed over through the event loop). A message raised while the sink is showing
/// one goes to standard error only, so a widget's own warning cannot recurse.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);
