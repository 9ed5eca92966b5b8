#include "settingsstore.h"

#include <QDebug>
#include <QFile>
#include <QList>
#include <QSettings>
#include <QStringList>
#include <QTemporaryFile>

#include <exception>
#include <memory>

namespace {

// Where the native store is an INI file, it is checked like one.
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
const bool nativeStoreIsIni = true;
#else
const bool nativeStoreIsIni = false;
#endif

/// One block of an INI file as written: a "[group]" header and the lines up to the next one.
/// The lines before the first header belong to the general group.
struct IniBlock
{
    QString group;
    QByteArray text;
};

QList<IniBlock> splitIniBlocks(const QByteArray &content)
{
    QList<IniBlock> blocks{ { QStringLiteral("General"), QByteArray() } };
    int start = 0;
    while (start < content.size()) {
        const int lineFeed = content.indexOf('\n', start);
        const int end = lineFeed < 0 ? content.size() : lineFeed + 1;
        const QByteArray line = content.mid(start, end - start);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[')) {
            const int close = trimmed.indexOf(']');
            const QByteArray group = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
            blocks.append({ QString::fromUtf8(group), QByteArray() });
        }
        blocks.last().text += line;
        start = end;
    }
    return blocks;
}

/// Whether Qt can decode every value of an INI text. Decoding a damaged value (a list that
/// claims a huge length) throws, and Qt then fails again on every use of that group, writing
/// the file included; so the text is tried in a file of its own.
bool isReadableIni(const QByteArray &text)
{
    QTemporaryFile file;
    if (!file.open() || file.write(text) != text.size() || !file.flush())
        return true; // cannot tell; loading has its own guard
    QSettings probe(file.fileName(), QSettings::IniFormat);
    try {
        probe.allKeys();
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

/// The groups of the file under `settings` that cannot be read (none for a sound or missing
/// file), and in `readable` the file's text without them.
QStringList unreadableGroups(const QSettings &settings, QByteArray *readable)
{
    if (settings.format() != QSettings::IniFormat
            && !(settings.format() == QSettings::NativeFormat && nativeStoreIsIni))
        return {};
    QFile file(settings.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = file.readAll();
    if (isReadableIni(content))
        return {};

    QStringList damaged;
    QStringList all;
    readable->clear();
    for (const IniBlock &block : splitIniBlocks(content)) {
        if (!block.text.isEmpty() && !all.contains(block.group))
            all.append(block.group);
        if (isReadableIni(block.text))
            readable->append(block.text);
        else if (!damaged.contains(block.group))
            damaged.append(block.group);
    }
    // Lines that continue across a header can hide the damage from the blocks: then nothing of
    // the file is used.
    if (damaged.isEmpty() || !isReadableIni(*readable)) {
        readable->clear();
        damaged = all;
    }
    return damaged;
}

/// Moves a file to a free name beside it, so that writing the settings again loses nothing;
/// returns that name, or an empty one when the file stays where it is.
QString keepAside(const QString &fileName)
{
    QString aside = fileName + QStringLiteral(".damaged");
    for (int i = 2; QFile::exists(aside); i++)
        aside = fileName + QStringLiteral(".damaged.%1").arg(i);
    return QFile::rename(fileName, aside) ? aside : QString();
}

// The files are checked before; this is for damage elsewhere (a system-wide fallback file).
void loadGuarded(QSettings *settings, const std::function<void(QSettings *)> &load)
{
    try {
        load(settings);
    } catch (const std::exception &) {
        qCritical() << "Settings from" << settings->fileName() << "cannot be read from group"
                    << settings->group().section(QLatin1Char('/'), 0, 0) << "on";
    }
}

/// Moves a file with groups that cannot be read aside before it is written (Qt itself would
/// fail on them while writing); false when it has to stay and must not be written.
bool prepareForSaving(QSettings *settings)
{
    QByteArray readable;
    const QStringList damaged = unreadableGroups(*settings, &readable);
    if (damaged.isEmpty())
        return true;

    const QString fileName = settings->fileName();
    const QString aside = keepAside(fileName);
    for (const QString &group : damaged) {
        if (aside.isEmpty()) {
            qCritical() << "Settings group" << group << "in" << fileName
                        << "cannot be read, and the file could not be kept aside: the settings "
                           "are not saved";
        } else {
            qCritical() << "Settings group" << group << "in" << fileName
                        << "cannot be read; the file is kept as" << aside
                        << "and the settings are saved anew";
        }
    }
    return !aside.isEmpty();
}

} // namespace

void loadSettingsStore(
        QSettings *settings, bool keepDamagedFile, const std::function<void(QSettings *)> &load)
{
    QByteArray readable;
    const QStringList damaged = unreadableGroups(*settings, &readable);
    if (damaged.isEmpty()) {
        loadGuarded(settings, load);
        return;
    }

    const QString fileName = settings->fileName();
    const QString aside = keepDamagedFile ? keepAside(fileName) : QString();
    for (const QString &group : damaged) {
        if (!keepDamagedFile) {
            qCritical() << "Settings group" << group << "in" << fileName
                        << "cannot be read and is left out";
        } else if (!aside.isEmpty()) {
            qCritical() << "Settings group" << group << "in" << fileName
                        << "cannot be read and is left out; the file is kept as" << aside;
        } else {
            qCritical() << "Settings group" << group << "in" << fileName
                        << "cannot be read and is left out; the file could not be kept aside";
        }
    }

    QTemporaryFile copy;
    if (!copy.open() || copy.write(readable) != readable.size() || !copy.flush())
        return;
    QSettings readableSettings(copy.fileName(), QSettings::IniFormat);
    loadGuarded(&readableSettings, load);
}

void saveSettingsStore(QSettings *settings, const std::function<void(QSettings *)> &save)
{
    if (!prepareForSaving(settings))
        return;
    // The status keeps the first problem met, also a format error of reading the store, which
    // would then stand for a failed write. A second object on the store, made while the first
    // holds it, shares what was read and reads nothing itself: its status is the writing's.
    const std::unique_ptr<QSettings> writer(settings->organizationName().isEmpty()
                    ? new QSettings(settings->fileName(), settings->format())
                    : new QSettings(settings->format(), settings->scope(),
                            settings->organizationName(), settings->applicationName()));
    save(writer.get());
    writer->sync();
    if (writer->status() != QSettings::NoError)
        qCritical() << "Could not save the settings to" << writer->fileName();
}
