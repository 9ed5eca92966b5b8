#include "snapshot.h"

#include "csvfields.h"
#include "numbertext.h"
#include "snapshotview.h"

#include <QDebug>
#include <QMainWindow>
#include <QSaveFile>
#include <QStringList>

#include <vector>

Snapshot::Snapshot(QMainWindow *parent, const QString &name, const ChannelInfoModel &infoModel)
    : QObject(parent),
      m_name(name),
      m_infoModel(infoModel),
      m_showAction(this),
      m_deleteAction(this),
      m_mainWindow(parent)
{
    m_showAction.setText(displayName());
    connect(&m_showAction, &QAction::triggered, this, &Snapshot::show);

    m_deleteAction.setText(tr("&Delete"));
    m_deleteAction.setToolTip(tr("Delete ") + name);
    connect(&m_deleteAction, &QAction::triggered, this, &Snapshot::onDeleteTriggered);
}

Snapshot::~Snapshot()
{
    delete m_view;
}

QAction *Snapshot::showAction()
{
    return &m_showAction;
}

QAction *Snapshot::deleteAction()
{
    return &m_deleteAction;
}

QString Snapshot::name() const
{
    return m_name;
}

QString Snapshot::displayName() const
{
    return m_saved ? m_name : m_name + QLatin1Char('*');
}

void Snapshot::setName(const QString &name)
{
    m_name = name;
    m_showAction.setText(m_name);
    emit nameChanged(this);
}

ChannelInfoModel *Snapshot::infoModel()
{
    return &m_infoModel;
}

QString Snapshot::channelName(unsigned channel) const
{
    return m_infoModel.name(channel);
}

bool Snapshot::isSaved() const
{
    return m_saved;
}

void Snapshot::save(const QString &fileName)
{
    // Written beside the target and renamed over it only when complete, so a failed save
    // leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qCritical() << "File open error during snapshot save: " << file.errorString();
        return;
    }

    const int numOfChannels = data.size();
    QStringList names;
    for (int ci = 0; ci < numOfChannels; ci++) {
        names << channelName(ci);
    }
    // The reason of the first failure is kept: committing or closing the file afterwards
    // clears the file's error. A write that stops short (a disk filling up) tells no reason:
    // the rest is written again, which fails with the system's reason.
    QString failure;
    auto write = [&](const char *bytes, qint64 size) {
        qint64 done = 0;
        while (failure.isEmpty() && done < size) {
            const qint64 written = file.write(bytes + done, size - done);
            if (written <= 0)
                failure = file.errorString();
            else
                done += written;
        }
    };
    // Only names that would not read back as they are are quoted: those holding a comma or a
    // line break, or beginning with a quote.
    const QByteArray header =
            (joinCsvFields(names, QStringLiteral(",")) + QLatin1Char('\n')).toUtf8();
    write(header.constData(), header.size());

    // Lines are gathered in a buffer of their own, which must be emptied into the file
    // before it is committed.
    const size_t flushAt = 1 << 16;
    std::vector<char> buffer(flushAt + 2 * maxNumberLength);
    size_t used = 0;
    auto flush = [&] {
        write(buffer.data(), qint64(used));
        used = 0;
    };

    const int numOfSamples = numOfChannels > 0 ? data[0].size() : 0;
    for (int j = 0; j < numOfSamples && failure.isEmpty(); j++) {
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

    // What the file still buffers is written here, where its failure can be told (committing
    // would not notice it); an uncommitted file is removed with the save file.
    qint64 pending = file.bytesToWrite();
    while (failure.isEmpty() && !file.flush()) {
        const qint64 left = file.bytesToWrite();
        if (left >= pending)
            failure = file.errorString();
        pending = left;
    }
    if (failure.isEmpty() && !file.commit())
        failure = file.errorString();
    if (!failure.isEmpty()) {
        qCritical() << "File save error during snapshot save: " << failure;
        return;
    }

    m_saved = true;
    m_showAction.setText(displayName());
}

void Snapshot::show()
{
    if (m_view == nullptr) {
        m_view = new SnapshotView(m_mainWindow, this);
        connect(m_view, &SnapshotView::closed, this, &Snapshot::viewClosed);
    }
    m_view->show();
    m_view->activateWindow();
    m_view->raise();
}

void Snapshot::viewClosed()
{
    m_view->deleteLater();
    m_view = nullptr;
}

void Snapshot::onDeleteTriggered()
{
    emit deleteRequested(this);
}
