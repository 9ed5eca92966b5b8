#include "settingsstore.h"

#include <QDebug>
#include <QFile>
#include <QList>
#include <QSettings>
#include <QStandardPaths>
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

bool isIniStore(const QSettings &settings)
{
    return settings.format() == QSettings::IniFormat
            || (settings.format() == QSettings::NativeFormat && nativeStoreIsIni);
}

/// The groups of the INI file `fileName` that cannot be read (none for a sound or missing file),
/// and in `readable` the file's text without them.
QStringList unreadableGroups(const QString &fileName, QByteArray *readable)
{
    readable->clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = file.readAll();
    if (isReadableIni(content)) {
        *readable = content;
        return {};
    }

    QStringList damaged;
    QStringList all;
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

/// The files that a store with an organisation name reads below its own, in the order Qt
/// consults them: the organisation-wide file of the user, then the system-wide files of the
/// program and of the organisation, from every folder of XDG_CONFIG_DIRS unless a folder of
/// their own was set (QSettings::setPath).
QStringList fallbackFiles(const QSettings &settings)
{
    const QString organization = settings.organizationName();
    const QString application = settings.applicationName();
    if (organization.isEmpty() || !settings.fallbacksEnabled())
        return {};

    QStringList files;
    const auto add = [&](const QString &fileName) {
        if (fileName != settings.fileName() && !files.contains(fileName))
            files.append(fileName);
    };
    const QSettings::Format format = settings.format();
    if (settings.scope() == QSettings::UserScope && !application.isEmpty())
        add(QSettings(format, QSettings::UserScope, organization).fileName());

    const QString systemOrganization =
            QSettings(format, QSettings::SystemScope, organization).fileName();
    const QString systemApplication = application.isEmpty()
            ? QString()
            : QSettings(format, QSettings::SystemScope, organization, application).fileName();
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    if (!folders.isEmpty())
        folders.removeFirst(); // the user's own
    const QString firstFolder = folders.value(0) + QLatin1Char('/');
    if (folders.isEmpty() || !systemOrganization.startsWith(firstFolder)) {
        if (!systemApplication.isEmpty())
            add(systemApplication);
        add(systemOrganization);
        return files;
    }
    if (!systemApplication.isEmpty()) {
        const QString name = systemApplication.mid(firstFolder.size());
        for (const QString &folder : qAsConst(folders))
            add(folder + QLatin1Char('/') + name);
    }
    const QString name = systemOrganization.mid(firstFolder.size());
    for (const QString &folder : qAsConst(folders))
        add(folder + QLatin1Char('/') + name);
    return files;
}

/// Adds the values of an INI text to `store` where it has none, as a fallback file would
/// give them.
void addBelow(QSettings *store, const QByteArray &text)
{
    if (text.isEmpty())
        return;
    QTemporaryFile file;
    if (!file.open() || file.write(text) != text.size() || !file.flush())
        return;
    QSettings fallback(file.fileName(), QSettings::IniFormat);
    for (const QString &key : fallback.allKeys()) {
        if (!store->contains(key))
            store->setValue(key, fallback.value(key));
    }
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

// The files are checked before; this is for damage that the check cannot see.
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
    if (!isIniStore(*settings))
        return true;
    QByteArray readable;
    const QStringList damaged = unreadableGroups(settings->fileName(), &readable);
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
    if (!isIniStore(*settings)) {
        loadGuarded(settings, load);
        return;
    }

    const QString fileName = settings->fileName();
    QByteArray readable;
    const QStringList damaged = unreadableGroups(fileName, &readable);
    const QString aside = keepDamagedFile && !damaged.isEmpty() ? keepAside(fileName) : QString();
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

    // A fallback file is not the program's: its damage is left out of what is loaded, and the
    // file stays as it is.
    bool fallbackDamaged = false;
    QList<QByteArray> fallbacks;
    for (const QString &fallback : fallbackFiles(*settings)) {
        QByteArray text;
        for (const QString &group : unreadableGroups(fallback, &text)) {
            qCritical() << "Settings group" << group << "in" << fallback
                        << "cannot be read and is left out";
            fallbackDamaged = true;
        }
        fallbacks.append(text);
    }
    if (damaged.isEmpty() && !fallbackDamaged) {
        loadGuarded(settings, load);
        return;
    }

    // What can be read, in copies that Qt reads as one store.
    QTemporaryFile copy;
    if (!copy.open() || copy.write(readable) != readable.size() || !copy.flush())
        return;
    QSettings readableSettings(copy.fileName(), QSettings::IniFormat);
    for (const QByteArray &text : qAsConst(fallbacks))
        addBelow(&readableSettings, text);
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
    // What the fallback files hold is no part of what is written.
    writer->setFallbacksEnabled(false);
    save(writer.get());
    writer->sync();
    if (writer->status() != QSettings::NoError)
        qCritical() << "Could not save the settings to" << writer->fileName();
}
