#include "asciireader.h"

#include <QDebug>
#include <QIODevice>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// The white space QByteArray::trimmed removes.
bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

const char *skipDigits(const char *p, const char *end)
{
    while (p < end && isDigit(*p))
        ++p;
    return p;
}

// A plain decimal number: optional minus, digits, optional fraction, optional exponent.
bool isPlainNumber(const char *p, const char *end)
{
    if (p < end && *p == '-')
        ++p;
    const char *digits = p;
    p = skipDigits(p, end);
    if (p == digits)
        return false;
    if (p < end && *p == '.') {
        const char *fraction = ++p;
        p = skipDigits(p, end);
        if (p == fraction)
            return false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        const char *exponent = p;
        p = skipDigits(p, end);
        if (p == exponent)
            return false;
    }
    return p == end;
}

// Most fields are short decimals such as "-12.5". With at most 15 digits, the digits make an
// exact integer, and one division by an exact power of ten rounds once: to the same double
// the full conversion gives, at a fraction of its cost.
bool toShortDecimal(const char *p, const char *end, double *value)
{
    static constexpr double powersOfTen[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
        1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
    constexpr int MaxDigits = 15;
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    quint64 mantissa = 0;
    const char *digits = p;
    for (; p < end && isDigit(*p); ++p)
        mantissa = mantissa * 10 + quint64(*p - '0');
    const int integerDigits = int(p - digits);
    if (integerDigits == 0)
        return false;
    int fractionDigits = 0;
    if (p < end && *p == '.') {
        const char *fraction = ++p;
        for (; p < end && isDigit(*p); ++p)
            mantissa = mantissa * 10 + quint64(*p - '0');
        fractionDigits = int(p - fraction);
        if (fractionDigits == 0)
            return false;
    }
    if (p != end || integerDigits + fractionDigits > MaxDigits)
        return false;
    const double magnitude = double(mantissa) / powersOfTen[fractionDigits];
    *value = negative ? -magnitude : magnitude;
    return true;
}

// Raises a warning as qWarning() does, with a text made by the caller: for a line of bad
// fields, the framework's debug stream or its printf-like formatting costs more than the rest.
void warn(const QString &text)
{
    static const QMessageLogContext context(
            QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, "default");
    qt_message_output(QtWarningMsg, context, text);
}

// "Read line: " and the line as the framework's debug stream prints them: the line in double
// quotes and with escapes. Plain printable text, the usual case, is only quoted; anything else is
// left to the stream itself.
QString readLineWarning(const char *begin, const char *end)
{
    const int size = int(end - begin);
    const bool plain = std::all_of(
            begin, end, [](char c) { return c >= ' ' && c < '\x7f' && c != '"' && c != '\\'; });
    QString text;
    if (plain) {
        const QLatin1String start("Read line:  \"");
        text.reserve(start.size() + size + 1);
        text += start;
        text += QLatin1String(begin, size);
        text += QLatin1Char('"');
    } else {
        QDebug(&text).nospace() << "Read line:  " << QByteArray::fromRawData(begin, size);
    }
    return text;
}

} // namespace

AsciiReader::AsciiReader(
        QIODevice *device, ChannelManager *channelMan, DataRecorder *recorder, QObject *parent)
    : AbstractReader(device, channelMan, recorder, parent)
{
    connect(&m_settingsWidget, &AsciiReaderSettings::numOfChannelsChanged, this,
            &AsciiReader::onNumOfChannelsChanged);
    // Made on the device itself, so that it outlives enable(false): the first line after
    // every reopening of the port may be a partial one. Removed in the destructor.
    m_aboutToCloseConnection = connect(m_device, &QIODevice::aboutToClose, [this]() {
        m_discardFirstLine = true;
        // The device drops its buffer on close; so does the reader.
        m_pending.clear();
        m_discardingLongLine = false;
    });
}

AsciiReader::~AsciiReader()
{
    disconnect(m_aboutToCloseConnection);
}

QWidget *AsciiReader::settingsWidget()
{
    return &m_settingsWidget;
}

unsigned AsciiReader::numOfChannels() const
{
    return m_numOfChannels == 0 ? 1 : m_numOfChannels;
}

void AsciiReader::enable(bool enabled)
{
    if (enabled) {
        m_discardFirstLine = true;
        connect(m_device, &QIODevice::readyRead, this, &AsciiReader::onDataReady);
    } else {
        disconnect(m_device, &QIODevice::readyRead, this, &AsciiReader::onDataReady);
    }
}

void AsciiReader::pause(bool enabled)
{
    m_paused = enabled;
}

void AsciiReader::saveSettings(QSettings *settings) const
{
    m_settingsWidget.saveSettings(settings);
}

void AsciiReader::loadSettings(QSettings *settings)
{
    m_settingsWidget.loadSettings(settings);
}

void AsciiReader::onNumOfChannelsChanged(unsigned value)
{
    m_numOfChannels = value;
    m_autoNumOfChannels = value == 0;
    if (!m_autoNumOfChannels)
        emit numOfChannelsChanged(value);
}

double AsciiReader::toDouble(const char *data, int size, bool *ok)
{
    const char *begin = data;
    const char *end = data + size;
    while (begin < end && isSpace(*begin))
        ++begin;
    while (end > begin && isSpace(end[-1]))
        --end;
    double shortDecimal = 0;
    if (toShortDecimal(begin, end, &shortDecimal)) {
        *ok = true;
        return shortDecimal;
    }
    if (isPlainNumber(begin, end)) {
        double value = 0;
        const auto result = std::from_chars(begin, end, value);
        // Out of range (overflow, underflow) is left to the framework's own rules.
        if (result.ec == std::errc() && result.ptr == end) {
            *ok = true;
            return value;
        }
    }
    return QByteArray(data, size).toDouble(ok);
}

void AsciiReader::onDataReady()
{
    // Arrivals are taken a chunk at a time and split into lines here; the bytes after the last
    // line end wait in `m_pending` for the rest of their line.
    constexpr qint64 chunkSize = 1024 * 1024;
    for (;;) {
        const qint64 available = std::min(m_device->bytesAvailable(), chunkSize);
        if (available <= 0)
            return;
        const int scanFrom = m_pending.size();
        m_pending.resize(scanFrom + int(available));
        const qint64 got = m_device->read(m_pending.data() + scanFrom, available);
        m_pending.resize(scanFrom + int(std::max<qint64>(got, 0)));
        if (got <= 0)
            return;
        processPending(scanFrom);
    }
}

void AsciiReader::processPending(int scanFrom)
{
    const char *const data = m_pending.constData();
    const char *const end = data + m_pending.size();
    const char *lineStart = data;
    const char *searchFrom = data + scanFrom;
    while (searchFrom < end) {
        auto *lineEnd =
                static_cast<const char *>(std::memchr(searchFrom, '\n', size_t(end - searchFrom)));
        if (!lineEnd)
            break;
        processLine(lineStart, lineEnd);
        lineStart = searchFrom = lineEnd + 1;
    }

    if (m_discardingLongLine) {
        m_pending.clear();
    } else if (end - lineStart > MaxLineLength) {
        warnLongLine();
        m_discardingLongLine = true;
        m_pending.clear();
    } else {
        m_pending.remove(0, int(lineStart - data));
    }
    flushData();
}

void AsciiReader::warnLongLine()
{
    qWarning() << "Dropping a line longer than" << MaxLineLength
               << "bytes (is the device sending line feeds?)";
}

void AsciiReader::processLine(const char *begin, const char *end)
{
    // Everything up to its line feed counts as one line, also a line dropped for its length.
    if (m_discardingLongLine) {
        m_discardingLongLine = false;
        m_discardFirstLine = false;
        return;
    }
    if (end - begin > MaxLineLength) {
        warnLongLine();
        m_discardFirstLine = false;
        return;
    }
    if (m_discardFirstLine) {
        m_discardFirstLine = false;
        return;
    }
    if (m_paused)
        return;

    while (begin < end && isSpace(*begin))
        ++begin;
    while (end > begin && isSpace(end[-1]))
        --end;
    if (begin == end)
        return;
    parseLine(begin, end);
}

bool AsciiReader::anyNumber(const char *field, const char *end)
{
    for (;;) {
        auto *fieldEnd = static_cast<const char *>(std::memchr(field, ',', size_t(end - field)));
        if (!fieldEnd)
            fieldEnd = end;
        bool ok = false;
        toDouble(field, int(fieldEnd - field), &ok);
        if (ok)
            return true;
        if (fieldEnd == end)
            return false;
        field = fieldEnd + 1;
    }
}

void AsciiReader::parseLine(const char *begin, const char *end)
{
    const auto numOfFields = unsigned(std::count(begin, end, ',')) + 1;
    // The line is quoted once for all the warnings it raises.
    QString readLine;
    const auto warnLine = [&readLine, begin, end]() {
        if (readLine.isNull())
            readLine = readLineWarning(begin, end);
        warn(readLine);
    };

    unsigned count = m_numOfChannels;
    unsigned numOfParsed;
    if (m_autoNumOfChannels) {
        count = numOfFields;
        if (numOfFields > MaxChannels) {
            if (!m_channelCapWarned)
                qWarning() << "Incoming line has" << numOfFields << "values; only the first"
                           << MaxChannels << "channels are read";
            count = MaxChannels;
        }
        m_channelCapWarned = numOfFields > MaxChannels;
        numOfParsed = count;
    } else if (numOfFields < m_numOfChannels) {
        numOfParsed = numOfFields;
        warn(QStringLiteral("Incoming data is missing data for some channels!"));
        warnLine();
    } else {
        numOfParsed = m_numOfChannels;
    }

    m_block.assign(count, 0.0);
    m_badFields.clear();
    const char *field = begin;
    for (unsigned i = 0; i < numOfParsed; ++i) {
        auto *fieldEnd = static_cast<const char *>(std::memchr(field, ',', size_t(end - field)));
        if (!fieldEnd)
            fieldEnd = end;
        bool ok = false;
        const double value = toDouble(field, int(fieldEnd - field), &ok);
        if (ok)
            m_block[i] = value;
        else
            m_badFields.push_back(i);
        field = fieldEnd + 1;
    }
    // A line without any number, such as a device's greeting or status line, is no sample
    // instant: taken as zeros it would draw a drop to 0, record values the device never sent
    // and, in automatic mode, cut the channels down to its field count.
    const bool isSample = m_badFields.size() < numOfParsed
            || (numOfParsed < numOfFields && anyNumber(field, end));

    if (isSample && count != m_numOfChannels) {
        // The lines before this one still have the old count.
        flushData();
        m_numOfChannels = count;
        emit numOfChannelsChanged(count);
    }
    for (const unsigned i : m_badFields) {
        warn(QStringLiteral("Data parsing error for channel:  ") + QString::number(i));
        warnLine();
    }
    if (isSample)
        queueData(m_block.data(), m_numOfChannels);
}
