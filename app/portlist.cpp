/*
 * Builds the rows of the port model, each with a display text, an icon and the bare name under its
 * own role. A rebuild discards all rows and creates them anew from the system's ports and the
 * remembered names, so item pointers and row numbers do not survive it. Rows inserted between
 * rebuilds pass through a slot that stores their name and remembers it for the next rebuild.
 */
#include "portlist.h"

#include <QIcon>
#include <QSerialPortInfo>

PortListItem::PortListItem(
        const QString &name, const QString &description, quint16 vid, quint16 pid)
{
    construct(name, description, vid, pid);
}

PortListItem::PortListItem(const QSerialPortInfo *portInfo)
{
    // The description is shown only for ports that report USB identifiers.
    if (portInfo->hasProductIdentifier()) {
        construct(portInfo->portName(), portInfo->description(), portInfo->vendorIdentifier(),
                portInfo->productIdentifier());
    } else {
        construct(portInfo->portName(), QString(), 0, 0);
    }
}

PortListItem::~PortListItem() = default;

void PortListItem::construct(
        const QString &name, const QString &description, quint16 vid, quint16 pid)
{
    QString text = name;
    if (!description.isEmpty())
        text += QLatin1Char(' ') + description;

    // Both identifiers must be non-zero to appear, each padded to four hex digits: 0x12 and 0xabc
    // give "[0012:0abc]". Only without them does the name decide the icon.
    if (vid && pid) {
        text += QStringLiteral("[%1:").arg(vid, 4, 16, QLatin1Char('0'));
        text += QStringLiteral("%1]").arg(pid, 4, 16, QLatin1Char('0'));
        setIcon(QIcon(QStringLiteral(":/usb_icon.png")));
    } else if (name.contains(QLatin1String("rfcomm"))) {
        setIcon(QIcon(QStringLiteral(":/bluetooth_icon.png")));
    } else {
        setIcon(QIcon(QStringLiteral(":/rs232_icon.png")));
    }

    setText(text);
    setData(name, PortNameRole);
}

QString PortListItem::portName() const
{
    return data(PortNameRole).toString();
}

PortList::PortList(QObject *parent) : QStandardItemModel(parent)
{
    loadPortList();
}

PortList::~PortList() = default;

void PortList::loadPortList()
{
    clear();

    // The rows added here are not the user's.
    disconnect(this, &QStandardItemModel::rowsInserted, this, &PortList::onRowsInserted);

    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    // The item copies what it needs from the loop variable, and the model takes ownership of the
    // item.
    for (const QSerialPortInfo &port : ports)
        appendRow(new PortListItem(&port));
    for (const QString &name : qAsConst(m_userEnteredPorts))
        appendRow(new PortListItem(name));

    // Paired with the disconnect above, this leaves exactly one connection, so repeated rebuilds
    // do not record a typed name twice.
    connect(this, &QStandardItemModel::rowsInserted, this, &PortList::onRowsInserted);
}

int PortList::indexOf(const QString &text) const
{
    for (int row = 0; row < rowCount(); row++) {
        if (item(row)->text() == text)
            return row;
    }
    return -1;
}

// After a rebuild, a typed name that the system also reports has two rows; the system's is found,
// as it comes first.
int PortList::indexOfName(const QString &portName) const
{
    for (int row = 0; row < rowCount(); row++) {
        if (item(row)->data(PortNameRole).toString() == portName)
            return row;
    }
    return -1;
}

void PortList::onRowsInserted(const QModelIndex &parent, int start, int)
{
    // Rows come from outside one at a time: an editable combo box's typed text, or the port
    // panel's item for it. Either way the whole text is the port name.
    QStandardItem *newItem = itemFromIndex(index(start, 0, parent));
    if (!newItem)
        return;
    const QString name = newItem->text();
    newItem->setData(name, PortNameRole);
    m_userEnteredPorts.append(name);
}
