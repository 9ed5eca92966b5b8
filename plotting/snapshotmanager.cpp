#include "snapshotmanager.h"

#include "asciireader.h"
#include "channelinfomodel.h"
#include "channelmanager.h"
#include "csvfields.h"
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
#include <cstring>
#include <vector>

namespace {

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

/// A quoted name with line breaks makes the header go on over more lines, this much at most:
/// a quote that never closes must not take the whole file into the header.
constexpr qint64 maxHeaderContinuation = 1 << 20;

/// Reads the channel names: the first line, and the lines a quoted name with line breaks goes
/// on over. The file is left at the first data line. False, with a message, for a file wider
/// than a snapshot can be.
bool readHeader(QFile &file, QStringList &names)
{
    QByteArray line = file.readLine();
    chopLineEnd(line);
    const qint64 firstLineEnd = file.pos();

    // Decoding drops a byte-order mark that some editors put in front of UTF-8 text.
    CsvLineSplitter splitter(QLatin1Char(','), maxSnapshotColumns);
    bool complete = splitter.addLine(QString::fromUtf8(line));
    for (qint64 continued = 0; !complete && !file.atEnd() && continued < maxHeaderContinuation;) {
        QByteArray next = file.readLine();
        continued += next.size();
        chopLineEnd(next);
        complete = splitter.addLine(QString::fromUtf8(next));
    }

    bool tooWide = splitter.tooManyFields();
    if (complete) {
        names = splitter.fields();
    } else {
        // A quote that never closes: the first line as it stands, as files without quoting
        // were always read.
        file.seek(firstLineEnd);
        tooWide = line.count(',') >= maxSnapshotColumns;
        if (!tooWide) {
            names = QString::fromUtf8(line).split(QLatin1Char(','), Qt::KeepEmptyParts);
        }
    }
    if (tooWide) {
        qCritical() << "Too many columns in" << file.fileName() << "- a snapshot holds at most"
                    << maxSnapshotColumns << "channels.";
        return false;
    }
    return true;
}

/// False, with a message, when the file has more data lines than a snapshot's channel can hold.
/// Only a file large enough to hold that many good lines is read through for its line feeds,
/// before anything is parsed or kept: a good line takes at least a byte per column, and in a
/// smaller file a bad line ends the reading before the limit.
bool fitsInSnapshot(const QFile &file, int numOfChannels)
{
    const qint64 dataStart = file.pos();
    if (file.size() - dataStart <= qint64(numOfChannels) * maxSnapshotSamples) {
        return true;
    }
    QFile raw(file.fileName());
    if (!raw.open(QIODevice::ReadOnly) || !raw.seek(dataStart)) {
        return true;
    }
    std::vector<char> chunk(1 << 20);
    qint64 lines = 0;
    char last = '\n';
    qint64 size;
    while ((size = raw.read(chunk.data(), qint64(chunk.size()))) > 0) {
        lines += std::count(chunk.data(), chunk.data() + size, '\n');
        last = chunk[size_t(size - 1)];
    }
    // A last line without a line end is data too.
    if (last != '\n') {
        lines++;
    }
    if (lines > qint64(maxSnapshotSamples)) {
        qCritical() << "Too many lines in" << file.fileName() << "- a snapshot holds at most"
                    << maxSnapshotSamples << "samples per channel.";
        return false;
    }
    return true;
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
    if (!readHeader(file, names)) {
        return false;
    }
    const int numOfChannels = names.size();
    if (!fitsInSnapshot(file, numOfChannels)) {
        return false;
    }

    // The vectors grow with the lines accepted: the file's size says nothing about how much of
    // it is good data.
    data.resize(numOfChannels);

    // A last line without a line end is data too.
    unsigned lineNum = 0;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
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
            // The framework's number rules, as for the ASCII input (no "NaN" or "Infinity").
            bool ok;
            const double value = AsciiReader::toDouble(field, length, &ok);
            if (!ok) {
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
    : m_mainWindow(mainWindow),
      m_channelMan(channelMan),
      m_menu(tr("&Snapshots")),
      m_takeSnapshotAction(tr("&Take Snapshot"), this),
      m_loadSnapshotAction(tr("&Load Snapshots"), this),
      m_clearAction(tr("&Clear Snapshots"), this)
{
    m_takeSnapshotAction.setToolTip(tr("Take a snapshot of current plot"));
    m_takeSnapshotAction.setShortcut(QKeySequence(QStringLiteral("F5")));
    // Each snapshot may hold hundreds of megabytes: a held key must not take one after another.
    m_takeSnapshotAction.setAutoRepeat(false);
    m_loadSnapshotAction.setToolTip(tr("Load snapshots from CSV files"));
    m_clearAction.setToolTip(tr("Delete all snapshots"));

    // These three by signature on purpose: keep this form.
    connect(&m_takeSnapshotAction, SIGNAL(triggered(bool)), this, SLOT(takeSnapshot()));
    connect(&m_clearAction, SIGNAL(triggered(bool)), this, SLOT(clearSnapshots()));
    connect(&m_loadSnapshotAction, SIGNAL(triggered(bool)), this, SLOT(loadSnapshots()));

    updateMenu();
}

SnapshotManager::~SnapshotManager()
{
    qDeleteAll(m_snapshots);
}

QMenu *SnapshotManager::menu()
{
    return &m_menu;
}

QAction *SnapshotManager::takeSnapshotAction()
{
    return &m_takeSnapshotAction;
}

Snapshot *SnapshotManager::makeSnapshot()
{
    const QString name = QTime::currentTime().toString(tr("'Snapshot ['HH:mm:ss']'"));
    auto *snapshot = new Snapshot(m_mainWindow, name, *m_channelMan->infoModel());

    const unsigned numOfChannels = m_channelMan->numOfChannels();
    const unsigned numOfSamples = m_channelMan->numOfSamples();
    snapshot->data.resize(int(numOfChannels));
    for (unsigned ci = 0; ci < numOfChannels; ci++) {
        const FrameBuffer *buffer = m_channelMan->channelBuffer(ci);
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
    for (const Snapshot *snapshot : qAsConst(m_snapshots)) {
        if (!snapshot->isSaved()) {
            return false;
        }
    }
    return true;
}

void SnapshotManager::addSnapshot(Snapshot *snapshot, bool rebuildMenu)
{
    m_snapshots.append(snapshot);
    connect(snapshot, &Snapshot::deleteRequested, this, &SnapshotManager::deleteSnapshot);
    if (rebuildMenu) {
        updateMenu();
    }
}

void SnapshotManager::updateMenu()
{
    m_menu.clear();
    m_menu.addAction(&m_takeSnapshotAction);
    m_menu.addAction(&m_loadSnapshotAction);
    if (!m_snapshots.isEmpty()) {
        m_menu.addSeparator();
        for (Snapshot *snapshot : qAsConst(m_snapshots)) {
            m_menu.addAction(snapshot->showAction());
        }
        m_menu.addSeparator();
        m_menu.addAction(&m_clearAction);
    }
}

void SnapshotManager::takeSnapshot()
{
    addSnapshot(makeSnapshot(), true);
}

void SnapshotManager::clearSnapshots()
{
    qDeleteAll(m_snapshots);
    m_snapshots.clear();
    updateMenu();
}

void SnapshotManager::deleteSnapshot(Snapshot *snapshot)
{
    m_snapshots.removeOne(snapshot);
    // The request may come from the snapshot's own window: it must outlive the request.
    snapshot->deleteLater();
    updateMenu();
}

void SnapshotManager::loadSnapshots()
{
    const QStringList files = QFileDialog::getOpenFileNames(m_mainWindow, tr("Load CSV File"));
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
            new Snapshot(m_mainWindow, QFileInfo(fileName).baseName(), ChannelInfoModel(names));
    snapshot->data = std::move(data);
    addSnapshot(snapshot, false);
}
