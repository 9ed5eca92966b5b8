#pragma once

#include <QAction>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QString>

class ChannelManager;
class QMainWindow;
class Snapshot;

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

    /// A new, unsaved snapshot of the current channel data; the caller owns it.
    Snapshot *makeSnapshot();
    bool isAllSaved();
    /// Takes ownership of the snapshot; rebuilds the menu only when asked to.
    void addSnapshot(Snapshot *snapshot, bool rebuildMenu);
    void updateMenu();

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
};
