/*
 * Holds the name, colour and visibility of each channel as a two-column table, with names in
 * column 0 and check boxes in column 1. The entry list can be longer than the row count: lowering
 * the channel count hides entries without deleting them, so their names and colours return when it
 * rises again. Table access is limited to the current rows, whereas resets, saving and loading
 * also reach the hidden entries. Changes to the row count or to all entries are bracketed by the
 * model's begin and end calls, which keep attached views in step.
 */
#include "channelinfomodel.h"

#include "settingnames.h"
#include "storedvalue.h"

#include <QSettings>

#include <cstring>

namespace {

const QColor colors[32] = {
    QColor("#ff0056"),
    QColor("#7e2dd2"),
    QColor("#00ae7e"),
    QColor("#fe8900"),
    QColor("#ff937e"),
    QColor("#6a826c"),
    QColor("#ff029d"),
    QColor("#00b917"),
    QColor("#7a4782"),
    QColor("#85a900"),
    QColor("#a42400"),
    QColor("#683d3b"),
    QColor("#bdc6ff"),
    QColor("#263400"),
    QColor("#bdd393"),
    QColor("#d5ff00"),
    QColor("#9e008e"),
    QColor("#001544"),
    QColor("#c28c9f"),
    QColor("#ff74a3"),
    QColor("#01d0ff"),
    QColor("#004754"),
    QColor("#e56ffe"),
    QColor("#788231"),
    QColor("#0e4ca1"),
    QColor("#91d0cb"),
    QColor("#be9970"),
    QColor("#968ae8"),
    QColor("#bb8800"),
    QColor("#43002c"),
    QColor("#deff74"),
    QColor("#00ffc6"),
};

// No reader delivers more channels: stored entries beyond them could never be shown.
const int maxStoredChannels = 32;

// Indexes count from 0 but names from 1: index 0 gives "Channel 1".
QString defaultName(unsigned index)
{
    return ChannelInfoModel::tr("Channel %1").arg(index + 1);
}

// The palette repeats after 32 channels, so index 33 gets colors[1].
QColor defaultColor(unsigned index)
{
    return colors[index % 32];
}

/// The colour stored under `key`, or `fallback` when there is none. A colour read back may
/// carry any spec the data names, and a spec outside the enumeration makes every use of the
/// colour undefined, its copy included: the spec is taken from the stored bytes (Qt 5 keeps it
/// first) before the colour leaves the variant.
QColor readColor(QSettings *settings, const char *key, const QColor &fallback)
{
    const QVariant stored = settings->value(key);
    // The raw bytes are examined just for a variant that really holds a QColor; other types, such
    // as a colour name in a string, go through the conversion below.
    if (stored.userType() == QMetaType::QColor) {
        int spec = 0;
        std::memcpy(&spec, stored.constData(), sizeof spec);
        if (spec < int(QColor::Rgb) || spec > int(QColor::ExtendedRgb))
            return fallback;
    }
    // A missing entry or an unconvertible value yields an invalid colour, which selects the
    // fallback.
    const QColor color = stored.value<QColor>();
    return color.isValid() ? color : fallback;
}

} // namespace

ChannelInfoModel::ChannelInfo::ChannelInfo(unsigned index)
    : name(defaultName(index)),
      visibility(true),
      color(defaultColor(index))
{ }

ChannelInfoModel::ChannelInfoModel(unsigned numOfChannels, QObject *parent)
    : QAbstractTableModel(parent)
{
    setNumOfChannels(numOfChannels);
}

// Delegates to build the default rows under the same parent, then copies the visible state row by
// row through the model roles. Hidden entries beyond the other model's row count are not carried
// over.
ChannelInfoModel::ChannelInfoModel(const ChannelInfoModel &other)
    : ChannelInfoModel(other.rowCount(), other.parent())
{
    for (int i = 0; i < other.rowCount(); i++) {
        setData(index(i, 0), other.data(other.index(i, 0), Qt::EditRole), Qt::EditRole);
        setData(index(i, 0), other.data(other.index(i, 0), Qt::ForegroundRole), Qt::ForegroundRole);
        setData(index(i, 1), other.data(other.index(i, 1), Qt::CheckStateRole), Qt::CheckStateRole);
    }
}

// The model has no parent, so its creator must manage its lifetime. Colours and visibility keep
// their defaults.
ChannelInfoModel::ChannelInfoModel(const QStringList &channelNames)
    : ChannelInfoModel(channelNames.length(), nullptr)
{
    for (int i = 0; i < channelNames.length(); i++)
        setData(index(i, 0), channelNames[i], Qt::EditRole);
}

int ChannelInfoModel::rowCount(const QModelIndex &) const
{
    return int(m_numOfChannels);
}

int ChannelInfoModel::columnCount(const QModelIndex &) const
{
    return 2;
}

QVariant ChannelInfoModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1 and is turned away here, as is a row whose entry exists but lies
    // beyond the current channel count.
    if (index.row() < 0 || index.row() >= rowCount())
        return QVariant();

    const ChannelInfo &info = m_infos[index.row()];
    // Tested before the column, so name and check box cells share the channel's colour.
    if (role == Qt::ForegroundRole)
        return info.color;
    if (index.column() == 0 && (role == Qt::DisplayRole || role == Qt::EditRole))
        return info.name;
    if (index.column() == 1 && role == Qt::CheckStateRole)
        return int(info.visibility ? Qt::Checked : Qt::Unchecked);
    return QVariant();
}

bool ChannelInfoModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (index.row() < 0 || index.row() >= rowCount())
        return false;

    ChannelInfo &info = m_infos[index.row()];
    if (role == Qt::ForegroundRole)
        info.color = value.value<QColor>();
    else if (index.column() == 0 && (role == Qt::DisplayRole || role == Qt::EditRole))
        info.name = value.toString();
    else if (index.column() == 1 && role == Qt::CheckStateRole)
        info.visibility = value.toInt() == Qt::Checked;
    else
        return false;

    // Reached after a successful assignment; the unsupported combinations of column and role have
    // already returned false.
    emit dataChanged(index, index, { role });
    return true;
}

QVariant ChannelInfoModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();

    if (orientation == Qt::Horizontal) {
        if (section == 0)
            return tr("Channel");
        if (section == 1)
            return tr("Visible");
    } else if (section >= 0 && section < rowCount()) {
        return QString::number(section + 1);
    }
    return QVariant();
}

Qt::ItemFlags ChannelInfoModel::flags(const QModelIndex &index) const
{
    if (index.column() == 0) {
        return Qt::ItemIsEditable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren
                | Qt::ItemIsSelectable;
    }
    if (index.column() == 1) {
        return Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren
                | Qt::ItemIsSelectable;
    }
    return Qt::NoItemFlags;
}

// Unlike data(), this and the two getters below do no range check: i must be the index of a stored
// entry.
QString ChannelInfoModel::name(unsigned i) const
{
    return m_infos[i].name;
}

QColor ChannelInfoModel::color(unsigned i) const
{
    return m_infos[i].color;
}

bool ChannelInfoModel::isVisible(unsigned i) const
{
    return m_infos[i].visibility;
}

QStringList ChannelInfoModel::channelNames() const
{
    QStringList names;
    for (unsigned i = 0; i < m_numOfChannels; i++)
        names << m_infos[i].name;
    return names;
}

void ChannelInfoModel::setNumOfChannels(unsigned number)
{
    // An equal count must stop here, because the removal branch would otherwise announce a range
    // whose last row precedes its first.
    if (number == m_numOfChannels)
        return;

    const bool growing = number > m_numOfChannels;
    // Row ranges are inclusive: growing from 3 to 5 inserts rows 3 and 4, and shrinking from 5 to
    // 3 removes the same two.
    if (growing)
        beginInsertRows(QModelIndex(), m_numOfChannels, number - 1);
    else
        beginRemoveRows(QModelIndex(), number, m_numOfChannels - 1);

    // Entry i always starts with the defaults of channel i.
    for (unsigned i = m_infos.length(); i < number; i++)
        m_infos.append(ChannelInfo(i));
    // Channels that come back keep their name and colour, but are shown again.
    for (unsigned i = m_numOfChannels; i < number; i++)
        m_infos[i].visibility = true;

    // The row count must change between the begin and end calls, since views expect the old count
    // before and the new one after.
    m_numOfChannels = number;
    if (growing)
        endInsertRows();
    else
        endRemoveRows();
}

// Hidden entries are reset too, so a channel that comes back later shows its defaults. The number
// of channels is unchanged.
void ChannelInfoModel::resetInfos()
{
    beginResetModel();
    for (int i = 0; i < m_infos.length(); i++)
        m_infos[i] = ChannelInfo(i);
    endResetModel();
}

void ChannelInfoModel::resetNames()
{
    beginResetModel();
    for (int i = 0; i < m_infos.length(); i++)
        m_infos[i].name = defaultName(i);
    endResetModel();
}

void ChannelInfoModel::resetColors()
{
    beginResetModel();
    for (int i = 0; i < m_infos.length(); i++)
        m_infos[i].color = defaultColor(i);
    endResetModel();
}

void ChannelInfoModel::resetVisibility()
{
    beginResetModel();
    for (ChannelInfo &info : m_infos)
        info.visibility = true;
    endResetModel();
}

void ChannelInfoModel::saveSettings(QSettings *settings) const
{
    settings->beginGroup(SettingGroup_Channels);
    // No size is given, so QSettings derives it from the indexes written. Hidden entries are
    // included, which preserves their names and colours across sessions.
    settings->beginWriteArray(SG_Channels_Channel);
    for (int i = 0; i < m_infos.length(); i++) {
        settings->setArrayIndex(i);
        settings->setValue(SG_Channels_Name, m_infos[i].name);
        settings->setValue(SG_Channels_Color, m_infos[i].color);
        settings->setValue(SG_Channels_Visible, m_infos[i].visibility);
    }
    settings->endArray();
    settings->endGroup();
}

void ChannelInfoModel::loadSettings(QSettings *settings)
{
    settings->beginGroup(SettingGroup_Channels);
    // A missing array gives size 0, and the loop leaves the existing entries alone.
    const int size = qMin(settings->beginReadArray(SG_Channels_Channel), maxStoredChannels);
    for (int i = 0; i < size; i++) {
        settings->setArrayIndex(i);
        // Starting from the defaults of channel i lets each missing value fall back separately.
        ChannelInfo info(i);
        info.name = settings->value(SG_Channels_Name, info.name).toString();
        info.color = readColor(settings, SG_Channels_Color, info.color);
        info.visibility = storedBool(settings, SG_Channels_Visible, true);

        // Loading never changes the channel count. With 2 channels, 2 entries and 5 stored ones,
        // entries 0 and 1 are replaced and announced, while 2 to 4 are appended silently for
        // setNumOfChannels() to reveal later.
        if (i < m_infos.length()) {
            m_infos[i] = info;
            // Hidden entries have no row in the views, so no change may be signalled for them.
            if (unsigned(i) < m_numOfChannels) {
                emit dataChanged(index(i, 0), index(i, 1),
                        { Qt::DisplayRole, Qt::EditRole, Qt::ForegroundRole, Qt::CheckStateRole });
            }
        } else {
            m_infos.append(info);
        }
    }
    settings->endArray();
    settings->endGroup();
}
