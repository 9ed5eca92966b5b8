#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

/// Collects the warnings and critical messages logged while it exists (debug and info
/// messages pass through to the previous handler), so that a test can compare them.
class MessageLog
{
public:
    MessageLog()
    {
        current() = this;
        m_previous = qInstallMessageHandler(&MessageLog::handle);
    }
    ~MessageLog()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    QStringList warnings() const { return m_warnings; }
    void clear() { m_warnings.clear(); }

private:
    static MessageLog *&current()
    {
        static MessageLog *log = nullptr;
        return log;
    }

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        MessageLog *log = current();
        if (log && (type == QtWarningMsg || type == QtCriticalMsg))
            log->m_warnings << text;
        else if (log && log->m_previous)
            log->m_previous(type, context, text);
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_warnings;
};
