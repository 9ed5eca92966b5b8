#pragma once

// What the fuzz targets share. Included by the one source file of each target, it also
// defines the target's LLVMFuzzerInitialize.
#include "channelmanager.h"
#include "framebuffer.h"
#include "readerrig.h"

#include <QApplication>
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Aborts, naming the broken expectation.
#define check(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzzsupport {

inline void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

/// Equal to the bit, so that NaNs of one pattern compare equal and 0 differs from -0.
inline bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

/// Both managers hold the same channels with the same samples.
inline void checkSameChannels(const ChannelManager &a, const ChannelManager &b)
{
    check(a.numOfChannels() == b.numOfChannels());
    for (unsigned c = 0; c < a.numOfChannels(); ++c) {
        const FrameBuffer *x = a.channelBuffer(c);
        const FrameBuffer *y = b.channelBuffer(c);
        for (quint64 i = 0; i < x->size(); ++i)
            check(sameBits(x->sample(i), y->sample(i)));
    }
}

/// The fuzzer's input read as a run of operations: an operation byte, then what it takes.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) { }

    bool atEnd() const { return m_pos >= m_size; }
    size_t remaining() const { return atEnd() ? 0 : m_size - m_pos; }

    /// Takes the next byte; not at the end only.
    uint8_t next() { return m_data[m_pos++]; }

    /// The byte `ahead` places on without taking it, 0 past the end.
    uint8_t peek(size_t ahead = 0) const
    {
        return m_pos + ahead < m_size ? m_data[m_pos + ahead] : 0;
    }

    /// `length` bytes from `ahead` places on without taking them; they must be there.
    QByteArray bytes(size_t length, size_t ahead = 0) const
    {
        return QByteArray(reinterpret_cast<const char *>(m_data + m_pos + ahead), int(length));
    }

    /// Moves on by `count` bytes; moving past the end ends the input.
    void skip(size_t count) { m_pos += count; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

/// A reader on its in-memory device, wired to a channel manager of 16 samples and recording
/// to nowhere, so that the recording path runs too. The target's rig enables the reader.
template <typename Reader>
struct RecordingRig : ReaderRig<Reader>
{
    RecordingRig() : ReaderRig<Reader>(16) { this->startRecording(QStringLiteral("/dev/null")); }
};

} // namespace fuzzsupport

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(fuzzsupport::quiet);
    new QApplication(*argc, *argv);
    return 0;
}
