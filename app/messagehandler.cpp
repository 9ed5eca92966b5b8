#include "messagehandler.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

LogSink *currentSink = nullptr;
thread_local bool showing = false;

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void writeToStandardError(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// GUI thread only. The sink is looked up here, not when the message was raised, so a message
// handed over from another thread never reaches a window that has gone meanwhile.
void showInSink(QtMsgType type, const QString &line, const QString &msg)
{
    if (!currentSink || showing)
        return;
    showing = true;
    currentSink->showLogMessage(type, line, msg);
    showing = false;
}

} // namespace

QString logLinePrefix(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("[Debug] ");
    case QtInfoMsg:
        return QStringLiteral("[Info] ");
    case QtWarningMsg:
        return QStringLiteral("[Warning] ");
    case QtCriticalMsg:
        return QStringLiteral("[Error] ");
    case QtFatalMsg:
        return QStringLiteral("[Fatal] ");
    }
    return QString();
}

void setLogSink(LogSink *sink)
{
    currentSink = sink;
}

LogSink *logSink()
{
    return currentSink;
}

void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    const QString line = logLinePrefix(type) + msg;
    writeToStandardError(line);

    if (type == QtFatalMsg)
        std::abort();

    if (onGuiThread()) {
        showInSink(type, line, msg);
    } else if (QCoreApplication *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
                app, [type, line, msg] { showInSink(type, line, msg); }, Qt::QueuedConnection);
    }
}
