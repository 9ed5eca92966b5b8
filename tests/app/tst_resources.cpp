/*
 * Checks that pictures can be loaded from resource paths and reach two buttons. The table gives a
 * path and side length for each picture, and the loaded image must have that size; the buttons are
 * looked up by object name inside freshly built widgets.
 */
#include "commandpanel.h"
#include "commandwidget.h"

#include <QImage>
#include <QPushButton>
#include <QSerialPort>
#include <QToolButton>
#include <QtTest>

class tst_Resources : public QObject
{
    Q_OBJECT

private slots:
    void compiledIn_data();
    void compiledIn();
    void commandButtonsShowIcons();
};

void tst_Resources::compiledIn_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("side");
    QTest::newRow("usb") << ":/usb_icon.png" << 64;
    QTest::newRow("rs232") << ":/rs232_icon.png" << 16;
    QTest::newRow("bluetooth") << ":/bluetooth_icon.png" << 256;
    QTest::newRow("list-add") << ":/icons/list-add" << 32;
    QTest::newRow("list-remove") << ":/icons/list-remove" << 32;
}

// A program linking the application library gets the pictures without registering them itself.
void tst_Resources::compiledIn()
{
    QFETCH(QString, path);
    QFETCH(int, side);
    const QImage image(path);
    // QImage reports a missing or undecodable file as a null image; the path is printed to tell
    // which one failed.
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), QSize(side, side));
}

void tst_Resources::commandButtonsShowIcons()
{
    QSerialPort port;
    CommandPanel panel(&port);
    auto *newButton = panel.findChild<QPushButton *>("pbNew");
    // findChild returns null when no child has this type and name, so the test must stop before
    // using the pointer.
    QVERIFY(newButton);
    QVERIFY(!newButton->icon().pixmap(16, 16).isNull());

    CommandWidget row;
    auto *deleteButton = row.findChild<QToolButton *>("pbDelete");
    QVERIFY(deleteButton);
    QVERIFY(!deleteButton->icon().pixmap(16, 16).isNull());
}

QTEST_MAIN(tst_Resources)
#include "tst_resources.moc"
