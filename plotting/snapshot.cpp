#include "snapshot.h"

#include "numbertext.h"
#include "snapshotview.h"

#include <QDebug>
#include <QMainWindow>
#include <QSaveFile>
#include <QStringList>

#include <vector>

Snapshot::Snapshot(QMainWindow *parent, const QString &name, const ChannelInfoModel &infoModel)
    : QObject(parent),
      _name(name),
      cInfoModel(infoModel),
      _showAction(this),
      _deleteAction(this),
      mainWindow(parent)
{
    _showAction.setText(displayName());
    connect(&_showAction, &QAction::triggered, this, &Snapshot::show);

    _deleteAction.setText(tr("&Delete"));
    _deleteAction.setToolTip(tr("Delete ") + name);
    connect(&_deleteAction, &QAction::triggered, this, &Snapshot::onDeleteTriggered);
}

Snapshot::~Snapshot()
{
    delete view;
}

QAction *Snapshot::showAction()
{
    return &_showAction;
}

QAction *Snapshot::deleteAction()
{
    return &_deleteAction;
}

QString Snapshot::name() const
{
    return _name;
}

QString Snapshot::displayName() const
{
    return _saved ? _name : _name + QLatin1Char('*');
}

void Snapshot::setName(const QString &name)
{
    _name = name;
    _showAction.setText(_name);
    emit nameChanged(this);
}

ChannelInfoModel *Snapshot::infoModel()
{
    return &cInfoModel;
}

QString Snapshot::channelName(unsigned channel) const
{
    return cInfoModel.name(channel);
}

bool Snapshot::isSaved() const
{
    return _saved;
}

void Snapshot::save(const QString &fileName)
{
    // Written beside the target and renamed over it only when complete, so a failed save
    // leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qCritical() << "File open error during snapshot save: " << file.error();
        return;
    }

    const int numOfChannels = data.size();
    QStringList names;
    for (int ci = 0; ci < numOfChannels; ci++) {
        names << channelName(ci);
    }
    bool written = file.write((names.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8()) >= 0;

    // Lines are gathered in a buffer of their own, which must be emptied into the file
    // before it is committed.
    const size_t flushAt = 1 << 16;
    std::vector<char> buffer(flushAt + 2 * maxNumberLength);
    size_t used = 0;
    auto flush = [&] {
        written = written && file.write(buffer.data(), qint64(used)) == qint64(used);
        used = 0;
    };

    const int numOfSamples = numOfChannels > 0 ? data[0].size() : 0;
    for (int j = 0; j < numOfSamples && written; j++) {
        for (int ci = 0; ci < numOfChannels; ci++) {
            if (used + maxNumberLength >= buffer.size()) {
                flush();
            }
            used += formatNumber(data[ci][j].y(), buffer.data() + used);
            buffer[used++] = ci != numOfChannels - 1 ? ',' : '\n';
        }
        if (used >= flushAt) {
            flush();
        }
    }
    flush();

    if (!written || !file.commit()) {
        qCritical() << "File save error during snapshot save: " << file.error();
        return;
    }

    _saved = true;
    _showAction.setText(displayName());
}

void Snapshot::show()
{
    if (view == nullptr) {
        view = new SnapshotView(mainWindow, this);
        connect(view, &SnapshotView::closed, this, &Snapshot::viewClosed);
    }
    view->show();
    view->activateWindow();
    view->raise();
}

void Snapshot::viewClosed()
{
    view->deleteLater();
    view = nullptr;
}

void Snapshot::onDeleteTriggered()
{
    emit deleteRequested(this);
}
