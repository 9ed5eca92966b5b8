#pragma once

#include "messagehandler.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

/// Sends everything written to standard error into a temporary file while it lives, so a test
/// can check what the program wrote there.
class StderrCapture
{
public:
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
        standardErrorReplaced();
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    /// What was written so far, after one pass of the event loop.
    QByteArray text()
    {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        std::fflush(stderr);
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
        standardErrorReplaced();
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};
