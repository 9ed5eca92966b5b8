#pragma once

#include "abstractreader.h"
#include "channelmanager.h"
#include "datarecorder.h"
#include "framebuffer.h"
#include "sequentialdevice.h"

#include <QFile>
#include <QString>
#include <QVector>

/// A reader wired as the program wires it: its channel count drives the channel manager. It reads
/// the given device, or else `memory`, an in-memory one of its own. The tests, benchmarks and
/// fuzz targets derive their rigs from it and set the reader up.
template <typename Reader>
struct ReaderRig
{
    ReaderRig(QIODevice *device, unsigned numOfSamples)
        : channels(1, numOfSamples),
          reader(device, &channels, &recorder)
    {
        QObject::connect(&reader, &AbstractReader::numOfChannelsChanged, &channels,
                &ChannelManager::setNumOfChannels);
    }
    explicit ReaderRig(unsigned numOfSamples) : ReaderRig(&memory, numOfSamples) { }

    /// From now on every block also goes to the record file at `path`, one line a package.
    void startRecording(const QString &path)
    {
        recordPath = path;
        recorder.startRecording(recordPath, QStringLiteral(","), {});
        reader.recording = true;
    }

    /// Stops recording and returns what the record file holds.
    QString record()
    {
        recorder.stopRecording();
        QFile file(recordPath);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("<cannot open>");
        return QString::fromLatin1(file.readAll());
    }

    /// The newest `count` samples of `channel`, oldest first.
    QVector<double> newest(unsigned channel, int count) const
    {
        const FrameBuffer *buffer = channels.channelBuffer(channel);
        QVector<double> samples;
        for (quint64 i = buffer->size() - count; i < buffer->size(); i++)
            samples << buffer->sample(i);
        return samples;
    }

    /// Empties every channel's ring.
    void clear()
    {
        for (unsigned c = 0; c < channels.numOfChannels(); ++c)
            channels.channelBuffer(c)->clear();
    }

    SequentialDevice memory;
    QString recordPath;
    ChannelManager channels;
    DataRecorder recorder;
    Reader reader;
};
