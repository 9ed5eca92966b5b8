#pragma once

#include "snapshot.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QtGlobal>

class ChannelManager;
class QMainWindow;

/**
 * The longest lines a snapshot CSV file may have, in bytes without the line end: what the
 * widest snapshot (4096 channels) can take, so that a longer line refuses the file before it is
 * held in memory.
 */
struct SnapshotLineLimits
{
    /// The longest name the channel table takes (its line edit's limit, in UTF-16 units).
    static constexpr qint64 maxNameLength = 32767;
    /// A double written out exactly in fixed notation: every double is a multiple of 2^-1074,
    /// so a sign, "0." and 1074 decimals are the most; the largest doubles have 309 digits
    /// and no decimals, and the exponent form is shorter.
    static constexpr qint64 maxNumberLength = 1077;

    /// A byte-order mark and 4096 names, each quoted with every UTF-16 unit taking at most
    /// three bytes in UTF-8 (a doubled quote two), joined by commas: 402,653,186 bytes.
    qint64 header = 3 + maxSnapshotColumns * (2 + 3 * maxNameLength) + maxSnapshotColumns - 1;
    /// 4096 numbers joined by commas: 4,415,487 bytes.
    qint64 data = maxSnapshotColumns * maxNumberLength + maxSnapshotColumns - 1;
};

/**
 * Keeps the snapshots and the "Snapshots" menu: takes snapshots of the channel buffers, loads
 * them from CSV files, deletes and clears them.
 */
class SnapshotManager : public QObject
{
    Q_OBJECT

public:
    SnapshotManager(QMainWindow *mainWindow, ChannelManager *channelMan);
    ~SnapshotManager() override;

    QMenu *menu();
    QAction *takeSnapshotAction();

    /// A new, unsaved snapshot of the current channel data; the caller owns it. Null, with a
    /// message in the log, when memory cannot hold it.
    Snapshot *makeSnapshot();
    bool isAllSaved();
    /// Takes ownership of the snapshot; rebuilds the menu only when asked to.
    void addSnapshot(Snapshot *snapshot, bool rebuildMenu);
    void updateMenu();
    /// Tests use smaller limits than those of the widest file.
    void setLineLimits(const SnapshotLineLimits &limits);

private slots:
    void takeSnapshot();
    void clearSnapshots();
    void deleteSnapshot(Snapshot *snapshot);
    void loadSnapshots();
    void loadSnapshotFromFile(const QString &fileName);

private:
    QMainWindow *m_mainWindow;
    ChannelManager *m_channelMan;
    QMenu m_menu;
    QAction m_takeSnapshotAction;
    QAction m_loadSnapshotAction;
    QAction m_clearAction;
    QList<Snapshot *> m_snapshots;
    SnapshotLineLimits m_lineLimits;
};
