#include "snapshotmanager.h"

#include "channelinfomodel.h"
#include "channelmanager.h"
#include "framebuffer.h"
#include "snapshot.h"

#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMainWindow>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace {

/// Number of line feeds in the file, so that the point vectors are allocated once.
qint64 countLineFeeds(QFile &file)
{
    const qint64 chunkSize = 1 << 20;
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    qint64 count = 0;
    qint64 read;
    while ((read = file.read(chunk.data(), chunkSize)) > 0) {
        count += std::count(chunk.constData(), chunk.constData() + read, '\n');
    }
    file.seek(0);
    return count;
}

/// The line without its line end (the text mode has already dropped a CR before the LF).
void chopLineEnd(QByteArray &line)
{
    if (line.endsWith('\n')) {
        line.chop(1);
    }
    if (line.endsWith('\r')) {
        line.chop(1);
    }
}

/// Converts one field, locale-independent, with white space around the number ignored.
bool toDouble(const char *begin, const char *end, double &value)
{
    // A fast path for the plain numbers that snapshots are saved with; anything else goes to
    // Qt's conversion and its rules (spaces, a plus sign, overflow).
    const auto result = std::from_chars(begin, end, value);
    if (result.ec == std::errc() && result.ptr == end) {
        return true;
    }
    bool ok;
    value = QByteArray::fromRawData(begin, int(end - begin)).toDouble(&ok);
    return ok;
}

/// Reads a snapshot CSV file: a header of channel names and one line of values per sample.
/// A file with any bad line is rejected whole, with a message in the log.
bool readSnapshotFile(const QString &fileName, QStringList &names, QVector<QVector<QPointF>> &data)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCritical() << "Couldn't open file: " << fileName;
        qCritical() << file.errorString();
        return false;
    }
    const qint64 maxLines = countLineFeeds(file);

    QByteArray line = file.readLine();
    chopLineEnd(line);
    // Decoding drops a byte-order mark that some editors put in front of UTF-8 text.
    names = QString::fromUtf8(line).split(QLatin1Char(','), Qt::KeepEmptyParts);
    const int numOfChannels = names.size();

    data.resize(numOfChannels);
    for (auto &points : data) {
        points.reserve(int(qMin(maxLines, qint64(std::numeric_limits<int>::max()))));
    }

    // A last line without a line end is data too.
    unsigned lineNum = 0;
    while (!file.atEnd()) {
        line = file.readLine();
        lineNum++;
        chopLineEnd(line);

        if (std::count(line.cbegin(), line.cend(), ',') + 1 != numOfChannels) {
            qCritical() << "Parsing error at line " << lineNum
                        << ": number of columns is not consistent.";
            return false;
        }

        const char *field = line.constData();
        const char *end = field + line.size();
        for (unsigned column = 0; column < unsigned(numOfChannels); column++) {
            const char *comma = static_cast<const char *>(std::memchr(field, ',', end - field));
            const int length = int((comma != nullptr ? comma : end) - field);
            double value;
            if (!toDouble(field, field + length, value)) {
                const QString text = QString::fromUtf8(field, length);
                qCritical() << "Parsing error at line " << lineNum << ", column " << column
                            << ": can't convert \"" << text << "\" to double.";
                return false;
            }
            data[int(column)].append(QPointF(lineNum - 1, value));
            field += length + 1;
        }
    }
    return true;
}

} // namespace

SnapshotManager::SnapshotManager(QMainWindow *mainWindow, ChannelManager *channelMan)
    : _mainWindow(mainWindow),
      _channelMan(channelMan),
      _menu(tr("&Snapshots")),
      _takeSnapshotAction(tr("&Take Snapshot"), this),
      loadSnapshotAction(tr("&Load Snapshots"), this),
      clearAction(tr("&Clear Snapshots"), this)
{
    _takeSnapshotAction.setToolTip(tr("Take a snapshot of current plot"));
    _takeSnapshotAction.setShortcut(QKeySequence(QStringLiteral("F5")));
    // Each snapshot may hold hundreds of megabytes: a held key must not take one after another.
    _takeSnapshotAction.setAutoRepeat(false);
    loadSnapshotAction.setToolTip(tr("Load snapshots from CSV files"));
    clearAction.setToolTip(tr("Delete all snapshots"));

    connect(&_takeSnapshotAction, SIGNAL(triggered(bool)), this, SLOT(takeSnapshot()));
    connect(&clearAction, SIGNAL(triggered(bool)), this, SLOT(clearSnapshots()));
    connect(&loadSnapshotAction, SIGNAL(triggered(bool)), this, SLOT(loadSnapshots()));

    updateMenu();
}

SnapshotManager::~SnapshotManager()
{
    qDeleteAll(snapshots);
}

QMenu *SnapshotManager::menu()
{
    return &_menu;
}

QAction *SnapshotManager::takeSnapshotAction()
{
    return &_takeSnapshotAction;
}

Snapshot *SnapshotManager::makeSnapshot()
{
    const QString name = QTime::currentTime().toString(tr("'Snapshot ['HH:mm:ss']'"));
    auto *snapshot = new Snapshot(_mainWindow, name, *_channelMan->infoModel());

    const unsigned numOfChannels = _channelMan->numOfChannels();
    const unsigned numOfSamples = _channelMan->numOfSamples();
    snapshot->data.resize(int(numOfChannels));
    for (unsigned ci = 0; ci < numOfChannels; ci++) {
        const FrameBuffer *buffer = _channelMan->channelBuffer(ci);
        QVector<QPointF> &points = snapshot->data[int(ci)];
        points.reserve(int(numOfSamples));
        for (unsigned j = 0; j < numOfSamples; j++) {
            points.append(QPointF(j, buffer->sample(j)));
        }
    }
    return snapshot;
}

bool SnapshotManager::isAllSaved()
{
    for (const Snapshot *snapshot : qAsConst(snapshots)) {
        if (!snapshot->isSaved()) {
            return false;
        }
    }
    return true;
}

void SnapshotManager::addSnapshot(Snapshot *snapshot, bool rebuildMenu)
{
    snapshots.append(snapshot);
    connect(snapshot, &Snapshot::deleteRequested, this, &SnapshotManager::deleteSnapshot);
    if (rebuildMenu) {
        updateMenu();
    }
}

void SnapshotManager::updateMenu()
{
    _menu.clear();
    _menu.addAction(&_takeSnapshotAction);
    _menu.addAction(&loadSnapshotAction);
    if (!snapshots.isEmpty()) {
        _menu.addSeparator();
        for (Snapshot *snapshot : qAsConst(snapshots)) {
            _menu.addAction(snapshot->showAction());
        }
        _menu.addSeparator();
        _menu.addAction(&clearAction);
    }
}

void SnapshotManager::takeSnapshot()
{
    addSnapshot(makeSnapshot(), true);
}

void SnapshotManager::clearSnapshots()
{
    qDeleteAll(snapshots);
    snapshots.clear();
    updateMenu();
}

void SnapshotManager::deleteSnapshot(Snapshot *snapshot)
{
    snapshots.removeOne(snapshot);
    // The request may come from the snapshot's own window: it must outlive the request.
    snapshot->deleteLater();
    updateMenu();
}

void SnapshotManager::loadSnapshots()
{
    const QStringList files = QFileDialog::getOpenFileNames(_mainWindow, tr("Load CSV File"));
    for (const QString &file : files) {
        if (!file.isNull()) {
            loadSnapshotFromFile(file);
        }
    }
    updateMenu();
}

void SnapshotManager::loadSnapshotFromFile(const QString &fileName)
{
    QStringList names;
    QVector<QVector<QPointF>> data;
    if (!readSnapshotFile(fileName, names, data)) {
        return;
    }

    auto *snapshot =
            new Snapshot(_mainWindow, QFileInfo(fileName).baseName(), ChannelInfoModel(names));
    snapshot->data = std::move(data);
    addSnapshot(snapshot, false);
}
