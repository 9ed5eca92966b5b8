/*
 * Opens a pseudo-terminal and plays the device on its non-blocking end, while a QSerialPort opens
 * the other end by path. Reading and writing take turns with the Qt event loop until done or out
 * of time, so both ends can live in one thread. The port end's own descriptor also serves to query
 * the line settings.
 */
#include "ptypair.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSerialPort>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

// The kernel's own form of the line settings, which alone carries a rate outside the standard
// ones; its header clashes with <termios.h>, so the layout is repeated here.
struct termios2
{
    tcflag_t c_iflag;
    tcflag_t c_oflag;
    tcflag_t c_cflag;
    tcflag_t c_lflag;
    cc_t c_line;
    // The ioctl fills the structure by offset, so field order, types and this length must match
    // the kernel's.
    cc_t c_cc[19];
    speed_t c_ispeed;
    speed_t c_ospeed;
};

PtyPair::PtyPair()
{
    char name[256] = {};
    termios raw{};
    // Raw mode from the start: no echo or newline translation alters the bytes.
    cfmakeraw(&raw);
    if (openpty(&m_device, &m_port, name, &raw, nullptr) != 0) {
        m_device = m_port = -1;
        return;
    }
    m_portPath = QString::fromLocal8Bit(name);
    // Non-blocking, so that readAvailable() ends when nothing is left and write() gets EAGAIN on a
    // full buffer instead of hanging.
    fcntl(m_device, F_SETFL, fcntl(m_device, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair()
{
    closeDevice();
    if (m_port >= 0)
        ::close(m_port);
}

PtyPair::PortStatus PtyPair::openPort(QSerialPort &port, QIODevice::OpenMode mode) const
{
    if (!isOpen())
        return NoPseudoTerminal;
    port.setPortName(m_portPath);
    return port.open(mode) ? PortOpen : PortFailed;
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
        // Checked only after an attempt that wrote nothing, so even a timeout of 0 tries once.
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
    // The result may exceed `count`, as each pass takes all there is, or fall short on timeout; a
    // timeout of 0 reads nothing.
    while (result.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        result += readAvailable();
        if (result.size() < count) {
            // Sleeps up to 5 ms, less if bytes arrive, to avoid spinning.
            pollfd p{ m_device, POLLIN, 0 };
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
    termios attributes{};
    tcgetattr(m_port, &attributes);
    return attributes;
}

qint32 PtyPair::portBaudRate() const
{
    termios2 attributes{};
    if (::ioctl(m_port, TCGETS2, &attributes) != 0)
        return 0;
    return qint32(attributes.c_ospeed);
}

void PtyPair::closeDevice()
{
    if (m_device >= 0) {
        ::close(m_device);
        // Makes isOpen() false and keeps the destructor from closing the descriptor twice.
        m_device = -1;
    }
}
