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
#include <iterator>
#include <memory>
#include <new>
#include <vector>

namespace {

/// The line without its line end: a line feed, and a carriage return before it.
void chopLineEnd(QByteArray &line)
{
    if (line.endsWith('\n')) {
        line.chop(1);
    }
    if (line.endsWith('\r')) {
        line.chop(1);
    }
}

/// The size of the line at the file's position with its line end, found out by reading it in
/// pieces that are not kept; the file is left where it was. -1 when it is larger than `maxSize`.
qint64 rawLineSize(QIODevice &file, qint64 maxSize)
{
    const qint64 start = file.pos();
    std::vector<char> piece(1 << 20);
    qint64 size = 0;
    // One byte past the limit tells a line that is too long.
    while (size <= maxSize) {
        const qint64 got =
                file.read(piece.data(), std::min(qint64(piece.size()), maxSize + 1 - size));
        if (got <= 0) {
            break;
        }
        if (const auto *lineFeed =
                        static_cast<const char *>(std::memchr(piece.data(), '\n', size_t(got)))) {
            size += lineFeed - piece.data() + 1;
            break;
        }
        size += got;
    }
    file.seek(start);
    return size <= maxSize ? size : -1;
}

/// Reads a header line into `line`, without its line end. False when the line is longer than
/// `maxLength`, which is found out before any of it is kept.
bool readHeaderLine(QIODevice &file, qint64 maxLength, QByteArray &line)
{
    // Room for a carriage return and a line feed.
    const qint64 size = rawLineSize(file, maxLength + 2);
    if (size < 0) {
        return false;
    }
    // readLine() ends what it reads with a zero.
    line.resize(int(size + 1));
    const qint64 got = file.readLine(line.data(), size + 1);
    line.resize(int(std::max<qint64>(got, 0)));
    chopLineEnd(line);
    return line.size() <= maxLength;
}

/// Reads the data lines one by one into a buffer that grows with the longest line, up to the
/// limit.
class DataLineReader
{
public:
    DataLineReader(QIODevice &file, qint64 maxLength)
        : m_file(file),
          // Room for a carriage return, a line feed and the zero that readLine() adds.
          m_maxSize(size_t(maxLength + 3))
    { }

    /// Reads the next line; false when it is longer than the limit (it is not read to its end).
    bool next()
    {
        size_t used = 0;
        bool ended = false;
        for (;;) {
            if (m_buffer.size() - used < 2) {
                if (m_buffer.size() == m_maxSize) {
                    return false;
                }
                m_buffer.resize(
                        std::min(std::max<size_t>(2 * m_buffer.size(), 1 << 12), m_maxSize));
            }
            const qint64 room = qint64(m_buffer.size() - used);
            const qint64 got = m_file.readLine(m_buffer.data() + used, room);
            if (got <= 0) {
                break;
            }
            used += size_t(got);
            ended = m_buffer[used - 1] == '\n';
            // Less than there was room for: the line or the file ended.
            if (ended || got < room - 1) {
                break;
            }
        }
        if (ended) {
            used--;
        }
        if (used > 0 && m_buffer[used - 1] == '\r') {
            used--;
        }
        m_length = int(used);
        return used <= m_maxSize - 3;
    }
    const char *line() const { return m_buffer.data(); }
    int length() const { return m_length; }

private:
    QIODevice &m_file;
    const size_t m_maxSize;
    std::vector<char> m_buffer;
    int m_length = 0;
};

void reportLongDataLine(qint64 lineNum, qint64 maxLength)
{
    qCritical() << "Parsing error at line " << lineNum << ": the line is longer than" << maxLength
                << "bytes, the most that" << maxSnapshotColumns << "numbers take.";
}

/// For a snapshot that memory cannot hold; a file name for a file that is therefore not loaded.
void reportNoMemory(unsigned numOfChannels, unsigned numOfSamples, const QString &fileName = {})
{
    if (fileName.isEmpty()) {
        qCritical() << "Not enough memory for a snapshot of" << numOfChannels << "channels ×"
                    << numOfSamples << "samples.";
    } else {
        qCritical() << "Not enough memory for a snapshot of" << numOfChannels << "channels ×"
                    << numOfSamples << "samples -" << fileName << "is not loaded.";
    }
}

void reportTooManyColumns(const QString &fileName)
{
    qCritical() << "Too many columns in" << fileName << "- a snapshot holds at most"
                << maxSnapshotColumns << "channels.";
}

/// A quoted name with line breaks makes the header go on over more lines, this much at most:
/// a quote that never closes must not take the whole file into the header.
constexpr qint64 maxHeaderContinuation = 1 << 20;

/// True when the data line at the file's position has `numOfFields` fields, or when there is no
/// line to tell (none, or one too long to read: the data lines refuse it); the file is left
/// where it was.
bool firstDataLineHas(QIODevice &file, int numOfFields, qint64 maxLineLength)
{
    if (file.atEnd()) {
        return true;
    }
    const qint64 start = file.pos();
    DataLineReader reader(file, maxLineLength);
    const bool read = reader.next();
    file.seek(start);
    return !read
            || std::count(reader.line(), reader.line() + reader.length(), ',') + 1 == numOfFields;
}

/// Reads the channel names: the first line, and the lines a quoted name with line breaks goes
/// on over. The names are taken as quoted only when there are as many as the first data line
/// has fields: files of earlier versions hold quotes that quote nothing (a header `"a,b",c`
/// over three columns names `"a`, `b"` and `c`). The file is left at the first data line.
/// False, with a message, for a file wider than a snapshot can be.
bool readHeader(QFile &file, const SnapshotLineLimits &limits, QStringList &names)
{
    QByteArray line;
    if (!readHeaderLine(file, limits.header, line)) {
        qCritical() << "Parsing error at header line " << 1 << ": the line is longer than"
                    << limits.header << "bytes, the most that" << maxSnapshotColumns
                    << "names take.";
        return false;
    }
    const qint64 firstLineEnd = file.pos();

    // Decoding drops a byte-order mark that some editors put in front of UTF-8 text. Without
    // quotes the quoted reading is the plain one.
    bool quoted = false;
    if (line.contains('"')) {
        CsvLineSplitter splitter(QStringLiteral(","), maxSnapshotColumns);
        bool complete = splitter.addLine(QString::fromUtf8(line));
        for (qint64 continued = 0;
                !complete && !file.atEnd() && continued < maxHeaderContinuation;) {
            const qint64 from = file.pos();
            QByteArray next;
            // A line longer than a header can be does not belong to it: the data lines
            // refuse it.
            if (!readHeaderLine(file, limits.header, next)) {
                break;
            }
            continued += file.pos() - from;
            complete = splitter.addLine(QString::fromUtf8(next));
        }
        if (complete && splitter.tooManyFields()) {
            reportTooManyColumns(file.fileName());
            return false;
        }
        quoted = complete && firstDataLineHas(file, splitter.fields().size(), limits.data);
        if (quoted) {
            names = splitter.fields();
        }
    }
    if (!quoted) {
        // The first line as it stands, as files without quoting were always read.
        file.seek(firstLineEnd);
        const int numOfCommas = line.count(',');
        if (numOfCommas >= maxSnapshotColumns) {
            reportTooManyColumns(file.fileName());
            return false;
        }
        // Split before decoding (no byte of a longer UTF-8 sequence is a comma), so that the
        // decoded line is not held beside its names.
        names.clear();
        names.reserve(numOfCommas + 1);
        const char *name = line.constData();
        const char *const end = name + line.size();
        for (;;) {
            const auto *comma =
                    static_cast<const char *>(std::memchr(name, ',', size_t(end - name)));
            const int length = int((comma != nullptr ? comma : end) - name);
            names << (length > 0 ? QString::fromUtf8(name, length) : QString());
            if (comma == nullptr) {
                break;
            }
            name = comma + 1;
        }
    }
    return true;
}

/// False, with a message, when the file has more data lines than a snapshot's channel can hold,
/// or a line longer than any good one. Only a file large enough to hold that many good lines
/// is read through for its line feeds, before anything is parsed or kept: a good line takes at
/// least a byte per column, and in a smaller file a bad line ends the reading before the limit.
bool fitsInSnapshot(const QFile &file, int numOfChannels, qint64 maxLineLength)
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
    // Bytes of the current line so far; a carriage return before its line feed is allowed.
    // Only lines that run over a chunk's end are measured here, which is what bounds the
    // reading of a huge line: shorter ones are measured again as they are parsed.
    qint64 lineSize = 0;
    qint64 size;
    while ((size = raw.read(chunk.data(), qint64(chunk.size()))) > 0) {
        const char *const begin = chunk.data();
        const char *const end = begin + size;
        const char *const first = std::find(begin, end, '\n');
        lineSize += first - begin;
        if (first != end) {
            if (lineSize > maxLineLength + 1) {
                reportLongDataLine(lines + 1, maxLineLength);
                return false;
            }
            lines += std::count(first, end, '\n');
            const auto last = std::find(
                    std::make_reverse_iterator(end), std::make_reverse_iterator(first), '\n');
            lineSize = last - std::make_reverse_iterator(end);
        }
        if (lineSize > maxLineLength + 1) {
            reportLongDataLine(lines + 1, maxLineLength);
            return false;
        }
    }
    // A last line without a line end is data too.
    if (lineSize > 0) {
        lines++;
    }
    if (lines > qint64(maxSnapshotSamples)) {
        qCritical() << "Too many lines in" << file.fileName() << "- a snapshot holds at most"
                    << maxSnapshotSamples << "samples per channel.";
        return false;
    }
    return true;
}

/// Reads the data lines into one point vector per column, counting them in `lineNum`. False,
/// with a message, at the first bad line.
bool readDataLines(
        QIODevice &file, qint64 maxLineLength, QVector<QVector<QPointF>> &data, unsigned &lineNum)
{
    const int numOfChannels = data.size();
    DataLineReader reader(file, maxLineLength);
    // A last line without a line end is data too.
    while (!file.atEnd()) {
        lineNum++;
        if (!reader.next()) {
            reportLongDataLine(lineNum, maxLineLength);
            return false;
        }
        const char *field = reader.line();
        const char *end = field + reader.length();

        if (std::count(field, end, ',') + 1 != numOfChannels) {
            qCritical() << "Parsing error at line " << lineNum
                        << ": number of columns is not consistent.";
            return false;
        }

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

/// Reads a snapshot CSV file: a header of channel names and one line of values per sample.
/// A file with any bad line is rejected whole, with a message in the log.
bool readSnapshotFile(const QString &fileName, const SnapshotLineLimits &limits, QStringList &names,
        QVector<QVector<QPointF>> &data)
{
    // Line ends are dropped here: the text mode would drop every carriage return.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "Couldn't open file: " << fileName;
        qCritical() << file.errorString();
        return false;
    }
    // Names of many megabytes, or many lines of many channels, may take more memory than is
    // left: then the file is not loaded, and nothing else is lost.
    try {
        if (!readHeader(file, limits, names)) {
            return false;
        }
    } catch (const std::bad_alloc &) {
        qCritical() << "Not enough memory for the channel names of" << fileName
                    << "- the file is not loaded.";
        return false;
    }
    const int numOfChannels = names.size();
    unsigned lineNum = 0;
    try {
        if (!fitsInSnapshot(file, numOfChannels, limits.data)) {
            return false;
        }
        // The vectors grow with the lines accepted: the file's size says nothing about how
        // much of it is good data.
        data.resize(numOfChannels);
        if (!readDataLines(file, limits.data, data, lineNum)) {
            return false;
        }
    } catch (const std::bad_alloc &) {
        data.clear();
        reportNoMemory(unsigned(numOfChannels), lineNum, fileName);
        return false;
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
    const unsigned numOfChannels = m_channelMan->numOfChannels();
    const unsigned numOfSamples = m_channelMan->numOfSamples();
    // A snapshot may take more memory than is left: then it is not made, and nothing is lost.
    try {
        const QString name = QTime::currentTime().toString(tr("'Snapshot ['HH:mm:ss']'"));
        std::unique_ptr<Snapshot> snapshot(
                new Snapshot(m_mainWindow, name, *m_channelMan->infoModel()));
        // All of the memory first: a refusal then costs no copying.
        snapshot->data.resize(int(numOfChannels));
        for (QVector<QPointF> &points : snapshot->data) {
            points.reserve(int(numOfSamples));
        }
        for (unsigned ci = 0; ci < numOfChannels; ci++) {
            const FrameBuffer *buffer = m_channelMan->channelBuffer(ci);
            QVector<QPointF> &points = snapshot->data[int(ci)];
            for (unsigned j = 0; j < numOfSamples; j++) {
                points.append(QPointF(j, buffer->sample(j)));
            }
        }
        return snapshot.release();
    } catch (const std::bad_alloc &) {
        reportNoMemory(numOfChannels, numOfSamples);
        return nullptr;
    }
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

void SnapshotManager::setLineLimits(const SnapshotLineLimits &limits)
{
    m_lineLimits = limits;
}

void SnapshotManager::takeSnapshot()
{
    if (Snapshot *snapshot = makeSnapshot()) {
        addSnapshot(snapshot, true);
    }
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
    if (!readSnapshotFile(fileName, m_lineLimits, names, data)) {
        return;
    }

    try {
        std::unique_ptr<Snapshot> snapshot(new Snapshot(
                m_mainWindow, QFileInfo(fileName).baseName(), ChannelInfoModel(names)));
        snapshot->data = std::move(data);
        addSnapshot(snapshot.release(), false);
    } catch (const std::bad_alloc &) {
        reportNoMemory(unsigned(names.size()), unsigned(data.value(0).size()), fileName);
    }
}
