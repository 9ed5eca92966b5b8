#include "snapshotview.h"

#include "plotmanager.h"
#include "snapshot.h"
#include "ui_snapshotview.h"

#include <QCloseEvent>
#include <QFileDialog>

SnapshotView::SnapshotView(QWidget *parent, Snapshot *snapshot)
    : QMainWindow(parent),
      ui(new Ui::SnapshotView),
      renameDialog(this),
      _snapshot(snapshot)
{
    ui->setupUi(this);

    plotMan = new PlotManager(ui->plotArea, snapshot->infoModel());

    ui->menuSnapshot->insertAction(ui->actionClose, snapshot->deleteAction());
    setWindowTitle(snapshot->displayName());

    // Every channel is drawn here, whatever its visibility in the live plot was.
    for (int ci = 0; ci < snapshot->data.size(); ci++) {
        plotMan->addCurve(snapshot->channelName(ci), snapshot->data[ci]);
    }

    renameDialog.setWindowTitle(tr("Rename Snapshot"));
    renameDialog.setLabelText(tr("Enter new name:"));

    connect(ui->actionRename, &QAction::triggered, this, &SnapshotView::showRenameDialog);
    connect(ui->actionSave, &QAction::triggered, this, &SnapshotView::save);

    ui->menuView->addActions(plotMan->menuActions());
}

SnapshotView::~SnapshotView()
{
    delete plotMan;
    delete ui;
}

void SnapshotView::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    emit closed();
}

void SnapshotView::showRenameDialog()
{
    renameDialog.setTextValue(_snapshot->name());
    // open() takes the receiving slot by signature only.
    renameDialog.open(this, SLOT(renameSnapshot(QString)));
}

void SnapshotView::renameSnapshot(const QString &name)
{
    _snapshot->setName(name);
    setWindowTitle(_snapshot->displayName());
}

void SnapshotView::save()
{
    const QString fileName = QFileDialog::getSaveFileName(this, tr("Export CSV File"));
    if (fileName.isNull()) {
        return;
    }
    _snapshot->save(fileName);
    setWindowTitle(_snapshot->displayName());
}
