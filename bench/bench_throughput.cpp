// Throughput of the whole program: the real main window, shown, reads a pseudo-terminal that a
// writer process fills as fast as the window drains it, for each input format, 8 channels,
// 1,000 to 1,000,000 samples shown, recording off and on. The same stream drained by a plain
// read loop just before each row is the reference. Per row: MB/s (10^6 bytes), the plain
// drain's MB/s and the ratio to it, painted frames per second, the program's own CPU seconds per
// MB (the writer runs in a process of its own) beside the drain's, the longest time between two
// reads of the port, and whether the record file holds every record sent, exactly and in order.
// Trickle rows (100 lines/s) give the CPU share of one core and the frame rate of a slow device.
// Bad-line rows send text lines with one field that does not convert, through the program's own
// message handler and log pane (standard error goes to /dev/null meanwhile).
//
// A plain program rather than Google Benchmark: the rows depend on the drain's figures and carry
// text. Options: --seconds=S per row (or DEVORUVUZ_BENCH_SECONDS, default 3), --rows=REGEX to
// pick rows by name (such as "binary 1000 smooth rec"), --verbose to pass on every log message.
// Without a display it runs on the offscreen platform; under xvfb-run it uses the X server.

#include "channelmanager.h"
#include "mainwindow.h"
#include "messagehandler.h"
#include "modalanswer.h"
#include "settingnames.h"

#include <qwt_plot.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSettings>
#include <QSize>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr unsigned Channels = 8;
constexpr size_t ChunkBytes = 64 * 1024;
constexpr unsigned ConfirmSamplesAbove = 10000;

// ---------------------------------------------------------------------------------------------
// The stream: record k holds one value per channel, regenerated at will for the record check.

enum class Format { Ascii, Binary, Custom };
// Alternating: the smooth signal, every other record with the first channel only, read with
// the channel count taken from the lines (see the changing-count rows).
enum class Wave { Smooth, Noisy, Alternating };

const char *formatName(Format format)
{
    switch (format) {
    case Format::Ascii:
        return "ascii";
    case Format::Binary:
        return "binary";
    case Format::Custom:
        return "custom";
    }
    return "";
}

const char *waveName(Wave wave)
{
    switch (wave) {
    case Wave::Smooth:
        return "smooth";
    case Wave::Noisy:
        return "noisy";
    case Wave::Alternating:
        return "alternating";
    }
    return "";
}

// Smooth: slow triangles (20000 records a period, a phase per channel), neighbours differ by 1,
// so most points of a long curve fall on the pixel of the one before. Noisy: a multiplicative
// hash of the value's index, so that nearly every point lands somewhere else.
unsigned sampleValue(Wave wave, quint64 record, unsigned channel)
{
    if (wave == Wave::Noisy)
        return (quint32(record * Channels + channel) * 2654435761u) % 1000;
    const quint64 x = (record + channel * 2500) % 20000;
    return unsigned(x <= 10000 ? x : 20000 - x);
}

void appendDecimal(std::string &out, unsigned value)
{
    char digits[12];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        out += digits[--n];
}

unsigned recordChannels(Wave wave, quint64 record)
{
    return wave == Wave::Alternating && record % 2 == 1 ? 1 : Channels;
}

// One record as sent: a text line, a package of little-endian uint16, or a frame with the start
// AA BB, a size byte and a checksum byte. The text line is also how the record file holds it.
// A bad line's first field does not convert, as from a device that prints "T23".
void appendRecord(std::string &out, Format format, Wave wave, quint64 record, bool bad = false)
{
    switch (format) {
    case Format::Ascii:
        if (bad)
            out += 'T';
        for (unsigned c = 0; c < recordChannels(wave, record); c++) {
            if (c != 0)
                out += ',';
            appendDecimal(out, sampleValue(wave, record, c));
        }
        out += '\n';
        break;
    case Format::Binary:
        for (unsigned c = 0; c < Channels; c++) {
            const unsigned value = sampleValue(wave, record, c);
            out += char(value & 0xFF);
            out += char(value >> 8);
        }
        break;
    case Format::Custom: {
        out += '\xAA';
        out += '\xBB';
        out += char(Channels * 2);
        unsigned sum = 0;
        for (unsigned c = 0; c < Channels; c++) {
            const unsigned value = sampleValue(wave, record, c);
            out += char(value & 0xFF);
            out += char(value >> 8);
            sum += (value & 0xFF) + (value >> 8);
        }
        out += char(sum & 0xFF);
        break;
    }
    }
}

struct Span
{
    quint64 records = 0;
    quint64 bytes = 0;
};

// The whole records among the first `total` bytes of a stream.
Span wholeRecords(Format format, Wave wave, quint64 total)
{
    if (format != Format::Ascii) {
        const quint64 size = format == Format::Binary ? Channels * 2 : Channels * 2 + 4;
        return { total / size, total / size * size };
    }
    Span span;
    std::string line;
    for (;;) {
        line.clear();
        appendRecord(line, format, wave, span.records);
        if (span.bytes + line.size() > total)
            return span;
        span.bytes += line.size();
        span.records++;
    }
}

// ---------------------------------------------------------------------------------------------
// The writer: a process of its own, so that its CPU time is not the program's.

volatile sig_atomic_t writerStopped = 0;

void stopWriter(int)
{
    writerStopped = 1;
}

// Writes the stream to standard output (the pty's device end) until SIGTERM, as fast as it is
// taken or `rate` records a second, then reports the bytes written on descriptor 3.
int runWriter(const char *formatArg, const char *waveArg, const char *rateArg, bool bad)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    struct sigaction action = {};
    action.sa_handler = stopWriter;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocked write returns when the bench asks the writer to stop.
    sigaction(SIGTERM, &action, nullptr);

    Format format = Format::Ascii;
    if (strcmp(formatArg, "binary") == 0)
        format = Format::Binary;
    else if (strcmp(formatArg, "custom") == 0)
        format = Format::Custom;
    Wave wave = Wave::Smooth;
    if (strcmp(waveArg, "noisy") == 0)
        wave = Wave::Noisy;
    else if (strcmp(waveArg, "alternating") == 0)
        wave = Wave::Alternating;
    const long rate = atol(rateArg);

    quint64 written = 0;
    quint64 record = 0;
    std::string chunk;
    chunk.reserve(ChunkBytes + 256);
    timespec due = {};
    clock_gettime(CLOCK_MONOTONIC, &due);
    while (!writerStopped) {
        chunk.clear();
        if (rate > 0) {
            due.tv_nsec += 1000000000L / rate;
            if (due.tv_nsec >= 1000000000L) {
                due.tv_sec++;
                due.tv_nsec -= 1000000000L;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
            appendRecord(chunk, format, wave, record++, bad);
        } else {
            while (chunk.size() < ChunkBytes)
                appendRecord(chunk, format, wave, record++, bad);
        }
        size_t done = 0;
        while (done < chunk.size() && !writerStopped) {
            const ssize_t n = ::write(STDOUT_FILENO, chunk.data() + done, chunk.size() - done);
            if (n > 0) {
                done += size_t(n);
                written += quint64(n);
            } else if (n < 0 && errno != EINTR) {
                writerStopped = 1;
            }
        }
    }
    dprintf(3, "%llu\n", static_cast<unsigned long long>(written));
    return 0;
}

/// A pseudo-terminal in raw mode; the port end stays open here too, so that the line outlives
/// the program closing it.
struct Pty
{
    Pty()
    {
        char name[256] = {};
        termios raw = {};
        cfmakeraw(&raw);
        if (openpty(&device, &port, name, &raw, nullptr) != 0) {
            device = port = -1;
            return;
        }
        fcntl(device, F_SETFD, FD_CLOEXEC);
        fcntl(port, F_SETFD, FD_CLOEXEC);
        path = QString::fromLocal8Bit(name);
    }
    ~Pty()
    {
        if (device >= 0)
            ::close(device);
        if (port >= 0)
            ::close(port);
    }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    int device = -1;
    int port = -1;
    QString path;
};

class Writer
{
public:
    Writer() = default;
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;
    ~Writer() { stop(); }

    bool start(const Pty &pty, Format format, Wave wave, int rate, bool bad = false)
    {
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pty.device, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, report[1], 3);
        std::string formatArg = formatName(format);
        std::string waveArg = waveName(wave);
        std::string rateArg = std::to_string(rate);
        char program[] = "bench_throughput";
        char mode[] = "--writer";
        char badArg[] = "bad";
        char *argv[] = { program, mode, &formatArg[0], &waveArg[0], &rateArg[0],
            bad ? badArg : nullptr, nullptr };
        const int result = posix_spawn(&m_pid, "/proc/self/exe", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(report[1]);
        m_report = report[0];
        if (result != 0) {
            m_pid = -1;
            return false;
        }
        return true;
    }

    /// Stops the writer; the number of bytes it wrote.
    quint64 stop()
    {
        if (m_pid < 0)
            return m_written;
        std::string text;
        kill(m_pid, SIGTERM);
        for (;;) {
            pollfd wait = { m_report, POLLIN, 0 };
            if (poll(&wait, 1, 20) == 0) {
                // The signal came just before a write blocked: ask again.
                kill(m_pid, SIGTERM);
                continue;
            }
            char buffer[64];
            const ssize_t n = ::read(m_report, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text.append(buffer, size_t(n));
        }
        waitpid(m_pid, nullptr, 0);
        ::close(m_report);
        m_pid = -1;
        m_written = strtoull(text.c_str(), nullptr, 10);
        return m_written;
    }

private:
    pid_t m_pid = -1;
    int m_report = -1;
    quint64 m_written = 0;
};

double cpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// ---------------------------------------------------------------------------------------------
// The reference: the same writer on the same kind of line, read into nothing.

struct DrainFigures
{
    double mbPerSecond = 0;
    double cpuPerMb = 0;
};

DrainFigures drain(Format format, Wave wave, bool bad, double seconds)
{
    DrainFigures figures;
    Pty pty;
    Writer writer;
    if (pty.port < 0 || !writer.start(pty, format, wave, 0, bad))
        return figures;
    std::vector<char> buffer(ChunkBytes);
    quint64 bytes = 0;
    const double cpuStart = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    while (clock.nsecsElapsed() < qint64(seconds * 1e9)) {
        pollfd wait = { pty.port, POLLIN, 0 };
        if (poll(&wait, 1, 1000) <= 0)
            break;
        const ssize_t n = ::read(pty.port, buffer.data(), buffer.size());
        if (n > 0)
            bytes += quint64(n);
        else if (n < 0 && errno != EINTR)
            break;
    }
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuStart;
    writer.stop();
    figures.mbPerSecond = double(bytes) / 1e6 / elapsed;
    figures.cpuPerMb = bytes > 0 ? cpu / (double(bytes) / 1e6) : 0;
    return figures;
}

// ---------------------------------------------------------------------------------------------
// The window.

struct Row
{
    Format format;
    unsigned samples;
    Wave wave;
    bool record;
    int rate; // records a second; 0: as fast as taken
    bool bad = false; // every line has a field that does not convert

    QString name() const
    {
        const QLatin1String suffix(bad ? " bad" : "");
        if (rate > 0) {
            return QStringLiteral("trickle %1 %2%3")
                    .arg(QLatin1String(waveName(wave)))
                    .arg(samples)
                    .arg(suffix);
        }
        return QStringLiteral("%1 %2 %3 %4%5")
                .arg(QLatin1String(formatName(format)))
                .arg(samples)
                .arg(QLatin1String(waveName(wave)))
                .arg(record ? QLatin1String("rec") : QLatin1String("norec"))
                .arg(suffix);
    }
};

struct WindowFigures
{
    QString error;
    double seconds = 0;
    double cpu = 0;
    quint64 consumed = 0;
    quint64 blocks = 0;
    int frames = 0;
    qint64 maxGapNs = 0;
    QString recordCheck = QStringLiteral("-");
};

int rowMessages = 0;
bool streaming = false; // errors while the stream runs are the row's
bool verbose = false;
bool programLog = false; // messages go through the program's handler too, as in the program

void benchMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (programLog)
        messageHandler(type, context, message);
    // Opening a pty logs that it has no DTR and RTS lines: only errors of the stream count.
    const bool serious = streaming && (type == QtCriticalMsg || type == QtFatalMsg);
    if (serious)
        rowMessages++;
    // A few errors say what went wrong; a flood of them would hide the table.
    if (verbose || (serious && rowMessages <= 3))
        fprintf(stderr, "  log: %s\n", qPrintable(message));
    if (type == QtFatalMsg)
        abort();
}

/// Notes the serial port as the first QSerialPort that receives an event: the window keeps it
/// as a member without a parent, so no search from the window finds it.
class PortCatcher : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *) override
    {
        if (port.isNull()) {
            if (auto *serialPort = qobject_cast<QSerialPort *>(watched))
                port = serialPort;
        }
        return false;
    }

    QPointer<QSerialPort> port;
};

class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            count++;
        return false;
    }

    int count = 0;
};

void writeSettings(const Row &row)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("devoruvuz"),
            QStringLiteral("devoruvuz"));
    settings.clear();
    settings.beginGroup(SettingGroup_MainWindow);
    settings.setValue(SG_MainWindow_Size, QSize(1024, 768));
    settings.endGroup();

    settings.beginGroup(SettingGroup_DataFormat);
    // The rows' format names are those of the settings.
    settings.setValue(SG_DataFormat_Format, formatName(row.format));
    settings.endGroup();
    settings.beginGroup(SettingGroup_Binary);
    settings.setValue(SG_Binary_NumOfChannels, Channels);
    settings.setValue(SG_Binary_NumberFormat, "uint16");
    settings.setValue(SG_Binary_Endianness, "little");
    settings.endGroup();
    settings.beginGroup(SettingGroup_ASCII);
    settings.setValue(SG_ASCII_NumOfChannels,
            row.wave == Wave::Alternating ? QVariant(QStringLiteral("auto")) : QVariant(Channels));
    settings.endGroup();
    settings.beginGroup(SettingGroup_CustomFrame);
    settings.setValue(SG_CustomFrame_NumOfChannels, Channels);
    settings.setValue(SG_CustomFrame_NumberFormat, "uint16");
    settings.setValue(SG_CustomFrame_Endianness, "little");
    settings.setValue(SG_CustomFrame_FrameStart, "AA BB");
    settings.setValue(SG_CustomFrame_FixedSize, false);
    settings.setValue(SG_CustomFrame_FrameSize, Channels * 2);
    settings.setValue(SG_CustomFrame_Checksum, true);
    settings.setValue(SG_CustomFrame_DebugMode, false);
    settings.endGroup();

    settings.beginGroup(SettingGroup_Plot);
    settings.setValue(SG_Plot_NumOfSamples, row.samples);
    settings.endGroup();

    settings.beginGroup(SettingGroup_Record);
    settings.setValue(SG_Record_AutoIncrement, false);
    settings.setValue(SG_Record_Header, true);
    settings.setValue(SG_Record_Separator, ",");
    settings.setValue(SG_Record_DisableBuffering, false);
    settings.setValue(SG_Record_StopOnClose, true);
    settings.endGroup();
    settings.sync();
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Compares the record file with the header and records first .. first + count - 1, a piece at a
// time (a fast row records hundreds of megabytes).
QString checkRecord(const QString &path, Wave wave, quint64 first, quint64 count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("no file");
    std::string expected;
    // With the count taken from the lines the recording starts with the one channel there is
    // before the first line.
    const unsigned headerChannels = wave == Wave::Alternating ? 1 : Channels;
    for (unsigned c = 0; c < headerChannels; c++) {
        if (c != 0)
            expected += ',';
        expected += "Channel " + std::to_string(c + 1);
    }
    expected += '\n';
    quint64 next = first;
    quint64 lines = 0; // whole lines that match, the header included
    for (;;) {
        while (expected.size() < ChunkBytes && next < first + count)
            appendRecord(expected, Format::Ascii, wave, next++);
        if (expected.empty())
            break;
        const QByteArray actual = file.read(qint64(expected.size()));
        const auto differ = std::mismatch(actual.begin(), actual.end(), expected.begin()).first;
        lines += quint64(std::count(actual.begin(), differ, '\n'));
        if (lines == 0 && (differ != actual.end() || actual.size() < int(expected.size())))
            return QStringLiteral("WRONG header");
        if (differ != actual.end())
            return QStringLiteral("WRONG from record %1").arg(first + lines - 1);
        if (actual.size() < int(expected.size()))
            return QStringLiteral("MISSING from record %1 of %2").arg(first + lines - 1).arg(count);
        expected.clear();
    }
    if (!file.atEnd())
        return QStringLiteral("EXTRA lines after %1 records").arg(count);
    return QStringLiteral("exact, %1 records").arg(count);
}

// ---------------------------------------------------------------------------------------------
// Bad lines: the warnings they raise take the program's own way, to its log pane, status bar
// and standard error, which is sent to /dev/null so that the table stays readable.

class BadLineLog
{
public:
    BadLineLog(const Row &row, MainWindow *window)
    {
        if (!row.bad)
            return;
        std::fflush(stderr);
        m_savedStderr = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
        standardErrorReplaced();
        setLogSink(window);
        programLog = true;
    }
    ~BadLineLog()
    {
        if (m_savedStderr < 0)
            return;
        programLog = false;
        setLogSink(nullptr);
        std::fflush(stderr);
        ::dup2(m_savedStderr, STDERR_FILENO);
        ::close(m_savedStderr);
        standardErrorReplaced();
    }
    BadLineLog(const BadLineLog &) = delete;
    BadLineLog &operator=(const BadLineLog &) = delete;

private:
    int m_savedStderr = -1;
};

// The rows of bad lines: as "ascii 1000 smooth norec" and "ascii 100000 smooth norec", and a
// trickle of 1,000 bad lines a second.
std::vector<Row> badLineRows()
{
    std::vector<Row> rows;
    for (unsigned samples : { 1000u, 100000u })
        rows.push_back({ Format::Ascii, samples, Wave::Smooth, false, 0, true });
    rows.push_back({ Format::Ascii, 100000, Wave::Smooth, false, 1000, true });
    return rows;
}

// The mean length of a text line: the smooth wave repeats every 20,000 records.
double meanLineBytes(const Row &row)
{
    constexpr quint64 Period = 20000;
    std::string lines;
    for (quint64 record = 0; record < Period; record++)
        appendRecord(lines, Format::Ascii, row.wave, record, row.bad);
    return double(lines.size()) / Period;
}

// Each bad row at full rate right after its good one, so that both see the machine alike.
void addBadLineRows(std::vector<Row> *rows)
{
    for (const Row &bad : badLineRows()) {
        Row good = bad;
        good.bad = false;
        auto at = std::find_if(rows->begin(), rows->end(),
                [&good](const Row &row) { return row.name() == good.name(); });
        if (bad.rate > 0 || at == rows->end())
            rows->push_back(bad);
        else
            rows->insert(at + 1, bad);
    }
}

// Lines a second of each text row run so far, for a bad row to be compared with its good one.
std::map<QString, double> linesPerSecond;

QString comparedWithGoodLines(const Row &row, double mbPerSecond)
{
    if (row.format != Format::Ascii)
        return QString();
    const double rate = mbPerSecond * 1e6 / meanLineBytes(row);
    linesPerSecond[row.name()] = rate;
    if (!row.bad)
        return QString();
    Row good = row;
    good.bad = false;
    const auto found = linesPerSecond.find(good.name());
    if (found == linesPerSecond.end() || found->second <= 0)
        return QString();
    return QStringLiteral(" (lines/s %1x the good lines')").arg(rate / found->second, 0, 'f', 4);
}

WindowFigures measureWindow(const Row &row, double seconds, const QString &recordDir)
{
    WindowFigures figures;
    writeSettings(row);

    // Answers the start-up question about a large number of samples.
    QTimer confirm;
    confirm.setInterval(10);
    QObject::connect(&confirm, &QTimer::timeout, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box != nullptr && box->button(QMessageBox::Apply) != nullptr)
            box->button(QMessageBox::Apply)->click();
    });
    if (row.samples > ConfirmSamplesAbove)
        confirm.start();

    PortCatcher catcher;
    qApp->installEventFilter(&catcher);
    PaintCounter painter;
    QObject probe; // context of the measuring connections
    auto window = std::make_unique<MainWindow>();
    confirm.stop();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        figures.error = QStringLiteral("window not exposed");
        return figures;
    }
    auto *samples = window->findChild<QSpinBox *>(QStringLiteral("spNumOfSamples"));
    if (samples == nullptr || samples->value() != int(row.samples)) {
        figures.error = QStringLiteral("number of samples not taken");
        return figures;
    }

    Pty pty;
    auto *combo = window->findChild<QComboBox *>(QStringLiteral("cbPortList"));
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), pty.path);
    window->findChild<QToolButton *>(QStringLiteral("pbOpenPort"))->click();
    qApp->removeEventFilter(&catcher);
    QSerialPort *port = window->findChild<QSerialPort *>();
    if (port == nullptr)
        port = catcher.port;
    if (port == nullptr || !port->isOpen()) {
        figures.error = QStringLiteral("port not open");
        return figures;
    }

    // What the reader takes from the port in one readyRead is what the port holds before it
    // minus what is left after it. The reader is selected again once the first of the two
    // connections stands, so that it runs between them.
    QElapsedTimer clock;
    clock.start();
    bool measuring = false;
    qint64 before = 0;
    qint64 lastRead = 0;
    quint64 consumed = 0;
    QObject::connect(port, &QIODevice::readyRead, &probe, [&] {
        before = port->bytesAvailable();
        if (measuring) {
            const qint64 now = clock.nsecsElapsed();
            figures.maxGapNs = std::max(figures.maxGapNs, now - lastRead);
            lastRead = now;
        }
    });
    const char *radios[] = { "rbAscii", "rbBinary", "rbFramed" };
    const int selected = int(row.format);
    window->findChild<QRadioButton *>(QLatin1String(radios[(selected + 1) % 3]))->click();
    window->findChild<QRadioButton *>(QLatin1String(radios[selected]))->click();
    QObject::connect(port, &QIODevice::readyRead, &probe,
            [&] { consumed += quint64(before - port->bytesAvailable()); });

    // The plot shows as many samples as asked from the start, as after a long run; the stream
    // alone would fill only a part of a large ring within a row.
    auto *channels = window->findChild<ChannelManager *>();
    {
        std::vector<double> history(size_t(row.samples) * Channels);
        for (unsigned c = 0; c < Channels; c++) {
            for (unsigned i = 0; i < row.samples; i++)
                history[size_t(c) * row.samples + i] = sampleValue(row.wave, i, c);
        }
        channels->addData(history.data(), unsigned(history.size()));
    }
    quint64 blocks = 0;
    QObject::connect(channels, &ChannelManager::dataAdded, &probe, [&] { blocks++; });
    for (QwtPlot *plot :
            window->findChild<QWidget *>(QStringLiteral("plotArea"))->findChildren<QwtPlot *>())
        plot->canvas()->installEventFilter(&painter);

    const QString recordPath = recordDir + QLatin1Char('/')
            + row.name().replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".csv");
    QAction *recordAction =
            window->findChild<QToolBar *>(QStringLiteral("tbRecord"))->actions().value(0);
    if (row.record) {
        QFile::remove(recordPath);
        answerFileDialog(recordPath);
        recordAction->trigger();
        if (!recordAction->isChecked()) {
            figures.error = QStringLiteral("recording did not start");
            return figures;
        }
    }
    QTest::qWait(300); // the first layouts and paints are not the stream's

    BadLineLog badLineLog(row, window.get());
    Writer writer;
    if (!writer.start(pty, row.format, row.wave, row.rate, row.bad)) {
        figures.error = QStringLiteral("writer did not start");
        return figures;
    }
    rowMessages = 0;
    streaming = true;
    painter.count = 0;
    const double cpuStart = cpuSeconds();
    const qint64 start = clock.nsecsElapsed();
    lastRead = start;
    measuring = true;
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    measuring = false;
    const qint64 end = clock.nsecsElapsed();
    figures.cpu = cpuSeconds() - cpuStart;
    figures.seconds = double(end - start) / 1e9;
    figures.maxGapNs = std::max(figures.maxGapNs, end - lastRead);
    figures.consumed = consumed;
    figures.frames = painter.count;
    figures.blocks = blocks;
    const quint64 written = writer.stop();

    if (row.record) {
        // Whatever was sent is still to be read and recorded before the file is closed.
        const Span sent = wholeRecords(row.format, row.wave, written);
        const bool drained = waitUntil([&] { return consumed >= sent.bytes; }, 120000);
        recordAction->trigger();
        // The text reader drops the first line after the port opens: it may be a partial one.
        const quint64 first = row.format == Format::Ascii ? 1 : 0;
        figures.recordCheck = drained
                ? checkRecord(recordPath, row.wave, first, sent.records - first)
                : QStringLiteral("not drained");
        QFile::remove(recordPath);
    }
    streaming = false;
    if (rowMessages > 0)
        figures.recordCheck += QStringLiteral(" (%1 error messages)").arg(rowMessages);
    window.reset();
    QTest::qWait(50);
    return figures;
}

std::vector<Row> allRows()
{
    struct Case
    {
        unsigned samples;
        Wave wave;
    };
    const Case cases[] = {
        { 1000, Wave::Smooth },
        { 100000, Wave::Smooth },
        { 100000, Wave::Noisy },
        { 1000000, Wave::Smooth },
        { 1000000, Wave::Noisy },
    };
    std::vector<Row> rows;
    for (Format format : { Format::Ascii, Format::Binary, Format::Custom }) {
        for (const Case &c : cases) {
            for (bool record : { false, true })
                rows.push_back({ format, c.samples, c.wave, record, 0 });
        }
    }
    for (Wave wave : { Wave::Smooth, Wave::Noisy })
        rows.push_back({ Format::Ascii, 100000, wave, false, 100 });
    addBadLineRows(&rows);
    return rows;
}

// ---------------------------------------------------------------------------------------------
// Changing channel count: text lines of 8 fields and of 1 field by turns, the channel count taken
// from the lines, so every line changes it; recording on. The steady stream of 8 fields a line,
// measured just before, is the reference: lines/s of both and their ratio, the changing stream's
// painted frames per second, longest time between two reads and record check.

QString changingRowName(unsigned samples)
{
    return QStringLiteral("changing %1").arg(samples);
}

void runChangingRows(const QRegularExpression &filter, double seconds, const QString &recordDir)
{
    std::vector<unsigned> sizes;
    for (unsigned samples : { 100000u, 1000000u }) {
        if (filter.match(changingRowName(samples)).hasMatch())
            sizes.push_back(samples);
    }
    if (sizes.empty())
        return;
    printf("\nChanging channel count: ascii, %u and 1 fields a line by turns, count taken from "
           "the lines, recording on;\n"
           "reference: the steady stream of %u fields a line (fixed "
           "count, recording on), measured just before:\n",
            Channels, Channels);
    printf("%8s %14s %9s %8s %9s %11s  %s\n", "samples", "steady lines/s", "lines/s", "ratio",
            "frames/s", "max gap ms", "record file");
    for (unsigned samples : sizes) {
        const WindowFigures steady = measureWindow(
                { Format::Ascii, samples, Wave::Smooth, true, 0 }, seconds, recordDir);
        const WindowFigures changing = measureWindow(
                { Format::Ascii, samples, Wave::Alternating, true, 0 }, seconds, recordDir);
        if (!steady.error.isEmpty() || !changing.error.isEmpty()) {
            printf("%s: %s\n", qPrintable(changingRowName(samples)),
                    qPrintable(steady.error.isEmpty() ? changing.error : steady.error));
            fflush(stdout);
            continue;
        }
        // The reader hands on many lines as one block: lines are counted from the bytes taken.
        const double steadyRate =
                wholeRecords(Format::Ascii, Wave::Smooth, steady.consumed).records / steady.seconds;
        const double rate =
                wholeRecords(Format::Ascii, Wave::Alternating, changing.consumed).records
                / changing.seconds;
        printf("%8u %14.0f %9.0f %8.4f %9.1f %11.1f  %s (steady: %s)\n", samples, steadyRate, rate,
                steadyRate > 0 ? rate / steadyRate : 0, changing.frames / changing.seconds,
                double(changing.maxGapNs) / 1e6, qPrintable(changing.recordCheck),
                qPrintable(steady.recordCheck));
        fflush(stdout);
    }
}

void printUsage()
{
    printf("usage: bench_throughput [--seconds=S] [--rows=REGEX] [--verbose]\n"
           "  --seconds=S   time per row (default: DEVORUVUZ_BENCH_SECONDS or 3)\n"
           "  --rows=REGEX  only the rows whose name matches, such as \"binary\", \"1000000\",\n"
           "                \"ascii 1000 smooth norec\", \"trickle\" or \"changing 100000\"\n"
           "  --verbose     pass on every log message of the program\n");
}

} // namespace

int main(int argc, char **argv)
{
    if ((argc == 5 || argc == 6) && strcmp(argv[1], "--writer") == 0)
        return runWriter(argv[2], argv[3], argv[4], argc == 6);

    // A settings store of its own: the window reads it when built and writes it when destroyed.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
            && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    double seconds = qEnvironmentVariableIsSet("DEVORUVUZ_BENCH_SECONDS")
            ? qgetenv("DEVORUVUZ_BENCH_SECONDS").toDouble()
            : 3;
    QRegularExpression filter;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1String("--seconds="))) {
            seconds = argument.mid(10).toDouble();
        } else if (argument.startsWith(QLatin1String("--rows="))) {
            filter.setPattern(argument.mid(7));
        } else if (argument == QLatin1String("--verbose")) {
            verbose = true;
        } else {
            printUsage();
            return argument == QLatin1String("--help") ? 0 : 2;
        }
    }
    if (!filter.isValid() || seconds <= 0) {
        printUsage();
        return 2;
    }
    qInstallMessageHandler(benchMessages);

    std::vector<Row> rows;
    for (const Row &row : allRows()) {
        if (filter.match(row.name()).hasMatch())
            rows.push_back(row);
    }
    // One table of throughput rows, then the trickles.
    std::stable_partition(rows.begin(), rows.end(), [](const Row &row) { return row.rate == 0; });
    QTemporaryDir records;

    printf("Throughput of the main window: %u channels, %.1f s a row, platform %s "
           "(MB = 10^6 bytes)\n\n",
            Channels, seconds, qPrintable(QGuiApplication::platformName()));

    // The machine's speed drifts over minutes (it is shared): each row is compared with a plain
    // drain of the same stream measured just before it.
    bool hasThroughputRows = false;
    for (const Row &row : rows)
        hasThroughputRows |= row.rate == 0;
    if (hasThroughputRows) {
        printf("%-7s %8s %-7s %-6s %9s %9s %7s %9s %9s %9s %11s  %s\n", "format", "samples",
                "signal", "record", "MB/s", "drain", "ratio", "frames/s", "CPU s/MB", "drain CPU",
                "max gap ms", "record file");
    }

    int trickleHeader = 0;
    for (const Row &row : rows) {
        if (row.rate > 0 && trickleHeader != row.rate) {
            printf("\nTrickle: ascii, %d lines/s, %u channels:\n", row.rate, Channels);
            printf("%-7s %8s %9s %10s %9s %11s\n", "signal", "samples", "lines/s", "CPU % core",
                    "frames/s", "max gap ms");
            trickleHeader = row.rate;
        }
        DrainFigures reference;
        if (row.rate == 0)
            reference = drain(row.format, row.wave, row.bad, seconds);
        const WindowFigures figures = measureWindow(row, seconds, records.path());
        if (!figures.error.isEmpty()) {
            printf("%s: %s\n", qPrintable(row.name()), qPrintable(figures.error));
            fflush(stdout);
            continue;
        }
        const double gapMs = double(figures.maxGapNs) / 1e6;
        const double frameRate = figures.frames / figures.seconds;
        if (row.rate > 0) {
            printf("%-7s %8u %9.1f %10.1f %9.1f %11.1f%s\n", waveName(row.wave), row.samples,
                    figures.blocks / figures.seconds, 100 * figures.cpu / figures.seconds,
                    frameRate, gapMs, row.bad ? "  bad lines" : "");
        } else {
            const double mb = double(figures.consumed) / 1e6;
            const double rate = mb / figures.seconds;
            const QString compared = comparedWithGoodLines(row, rate);
            printf("%-7s %8u %-7s %-6s %9.3f %9.3f %7.4f %9.1f %9.3f %9.4f %11.1f  %s%s%s\n",
                    formatName(row.format), row.samples, waveName(row.wave),
                    row.record ? "on" : "off", rate, reference.mbPerSecond,
                    reference.mbPerSecond > 0 ? rate / reference.mbPerSecond : 0, frameRate,
                    mb > 0 ? figures.cpu / mb : 0, reference.cpuPerMb, gapMs,
                    qPrintable(figures.recordCheck), row.bad ? " bad lines" : "",
                    qPrintable(compared));
        }
        fflush(stdout);
    }
    runChangingRows(filter, seconds, records.path());
    return 0;
}
