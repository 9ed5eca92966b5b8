#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <termios.h>

class QSerialPort;

/// A pseudo-terminal pair that stands in for a serial line in tests: the program under test
/// opens portPath() with QSerialPort, the test plays the device on the other end.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    enum PortStatus { PortOpen, NoPseudoTerminal, PortFailed };

    /// False when the system gave no pseudo-terminal (the test should skip).
    bool isOpen() const { return m_device >= 0; }
    /// Opens `port` on the port end; in a test function OPEN_PTY_PORT says what went wrong.
    PortStatus openPort(QSerialPort &port, QIODevice::OpenMode mode = QIODevice::ReadWrite) const;
    /// Path of the port end, such as "/dev/pts/3".
    QString portPath() const { return m_portPath; }

    /// Sends bytes from the device end. Keeps the Qt event loop running while the pty's buffer
    /// is full, so that a QSerialPort in the same thread can drain it. False on timeout or error.
    bool write(const QByteArray &data, int timeoutMs = 10000);
    /// Bytes the program sent to the device, waiting until `count` bytes have arrived or the
    /// timeout passes; Qt events are processed while waiting.
    QByteArray read(int count, int timeoutMs = 5000);
    /// Whatever has arrived so far, without waiting.
    QByteArray readAvailable();

    /// The line settings currently applied to the port end.
    termios portAttributes() const;
    /// The baud rate the port end runs at, also one outside the standard rates (0 on error).
    qint32 portBaudRate() const;

    /// The device goes away (unplugged): the port end sees a hang-up.
    void closeDevice();

private:
    int m_device = -1; // master side
    int m_port = -1; // slave side, kept open so the line survives the program closing it
    QString m_portPath;
};

/// In a test function: opens `port` on the port end of `pty`, skips the test when the system gives
/// no pseudo-terminal and fails it when the port does not open.
#define OPEN_PTY_PORT_MODE(pty, port, mode)                                                        \
    do {                                                                                           \
        const PtyPair::PortStatus ptyPortStatus = (pty).openPort(port, mode);                      \
        if (ptyPortStatus == PtyPair::NoPseudoTerminal)                                            \
            QSKIP("no pseudo-terminal available");                                                 \
        QVERIFY2(ptyPortStatus == PtyPair::PortOpen, qPrintable((port).errorString()));            \
    } while (false)
#define OPEN_PTY_PORT(pty, port) OPEN_PTY_PORT_MODE(pty, port, QIODevice::ReadWrite)
