#pragma once

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstring>

/// An in-memory sequential device that stands in for a serial port in decoder tests:
/// feed() makes bytes arrive and emits readyRead, as a port does for every arrival.
class SequentialDevice : public QIODevice
{
public:
    explicit SequentialDevice(QObject *parent = nullptr) : QIODevice(parent)
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }

    /// Like a port, drops whatever was not read yet.
    void close() override
    {
        QIODevice::close();
        m_data.clear();
        m_pos = 0;
    }

    qint64 bytesAvailable() const override
    {
        return qint64(m_data.size() - m_pos) + QIODevice::bytesAvailable();
    }

    /// Appends bytes and announces them with one readyRead.
    void feed(const QByteArray &bytes)
    {
        append(bytes);
        emit readyRead();
    }

    /// The same bytes one readyRead per byte, as a slow line delivers them.
    void feedByteByByte(const QByteArray &bytes)
    {
        for (char c : bytes)
            feed(QByteArray(1, c));
    }

    /// Appends bytes without announcing them.
    void append(const QByteArray &bytes)
    {
        if (m_pos > 0 && m_pos == m_data.size()) {
            m_data.clear();
            m_pos = 0;
        }
        m_data += bytes;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_data.size() - m_pos);
        if (n <= 0)
            return 0;
        std::memcpy(data, m_data.constData() + m_pos, size_t(n));
        m_pos += int(n);
        return n;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    int m_pos = 0;
};
