/*
 * Checks that a set of exclusive buttons keeps exactly its chosen button checked when that button
 * is clicked again. Each data row names a panel, the clicks that lead to the state under test, the
 * button expected to be chosen and the whole set it belongs to. The test method replays those
 * clicks with mouse events, then clicks the chosen button twice more and collects the checked
 * members after each click. The panels are built anew for each row, so no row depends on the
 * choices made by the one before it.
 */
#include "channelmanager.h"
#include "commandwidget.h"
#include "dataformatpanel.h"
#include "datarecorder.h"
#include "portcontrol.h"

#include <QAbstractButton>
#include <QSerialPort>
#include <QtTest>

#include <memory>

namespace {

// The panels that hold sets of exclusive buttons, as the program builds them.
struct Panels
{
    // Members are constructed in the order of their declaration and destroyed in reverse. The
    // port, the channels and the recorder therefore exist before the panels that get their
    // addresses, and outlive them.
    QSerialPort port;
    ChannelManager channels{ 1, 8 };
    DataRecorder recorder;
    DataFormatPanel dataFormat{ &port, &channels, &recorder };
    PortControl portControl{ &port };
    CommandWidget command;
};

} // namespace

// Clicking the chosen button of a set again keeps it chosen: exactly one button of each set is
// checked at all times. The framework's own exclusivity of buttons without a group takes every
// auto-exclusive button under their parent as one set, nested ones too, and so can let the
// chosen one go.
class tst_ExclusiveButtons : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void chosenButtonClickedAgain_data();
    void chosenButtonClickedAgain();

private:
    QWidget *panel(const QString &name) const;
    // A button of a panel given as "name" or "holder/name": the holder is the object name of
    // a widget within the panel, for names that occur more than once.
    QAbstractButton *button(const QString &panel, const QString &path) const;
    // A radio button takes clicks on its indicator and text only, not on the rest of its width.
    static void clickOn(QAbstractButton *button)
    {
        // The click lands 6 pixels from the left edge at half height, on the indicator. Without a
        // position mouseClick() aims at the centre, which can lie beyond the text when a layout
        // has stretched the button.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    // Holds the panels between init() and cleanup() and is null outside of them.
    std::unique_ptr<Panels> m_panels;
};

void tst_ExclusiveButtons::init()
{
    m_panels = std::make_unique<Panels>();
    // The casts give the braced list one element type. The three pointers have different types,
    // from which the loop could not deduce one.
    for (QWidget *widget : { static_cast<QWidget *>(&m_panels->dataFormat),
                 static_cast<QWidget *>(&m_panels->portControl),
                 static_cast<QWidget *>(&m_panels->command) }) {
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget));
    }
}

void tst_ExclusiveButtons::cleanup()
{
    // The panels go before the wait, which then runs the event loop for what their destruction
    // left behind.
    m_panels.reset();
    // The command field's clear button fades with an animation that is freed on the
    // animation timer's next tick.
    QTest::qWait(50);
}

QWidget *tst_ExclusiveButtons::panel(const QString &name) const
{
    if (name == QLatin1String("data format"))
        return &m_panels->dataFormat;
    if (name == QLatin1String("port"))
        return &m_panels->portControl;
    // Any name other than the two above gives the command widget, so a mistyped panel name in a
    // data row is not reported as such.
    return &m_panels->command;
}

QAbstractButton *tst_ExclusiveButtons::button(const QString &panel, const QString &path) const
{
    // "rbAscii" gives one part and is searched for in the whole panel;
    // "FramedReaderSettings/rbUint8" gives two and is searched for below that holder.
    const QStringList parts = path.split(QLatin1Char('/'));
    QWidget *holder = this->panel(panel);
    if (parts.size() == 2)
        holder = holder->findChild<QWidget *>(parts.first());
    // A holder that was not found gives null. Falling back to the panel could return the button of
    // the same name from the other reader's settings.
    return holder ? holder->findChild<QAbstractButton *>(parts.last()) : nullptr;
}

void tst_ExclusiveButtons::chosenButtonClickedAgain_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QStringList>("chooseFirst"); // clicked in this order before the test
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("set");

    const QStringList formats{ "rbBinary", "rbAscii", "rbFramed" };
    QTest::newRow("format, Simple Binary at start")
            << "data format" << QStringList() << "rbBinary" << formats;
    QTest::newRow("format, ASCII")
            << "data format" << QStringList{ "rbAscii" } << "rbAscii" << formats;
    QTest::newRow("format, Custom Frame")
            << "data format" << QStringList{ "rbFramed" } << "rbFramed" << formats;
    // Goes to another format and back, so Simple Binary is chosen by a click here and not by the
    // panel's initial state.
    QTest::newRow("format, Simple Binary chosen again")
            << "data format" << QStringList{ "rbFramed", "rbBinary" } << "rbBinary" << formats;

    const QStringList numberFormats{ "rbUint8", "rbUint16", "rbUint32", "rbInt8", "rbInt16",
        "rbInt32", "rbFloat" };
    const QStringList byteOrders{ "rbLittleE", "rbBigE" };
    // Both settings widgets hold buttons of the same names, so the paths carry the holder. Each
    // pass adds four rows, eight in all.
    for (const QString &settings : { QStringLiteral("BinaryStreamReaderSettings"),
                 QStringLiteral("FramedReaderSettings") }) {
        // Simple Binary is the format at start and needs no click; the framed reader's rows choose
        // its format first.
        const QStringList select = settings == QLatin1String("FramedReaderSettings")
                ? QStringList{ "rbFramed" }
                : QStringList();
        // Puts the holder before each name: "rbFloat" becomes "FramedReaderSettings/rbFloat" in
        // the second pass.
        const auto within = [&settings](const QStringList &names) {
            QStringList paths;
            for (const QString &name : names)
                paths << settings + QLatin1Char('/') + name;
            return paths;
        };
        const QByteArray reader = settings.toLatin1();
        QTest::newRow(reader + ", number format at start")
                << "data format" << select << settings + "/rbUint8" << within(numberFormats);
        // The clicks keep this order: for the framed reader first "rbFramed", then
        // "FramedReaderSettings/rbFloat".
        QTest::newRow(reader + ", number format float")
                << "data format" << select + within({ "rbFloat" }) << settings + "/rbFloat"
                << within(numberFormats);
        QTest::newRow(reader + ", byte order at start")
                << "data format" << select << settings + "/rbLittleE" << within(byteOrders);
        QTest::newRow(reader + ", byte order big") << "data format" << select + within({ "rbBigE" })
                                                   << settings + "/rbBigE" << within(byteOrders);
    }
    const QStringList sizes{ "rbFixedSize", "rbSizeByte" };
    QTest::newRow("frame size byte at start")
            << "data format" << QStringList{ "rbFramed" } << "rbSizeByte" << sizes;
    QTest::newRow("frame fixed size")
            << "data format" << QStringList{ "rbFramed", "rbFixedSize" } << "rbFixedSize" << sizes;

    // Each set of the port panel gets two rows, one with its default and one with another member
    // clicked first.
    const QStringList parities{ "rbNoParity", "rbOddParity", "rbEvenParity" };
    const QStringList dataBits{ "rb8Bits", "rb7Bits", "rb6Bits", "rb5Bits" };
    const QStringList stopBits{ "rb1StopBit", "rb2StopBit" };
    const QStringList flowControls{ "rbNoFlowControl", "rbHardwareControl", "rbSoftwareControl" };
    QTest::newRow("parity at start") << "port" << QStringList() << "rbNoParity" << parities;
    QTest::newRow("parity odd") << "port" << QStringList{ "rbOddParity" } << "rbOddParity"
                                << parities;
    QTest::newRow("data bits at start") << "port" << QStringList() << "rb8Bits" << dataBits;
    QTest::newRow("data bits 7") << "port" << QStringList{ "rb7Bits" } << "rb7Bits" << dataBits;
    QTest::newRow("stop bits at start") << "port" << QStringList() << "rb1StopBit" << stopBits;
    QTest::newRow("stop bits 2") << "port" << QStringList{ "rb2StopBit" } << "rb2StopBit"
                                 << stopBits;
    QTest::newRow("flow control at start")
            << "port" << QStringList() << "rbNoFlowControl" << flowControls;
    QTest::newRow("flow control software")
            << "port" << QStringList{ "rbSoftwareControl" } << "rbSoftwareControl" << flowControls;

    const QStringList modes{ "pbASCII", "pbHEX" };
    QTest::newRow("command ASCII at start") << "command" << QStringList() << "pbASCII" << modes;
    QTest::newRow("command HEX") << "command" << QStringList{ "pbHEX" } << "pbHEX" << modes;
}

void tst_ExclusiveButtons::chosenButtonClickedAgain()
{
    QFETCH(QString, panel);
    QFETCH(QStringList, chooseFirst);
    QFETCH(QString, chosen);
    QFETCH(QStringList, set);

    for (const QString &path : qAsConst(chooseFirst)) {
        QAbstractButton *choice = button(panel, path);
        QVERIFY2(choice, qPrintable(path));
        clickOn(choice);
        // A click that did not choose its button ends the row here, so it cannot be mistaken for a
        // failure of the repeated click.
        QVERIFY2(choice->isChecked(), qPrintable(path));
    }

    QAbstractButton *target = button(panel, chosen);
    QVERIFY2(target, qPrintable(chosen));
    // In the rows "at start" nothing was clicked yet, so this checks the panel's default choice.
    QVERIFY(target->isChecked());
    // The set is looked at after each of two clicks: a button that toggles would be unchecked by
    // the first and checked again by the second.
    for (int click = 0; click < 2; ++click) {
        clickOn(target);
        QStringList checked;
        for (const QString &path : qAsConst(set)) {
            QAbstractButton *member = button(panel, path);
            QVERIFY2(member, qPrintable(path));
            if (member->isChecked())
                checked << path;
        }
        // Comparing the whole list catches both ways to fail: it is empty when the chosen button
        // was let go, and has two names when another one is checked as well.
        QCOMPARE(checked, QStringList{ chosen });
    }
}

QTEST_MAIN(tst_ExclusiveButtons)
#include "tst_exclusivebuttons.moc"
