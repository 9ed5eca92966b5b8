/*
 * Tests a port model and its rows: the text, stored name and icon a row gets from its port data,
 * the place of system-listed and user-added rows, and the two searches. The system-listed rows are
 * whatever QSerialPortInfo reports on the running machine, so expected counts and names are taken
 * from it at run time, which relies on the ports not changing during a test. Names are added
 * directly or typed into an editable combo box, and loadPortList then rebuilds the list to show
 * that they stay behind the system's rows.
 */
#include "portlist.h"

#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QSerialPortInfo>
#include <QtTest>

class tst_PortList : public QObject
{
    Q_OBJECT

private slots:
    void itemText_data();
    void itemText();
    void itemFromPortInfo();
    void enumeratedRowsFirst();
    void userEnteredNamesSurviveReload();
    void typedIntoComboBox();
    void searches();
};

namespace {
// QIcon has no equality operator, so icons are compared as rendered pictures. Both sides must be
// drawn at one size for their pixels to match.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage();
}

// As the system's rows come first, this count is also the index of the first row the user added.
int enumeratedCount()
{
    return QSerialPortInfo::availablePorts().size();
}
} // namespace

void tst_PortList::itemText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");

    QTest::newRow("usb") << "COM3"
                         << "USB Serial Port" << 0x0403 << 0x6001
                         << "COM3 USB Serial Port[0403:6001]"
                         << ":/usb_icon.png";
    // The identifiers are printed with lower-case digits, so 0x1a86 gives 1a86. With an empty
    // description the bracket follows the name without a space.
    QTest::newRow("lower-case hex") << "ttyUSB0"
                                    << "" << 0x1a86 << 0x7523 << "ttyUSB0[1a86:7523]"
                                    << ":/usb_icon.png";
    QTest::newRow("plain") << "COM1"
                           << "" << 0 << 0 << "COM1"
                           << ":/rs232_icon.png";
    QTest::newRow("bluetooth") << "rfcomm0"
                               << "" << 0 << 0 << "rfcomm0"
                               << ":/bluetooth_icon.png";
    // The Bluetooth icon depends on a case-sensitive match: rfcomm0 gets it in the row before,
    // RFCOMM0 falls back to the serial icon.
    QTest::newRow("upper-case RFCOMM") << "RFCOMM0"
                                       << "" << 0 << 0 << "RFCOMM0"
                                       << ":/rs232_icon.png";
    // The bracket and the USB icon need both identifiers. Here the vendor is 0 and the product
    // 0x6001, so the text ends after the description.
    QTest::newRow("description, no vendor") << "ttyS0"
                                            << "Console" << 0 << 0x6001 << "ttyS0 Console"
                                            << ":/rs232_icon.png";
    // The mirrored case: a vendor without a product. The name still decides between the Bluetooth
    // and the serial icon.
    QTest::newRow("description, no product") << "rfcomm1"
                                             << "Link" << 0x0403 << 0 << "rfcomm1 Link"
                                             << ":/bluetooth_icon.png";
}

void tst_PortList::itemText()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(int, vid);
    QFETCH(int, pid);
    QFETCH(QString, text);
    QFETCH(QString, icon);

    const PortListItem item(name, description, quint16(vid), quint16(pid));
    QCOMPARE(item.text(), text);
    QCOMPARE(item.portName(), name);
    QCOMPARE(item.data(PortNameRole).toString(), name);
    QCOMPARE(PortNameRole, Qt::UserRole + 1);
    // This check has to come first, because two icons without a picture would both render as null
    // images and compare equal.
    QVERIFY(!item.icon().isNull());
    QCOMPARE(iconImage(item.icon()), iconImage(QIcon(icon)));
}

void tst_PortList::itemFromPortInfo()
{
    // The system's own ports: the description appears only with a product identifier.
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    // Without ports the loop below would check nothing and still pass, so the test reports itself
    // as skipped.
    if (ports.isEmpty())
        QSKIP("The system lists no serial port");
    for (const QSerialPortInfo &info : ports) {
        const PortListItem item(&info);
        QCOMPARE(item.portName(), info.portName());
        // The expected text comes from the constructor that takes separate values, so the two
        // constructors must agree. The text format itself is pinned by itemText.
        if (info.hasProductIdentifier())
            QCOMPARE(item.text(),
                    PortListItem(info.portName(), info.description(), info.vendorIdentifier(),
                            info.productIdentifier())
                            .text());
        else
            QCOMPARE(item.text(), info.portName());
    }
}

void tst_PortList::enumeratedRowsFirst()
{
    PortList list;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    QCOMPARE(list.rowCount(), ports.size());
    // An empty QStandardItemModel has no column; the first appended row creates it.
    QCOMPARE(list.columnCount(), ports.isEmpty() ? 0 : 1);
    for (int i = 0; i < ports.size(); i++)
        QCOMPARE(list.item(i)->data(PortNameRole).toString(), ports[i].portName());

    // Rebuilding adds nothing to the user's names.
    list.loadPortList();
    // The second rebuild starts from a list that was itself rebuilt. If system rows were mistaken
    // for typed names, the row count would grow beyond the number of ports.
    list.loadPortList();
    QCOMPARE(list.rowCount(), ports.size());
}

void tst_PortList::userEnteredNamesSurviveReload()
{
    PortList list;
    const int base = enumeratedCount();
    // The model takes ownership of appended items. The pointer to the plain item is therefore read
    // only before the first reload; afterwards rows are fetched from the model by index.
    list.appendRow(new PortListItem(QStringLiteral("/dev/pts/77")));
    auto *plain = new QStandardItem(QStringLiteral("rfcomm9"));
    list.appendRow(plain);
    // A plain row gets its whole text as port name.
    QCOMPARE(plain->data(PortNameRole).toString(), QStringLiteral("rfcomm9"));
    QCOMPARE(list.rowCount(), base + 2);

    // Two rounds show that a rebuilt user row is still recognised as one: a single round would
    // miss names that are lost or doubled the second time.
    for (int reload = 0; reload < 2; reload++) {
        list.loadPortList();
        QCOMPARE(list.rowCount(), base + 2);
        QCOMPARE(list.item(base)->text(), QStringLiteral("/dev/pts/77"));
        QCOMPARE(list.item(base + 1)->data(PortNameRole).toString(), QStringLiteral("rfcomm9"));
        QCOMPARE(iconImage(list.item(base)->icon()),
                iconImage(QIcon(QStringLiteral(":/rs232_icon.png"))));
        // This row was added without an icon, so the Bluetooth picture must have been chosen from
        // the name rfcomm9.
        QCOMPARE(iconImage(list.item(base + 1)->icon()),
                iconImage(QIcon(QStringLiteral(":/bluetooth_icon.png"))));
    }

    // A name the system also lists comes twice: once enumerated, once as typed.
    if (base > 0) {
        // With two system ports, the user rows before this step are 2 and 3. The repeated name
        // lands at row 4 and the list has five rows, so duplicates are not merged.
        const QString systemName = list.item(0)->data(PortNameRole).toString();
        list.appendRow(new PortListItem(systemName));
        list.loadPortList();
        QCOMPARE(list.rowCount(), base + 3);
        QCOMPARE(list.item(base + 2)->data(PortNameRole).toString(), systemName);
    }
}

void tst_PortList::typedIntoComboBox()
{
    // The list is declared before the box and so destroyed after it; setModel does not take
    // ownership.
    PortList list;
    QComboBox box;
    box.setEditable(true);
    box.setModel(&list);
    box.lineEdit()->setText(QStringLiteral("ttyACM5"));
    // Return makes an editable combo box insert the typed text into its model as a new row, which
    // is how a name arrives without any PortListItem being built here.
    QTest::keyClick(box.lineEdit(), Qt::Key_Return);

    const int row = list.indexOf(QStringLiteral("ttyACM5"));
    QVERIFY(row >= 0);
    QCOMPARE(list.item(row)->data(PortNameRole).toString(), QStringLiteral("ttyACM5"));
    list.loadPortList();
    // After the rebuild the typed name is the single user row, so it sits directly behind the
    // system's rows.
    QCOMPARE(list.indexOfName(QStringLiteral("ttyACM5")), enumeratedCount());
}

void tst_PortList::searches()
{
    PortList list;
    const int base = enumeratedCount();
    // Both searches answer -1 when nothing matches. This supposes that the machine lists no port
    // called COM3.
    QCOMPARE(list.indexOf(QStringLiteral("COM3")), -1);
    QCOMPARE(list.indexOfName(QStringLiteral("COM3")), -1);

    // Rows as the enumeration makes them: kept from the model's own handling of new rows,
    // which takes a row's whole text for its name.
    list.blockSignals(true);
    list.appendRow(new PortListItem(
            QStringLiteral("COM3"), QStringLiteral("USB Serial Port"), 0x0403, 0x6001));
    list.appendRow(new PortListItem(QStringLiteral("COM3")));
    list.blockSignals(false);
    // The text search wants the whole text, exactly; the name search the bare name.
    QCOMPARE(list.indexOf(QStringLiteral("COM3 USB Serial Port[0403:6001]")), base);
    // The text search passes over row base, whose text merely starts with COM3, and stops at the
    // next row, whose whole text it is.
    QCOMPARE(list.indexOf(QStringLiteral("COM3")), base + 1);
    QCOMPARE(list.indexOf(QStringLiteral("com3")), -1);
    // Both added rows carry this name, and the first one wins. A part of a name, such as COM
    // below, does not match.
    QCOMPARE(list.indexOfName(QStringLiteral("COM3")), base);
    QCOMPARE(list.indexOfName(QStringLiteral("COM")), -1);
}

QTEST_MAIN(tst_PortList)
#include "tst_portlist.moc"
