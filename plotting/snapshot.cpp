#include "snapshot.h"

#include "snapshotview.h"

#include <QDebug>
#include <QMainWindow>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

/// Longest text formatNumber() writes, with room to spare: "-1.2345678901234567e-308".
const size_t maxNumberLength = 32;

/**
 * Writes the shortest text that reads back as the same double, in the form of
 * QString::number(value, 'g', QLocale::FloatingPointShortest) (so integers of any size stay
 * exact, where six significant digits would not), at a fraction of its cost. Returns the
 * number of characters written.
 */
size_t formatNumber(double value, char *out)
{
    if (std::isnan(value)) {
        std::memcpy(out, "nan", 3);
        return 3;
    }
    if (std::isinf(value)) {
        std::memcpy(out, value < 0 ? "-inf" : "inf", value < 0 ? 4 : 3);
        return value < 0 ? 4 : 3;
    }
    if (value == 0) { // -0 too
        out[0] = '0';
        return 1;
    }

    // The shortest digits, in the form [-]d[.ddd]e(+|-)xx.
    char sci[maxNumberLength];
    const char *sciEnd =
            std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
    const char *p = sci;
    char *o = out;
    if (*p == '-') {
        *o++ = *p++;
    }
    const char *e = static_cast<const char *>(std::memchr(p, 'e', size_t(sciEnd - p)));
    char digits[20];
    int numDigits = 0;
    for (; p < e; p++) {
        if (*p != '.') {
            digits[numDigits++] = *p;
        }
    }
    int exponent = 0;
    std::from_chars(e + 2, sciEnd, exponent);
    if (e[1] == '-') {
        exponent = -exponent;
    }

    if (exponent < -4 || exponent - numDigits + 1 >= 6) {
        // 1e+06, 1.5e-05: exponent form, at least two exponent digits
        *o++ = digits[0];
        if (numDigits > 1) {
            *o++ = '.';
            o = std::copy(digits + 1, digits + numDigits, o);
        }
        *o++ = 'e';
        *o++ = exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) {
            *o++ = '0';
        }
        o = std::to_chars(o, o + 4, magnitude).ptr;
    } else if (exponent < 0) {
        // 0.00015
        *o++ = '0';
        *o++ = '.';
        o = std::fill_n(o, -exponent - 1, '0');
        o = std::copy(digits, digits + numDigits, o);
    } else {
        // 16777215, 100000, 2.5
        for (int i = 0; i <= exponent; i++) {
            *o++ = i < numDigits ? digits[i] : '0';
        }
        if (numDigits > exponent + 1) {
            *o++ = '.';
            o = std::copy(digits + exponent + 1, digits + numDigits, o);
        }
    }
    return size_t(o - out);
}

} // namespace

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
    const QByteArray header = (names.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8();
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
