#include "ptypair.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    char name[256] = {};
    termios raw {};
    cfmakeraw(&raw);
    if (openpty(&m_device, &m_port, name, &raw, nullptr) != 0) {
        m_device = m_port = -1;
        return;
    }
    m_portPath = QString::fromLocal8Bit(name);
    fcntl(m_device, F_SETFL, fcntl(m_device, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair()
{
    closeDevice();
    if (m_port >= 0)
        ::close(m_port);
}

bool PtyPair::write(const QByteArray &data, int timeoutMs)
{
    if (m_device < 0)
        return false;
    QDeadlineTimer deadline(timeoutMs);
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(m_device, data.constData() + done, size_t(data.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    return true;
}

QByteArray PtyPair::read(int count, int timeoutMs)
{
    QByteArray result;
    QDeadlineTimer deadline(timeoutMs);
    while (result.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        result += readAvailable();
        if (result.size() < count) {
            pollfd p {m_device, POLLIN, 0};
            ::poll(&p, 1, 5);
        }
    }
    return result;
}

QByteArray PtyPair::readAvailable()
{
    QByteArray result;
    if (m_device < 0)
        return result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_device, buffer, sizeof buffer);
        if (n <= 0)
            break;
        result.append(buffer, int(n));
    }
    return result;
}

termios PtyPair::portAttributes() const
{
    termios attributes {};
    tcgetattr(m_port, &attributes);
    return attributes;
}

void PtyPair::closeDevice()
{
    if (m_device >= 0) {
        ::close(m_device);
        m_device = -1;
    }
}
