#pragma once

#include "channelinfomodel.h"

#include <QAction>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVector>

#include <limits>

class QMainWindow;
class SnapshotView;

/// The most points one channel of a snapshot can hold: a QVector of points is limited to
/// 2 GiB, its header included.
constexpr int maxSnapshotSamples =
        int((std::numeric_limits<int>::max() - sizeof(QArrayData)) / sizeof(QPointF));
/// The most channels a snapshot file may have; a wider one is refused before its names are read.
constexpr int maxSnapshotColumns = 4096;

/**
 * A named, frozen copy of every channel's samples and of the channel names, colours and
 * visibility; saves itself as a CSV file and opens its own window on demand.
 */
class Snapshot : public QObject
{
    Q_OBJECT

public:
    Snapshot(QMainWindow *parent, const QString &name, const ChannelInfoModel &infoModel);
    ~Snapshot() override;

    /// One point vector per channel, channel 0 first; x is the sample index, y the value.
    QVector<QVector<QPointF>> data;

    QAction *showAction();
    QAction *deleteAction();

    QString name() const;
    /// The name, marked with "*" until the snapshot has been saved once.
    QString displayName() const;
    void setName(const QString &name);

    ChannelInfoModel *infoModel();
    QString channelName(unsigned channel) const;

    /// Writes the snapshot as a CSV file; failures are logged and leave it unsaved.
    void save(const QString &fileName);
    bool isSaved() const;

signals:
    void deleteRequested(Snapshot *snapshot);
    void nameChanged(Snapshot *snapshot);

private slots:
    void show();
    void viewClosed();
    void onDeleteTriggered();

private:
    QString m_name;
    ChannelInfoModel m_infoModel;
    QAction m_showAction;
    QAction m_deleteAction;
    bool m_saved = false;
    QMainWindow *m_mainWindow;
    SnapshotView *m_view = nullptr;
};
