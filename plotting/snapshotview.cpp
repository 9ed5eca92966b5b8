/*
 * Shows one snapshot's channels as curves in a window of their own. Renaming and saving act on the
 * snapshot itself, and the title is then read back from it. Closing emits a signal, on which the
 * snapshot drops this window and can build a new one later.
 */
#include "snapshotview.h"

#include "plotmanager.h"
#include "snapshot.h"
#include "ui_snapshotview.h"

#include <QCloseEvent>
#include <QFileDialog>

SnapshotView::SnapshotView(QWidget *parent, Snapshot *snapshot)
    : QMainWindow(parent),
      m_ui(new Ui::SnapshotView),
      m_renameDialog(this),
      m_snapshot(snapshot)
{
    m_ui->setupUi(this);

    m_plotMan = new PlotManager(m_ui->plotArea, snapshot->infoModel());

    m_ui->menuSnapshot->insertAction(m_ui->actionClose, snapshot->deleteAction());
    setWindowTitle(snapshot->displayName());

    // Every channel is drawn here, whatever its visibility in the live plot was.
    for (int ci = 0; ci < snapshot->data.size(); ci++) {
        m_plotMan->addCurve(snapshot->channelName(ci), snapshot->data[ci]);
    }

    m_renameDialog.setWindowTitle(tr("Rename Snapshot"));
    m_renameDialog.setLabelText(tr("Enter new name:"));

    connect(m_ui->actionRename, &QAction::triggered, this, &SnapshotView::showRenameDialog);
    connect(m_ui->actionSave, &QAction::triggered, this, &SnapshotView::save);

    m_ui->menuView->addActions(m_plotMan->menuActions());
}

SnapshotView::~SnapshotView()
{
    // The plot manager was given a widget of this window, so it goes first, while that widget
    // still exists.
    delete m_plotMan;
    delete m_ui;
}

void SnapshotView::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    // The snapshot answers with deleteLater(), so the window outlives this event.
    emit closed();
}

void SnapshotView::showRenameDialog()
{
    m_renameDialog.setTextValue(m_snapshot->name());
    // open() takes the receiving slot by signature only.
    m_renameDialog.open(this, SLOT(renameSnapshot(QString)));
}

void SnapshotView::renameSnapshot(const QString &name)
{
    m_snapshot->setName(name);
    setWindowTitle(m_snapshot->displayName());
}

void SnapshotView::save()
{
    const QString fileName = QFileDialog::getSaveFileName(this, tr("Export CSV File"));
    if (fileName.isNull()) {
        return;
    }
    m_snapshot->save(fileName);
    // A first save that fails leaves the "*" in the title; a successful one removes it.
    setWindowTitle(m_snapshot->displayName());
}
