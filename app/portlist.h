#pragma once

#include <QStandardItem>
#include <QStandardItemModel>
#include <QStringList>

class QSerialPortInfo;

/// Item data role under which each row of the port list keeps the bare port name, the one the
/// port is opened by; the row's text adds the description and the USB identifiers.
enum { PortNameRole = Qt::UserRole + 1 };

/// One row of the port list: a readable text and an icon for the kind of port, with the port
/// name under PortNameRole.
class PortListItem : public QStandardItem
{
public:
    explicit PortListItem(const QString &name, const QString &description = QString(),
            quint16 vid = 0, quint16 pid = 0);
    explicit PortListItem(const QSerialPortInfo *portInfo);
    ~PortListItem() override;

    QString portName() const;

private:
    void construct(const QString &name, const QString &description, quint16 vid, quint16 pid);
};

/// The serial ports that the system reports, followed by every port name the user typed in
/// during this run; the model of the port panel's combo boxes.
class PortList : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit PortList(QObject *parent = nullptr);
    ~PortList() override;

    /// Rebuilds the list: the ports available now, then the user-entered names.
    void loadPortList();
    /// First row whose text is exactly `text`, or -1.
    int indexOf(const QString &text) const;
    /// First row whose port name is exactly `portName`, or -1.
    int indexOfName(const QString &portName) const;

private slots:
    void onRowsInserted(const QModelIndex &parent, int start, int end);

private:
    QStringList m_userEnteredPorts;
};
