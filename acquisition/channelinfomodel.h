#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QStringList>

class QSettings;

/// Names, colours and visibility of the channels as a two-column table: column 0 the name,
/// column 1 the visibility as a check state, the colour under the foreground role of any column.
/// It remembers the channels a smaller count removed and shows them again when the count grows.
class ChannelInfoModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    /// One channel's entry; built from a channel index it holds that channel's defaults.
    struct ChannelInfo
    {
        explicit ChannelInfo(unsigned index);

        QString name;
        bool visibility;
        QColor color;
    };

    explicit ChannelInfoModel(unsigned numOfChannels, QObject *parent = nullptr);
    /// A copy of the current channels only (not the remembered ones), with the source's parent.
    ChannelInfoModel(const ChannelInfoModel &other);
    /// One channel per name, with default colours, all visible.
    explicit ChannelInfoModel(const QStringList &channelNames);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(
            int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    /// Fields of entry `i`, current or remembered; `i` must be below the number of entries.
    QString name(unsigned i) const;
    QColor color(unsigned i) const;
    bool isVisible(unsigned i) const;
    QStringList channelNames() const;

    void setNumOfChannels(unsigned number);
    void saveSettings(QSettings *settings) const;
    void loadSettings(QSettings *settings);

public slots:
    void resetInfos();
    void resetNames();
    void resetColors();
    void resetVisibility();

private:
    unsigned m_numOfChannels = 0;
    QList<ChannelInfo> m_infos;
};
