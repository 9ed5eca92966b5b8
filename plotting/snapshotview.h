#pragma once

#include <QInputDialog>
#include <QMainWindow>

class PlotManager;
class QCloseEvent;
class Snapshot;

namespace Ui {
class SnapshotView;
}

/**
 * The window of one snapshot: its curves in a plot of their own, with menus to rename, save,
 * delete and close it and the plot's view actions.
 */
class SnapshotView : public QMainWindow
{
    Q_OBJECT

public:
    SnapshotView(QWidget *parent, Snapshot *snapshot);
    ~SnapshotView() override;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void showRenameDialog();
    void renameSnapshot(const QString &name);
    void save();

private:
    Ui::SnapshotView *m_ui;
    QInputDialog m_renameDialog;
    Snapshot *m_snapshot;
    PlotManager *m_plotMan = nullptr;
};
