#pragma once

#include "channelmanager.h"
#include "snapshotmanager.h"

#include <QMainWindow>
#include <QTemporaryDir>

/// The main window, channels and snapshot manager that the snapshot tests build afresh for
/// each test function, and a temporary folder for their files.
class SnapshotFixture
{
protected:
    void createFixture(unsigned numOfChannels, unsigned numOfSamples)
    {
        window = new QMainWindow;
        channels = new ChannelManager(numOfChannels, numOfSamples);
        manager = new SnapshotManager(window, channels);
        dir = new QTemporaryDir;
    }

    void destroyFixture()
    {
        delete manager;
        delete channels;
        delete window;
        delete dir;
    }

    QMainWindow *window = nullptr;
    ChannelManager *channels = nullptr;
    SnapshotManager *manager = nullptr;
    QTemporaryDir *dir = nullptr;
};
