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

/// To be called when another descriptor has been put in place of standard error (with dup2):
/// what standard error is (a file, a pipe, a terminal...) is looked up once, at the first line,
/// and again at the next line after this call.
void standardErrorReplaced();

/// Makes `sink` the receiver of log lines (null: standard error only). GUI thread only.
void setLogSink(LogSink *sink);
LogSink *logSink();

/// The program's message handler (for qInstallMessageHandler). Every message goes to standard
/// error, from any thread, and never waits for it: a line is written at once as far as standard
/// error takes it without waiting (a file always, a pipe or a terminal while it has room); the
/// rest waits in a bounded queue, written by a writer thread of its own as standard error
/// takes it and when the program ends (for about a second, whole lines only, then a line says
/// how many were not written). Lines are written whole; only when the queue is full are lines
/// dropped, and a line then says how many. The log sink gets every message on the GUI thread
/// (messages of other threads are handed over through the event loop). A message raised while
/// the sink is showing one goes to standard error only, so a widget's own warning cannot recurse.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);
