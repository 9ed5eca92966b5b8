/*
 * Drives a PortControl panel through its own widgets against a pseudo-terminal and checks the
 * effect on the port, the LEDs, the log and the stored settings. Before each test and data row,
 * init() makes a new PtyPair and a new panel, while the single QSerialPort lives on and is closed
 * by cleanup(). A typical test types the pty's path, clicks the open button and then looks at the
 * line from the pty side: termios flags, baud rate or passing bytes. Log text is collected in one
 * shared list, which tests clear just before the step they examine. An ioctl() defined here can
 * act as a port with modem lines, which a pty lacks, and cleanup() switches that off again.
 */
#include "ledwidget.h"
#include "portcontrol.h"
#include "portlist.h"
#include "ptypair.h"
#include "settingnames.h"
#include "storednumberrows.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <cstdarg>
#include <dlfcn.h>
#include <memory>
#include <sys/ioctl.h>

// Lets a QVariant hold the enum, so that the arguments recorded from errorOccurred can be read
// back with value<QSerialPort::SerialPortError>().
Q_DECLARE_METATYPE(QSerialPort::SerialPortError)

namespace {
// Every message logged while a test runs, as "debug: text" or "critical: text".
QStringList &messages()
{
    // Built at the first call and returned by reference, so the message handler and the tests work
    // on the same list.
    static QStringList list;
    return list;
}

// Installed by init() and removed by cleanup(). It does not pass the text on to the previous
// handler, so what the panel logs during a test is only visible through messages().
void collectMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Indexed by the numeric value of QtMsgType, in which info comes after fatal. QtCriticalMsg is
    // 2 and gives "critical", QtInfoMsg is 4 and gives "info"; sorting the names by severity would
    // label messages wrongly.
    static const char *const levels[] = { "debug", "warning", "critical", "fatal", "info" };
    messages() << QString::fromLatin1(levels[type]) + QStringLiteral(": ") + text;
}

// The result is a speed_t code to be compared with constants such as B9600, not with a plain
// number. Rates without such a constant are checked through PtyPair::portBaudRate() instead.
speed_t speedOf(const termios &attributes)
{
    return cfgetospeed(&attributes);
}

// A pty has no modem lines. While `enabled`, the ioctl below stands in for a port that has
// them: it accepts the DTR and RTS states set on any descriptor and keeps them in `state`.
struct ModemLines
{
    // While this is false, the ioctl below hands every request on unchanged.
    bool enabled = false;
    // A mask of TIOCM_ bits. It keeps its value when the port closes, so a test has to preset it
    // before it can tell a line driven by the new opening from one left by the last.
    int state = 0;
};

// One instance for the whole process, because the ioctl has no other way to reach a test's state.
// cleanup() assigns a default-constructed value to it, so the pretended lines do not carry over
// into the next test.
ModemLines &modemLines()
{
    static ModemLines lines;
    return lines;
}
} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) __THROW
{
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    ModemLines &lines = modemLines();
    // Just these three requests are answered here; others, such as those for terminal attributes,
    // still reach the pty. The descriptor is not looked at.
    if (lines.enabled && (request == TIOCMGET || request == TIOCMBIS || request == TIOCMBIC)) {
        int *bits = static_cast<int *>(argument);
        // TIOCMGET copies the whole mask out, TIOCMBIS adds bits and TIOCMBIC removes them. With
        // DTR and RTS both set, a TIOCMBIC carrying TIOCM_DTR leaves just TIOCM_RTS.
        if (request == TIOCMGET)
            *bits = lines.state;
        else if (request == TIOCMBIS)
            lines.state |= *bits;
        else
            lines.state &= ~*bits;
        // Zero means success, so the caller takes the line change as done although the kernel was
        // not asked.
        return 0;
    }
    using Ioctl = int (*)(int, unsigned long, ...);
    // RTLD_NEXT finds the definition that follows this one in the search order, the C library's.
    // Calling ioctl() by name would come back here without end. The static keeps the pointer after
    // the first lookup.
    static const auto next = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    return next(fd, request, argument);
}

// Qt Test runs the private slots as tests in the order of their declaration. A slot ending in
// _data fills the table for the test of the same name, which then runs once per row, with init()
// and cleanup() around each run.
class tst_PortControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void construction();
    void openTypedPty();
    void lineSettingsReachThePort_data();
    void lineSettingsReachThePort();
    void settingsChangedWhileOpen();
    void typedBaudRateIsApplied_data();
    void typedBaudRateIsApplied();
    void refusedSettings_data();
    void refusedSettings();
    void refusedLinesPutTheLedsOut();
    void linesFollowTheLedsWhileClosed();
    void everyOpeningAsksForTheChosenLines();
    void failedOpen_data();
    void failedOpen();
    void errorWhileOpeningClosesThePort();
    void activatingTheOpenPortKeepsItOpen();
    void describedRowsOpenTheirPort_data();
    void describedRowsOpenTheirPort();
    void choosingAnotherPortReopens();
    void reloadKeepsPortAndSelection();
    void settingsRoundTrip();
    void nonStandardBaudRateComesBack();
    void unknownSettingValues();
    void notNumbersAreKept_data();
    void notNumbersAreKept();
    void loadingSettingsClosesThePort();

private:
    // The widgets are looked up anew at each call because init() replaces the panel; a stored
    // pointer would dangle in the next test. The names must equal the object names that the panel
    // gives its widgets.
    QComboBox *cbPortList() const { return m_panel->findChild<QComboBox *>("cbPortList"); }
    QComboBox *cbBaudRate() const { return m_panel->findChild<QComboBox *>("cbBaudRate"); }
    // Found by type alone, so this relies on the port box being the combo box that the toolbar
    // yields first.
    QComboBox *toolBarCombo() const { return m_panel->toolBar()->findChild<QComboBox *>(); }
    QAction *openAction() const
    {
        // The button's default action is the same object as the last action of the toolbar, which
        // construction() checks, so its checked state stands for both.
        return m_panel->findChild<QToolButton *>("pbOpenPort")->defaultAction();
    }
    QRadioButton *radio(const char *name) const
    {
        return m_panel->findChild<QRadioButton *>(QLatin1String(name));
    }
    LedWidget *led(const char *name) const
    {
        return m_panel->findChild<LedWidget *>(QLatin1String(name));
    }
    void typePort(const QString &path);
    void clickOpen();
    void activateRow(QComboBox *box, int row);
    // The directory lasts for the whole run, so the file would pass from test to test if init()
    // did not remove it.
    QString iniPath() const { return m_dir.filePath(QStringLiteral("settings.ini")); }

    QTemporaryDir m_dir;
    // Declared before m_panel, which holds a pointer to it. Members are destroyed in reverse
    // order, so the port outlives the panel even without cleanup().
    QSerialPort m_port;
    std::unique_ptr<PortControl> m_panel;
    std::unique_ptr<PtyPair> m_pty;
    // The handler that was active before init(), put back by cleanup(). A null pointer makes
    // qInstallMessageHandler() return to Qt's default handler.
    QtMessageHandler m_previousHandler = nullptr;
};

void tst_PortControl::initTestCase()
{
    // Has to happen before the first QSignalSpy on errorOccurred, which needs a registered type to
    // record the argument.
    qRegisterMetaType<QSerialPort::SerialPortError>();
}

void tst_PortControl::init()
{
    // Tests that load settings without writing any depend on this file being absent.
    QFile::remove(iniPath());
    m_pty = std::make_unique<PtyPair>();
    // Checked before the panel is built, since nearly every test needs a port to open. QSKIP
    // returns from init() at this point.
    if (!m_pty->isOpen())
        QSKIP("No pseudo-terminal available");
    m_panel = std::make_unique<PortControl>(&m_port);
    // Popups, keyboard focus and window activation need a visible window.
    m_panel->show();
    // Drops what the previous test left. The handler is installed after the panel is built, so
    // messages from its construction are not recorded.
    messages().clear();
    m_previousHandler = qInstallMessageHandler(collectMessage);
}

void tst_PortControl::cleanup()
{
    // Done first, so that the closing of the port below goes to the real ioctl again.
    modemLines() = ModemLines();
    qInstallMessageHandler(m_previousHandler);
    // The order matters: the panel works on m_port and goes first, then the port is closed while
    // the pty still exists, and the pty goes last.
    m_panel.reset();
    m_port.close();
    m_pty.reset();
}

// Types a port name into the panel's port box, as a user types a port the system does not list.
void tst_PortControl::typePort(const QString &path)
{
    // Key events go to the line edit one character at a time, so the box reacts as it does to real
    // typing, which setting the text in one call would not show.
    QLineEdit *edit = cbPortList()->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, path);
    // A failure here marks the test as failed but returns from this helper only; the calling test
    // carries on.
    QCOMPARE(cbPortList()->currentText(), path);
}

// Each click switches the state. Tests therefore click twice in a row to open and close, which
// turns a typed name into a row, or to close and reopen.
void tst_PortControl::clickOpen()
{
    QTest::mouseClick(m_panel->findChild<QToolButton *>("pbOpenPort"), Qt::LeftButton);
}

// Picks a row from the combo box's popup list, as a user does, even the current one.
void tst_PortControl::activateRow(QComboBox *box, int row)
{
    // setCurrentIndex() on the box would not do: it sends no activated signal, and choosing the
    // row that is already current would have no effect at all.
    box->showPopup();
    QAbstractItemView *view = box->view();
    // The popup may take a few turns of the event loop to appear, and to vanish further down, so
    // both states are waited for.
    QTRY_VERIFY(view->isVisible());
    view->setCurrentIndex(box->model()->index(row, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY(!view->isVisible());
}

void tst_PortControl::construction()
{
    QCOMPARE(cbBaudRate()->currentText(), QStringLiteral("9600"));
    // Equal counts show that the preselected 9600 is one of the listed rates and not an extra row.
    QCOMPARE(cbBaudRate()->count(), QSerialPortInfo::standardBaudRates().size());
    QVERIFY(radio("rbNoParity")->isChecked());
    QVERIFY(radio("rb8Bits")->isChecked());
    QVERIFY(radio("rb1StopBit")->isChecked());
    QVERIFY(radio("rbNoFlowControl")->isChecked());
    for (const char *name : { "ledDTR", "ledRTS", "ledDCE", "ledDSR", "ledRI", "ledCTS" })
        QVERIFY2(led(name)->isOn(), name);

    QAction *open = openAction();
    QCOMPARE(open->text(), QStringLiteral("Open"));
    QCOMPARE(open->toolTip(), QStringLiteral("Open Port"));
    QCOMPARE(open->shortcut(), QKeySequence(Qt::Key_F12));
    QVERIFY(open->isCheckable());
    QVERIFY(!open->isChecked());

    QToolBar *bar = m_panel->toolBar();
    QCOMPARE(bar->windowTitle(), QStringLiteral("Port Toolbar"));
    // The order is part of what is checked, as reloadKeepsPortAndSelection() reaches the reload
    // action by its index 1.
    const QList<QAction *> actions = bar->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(bar->widgetForAction(actions[0]), toolBarCombo());
    QCOMPARE(actions[1]->text(), QString(QChar(0x21BA)));
    QCOMPARE(actions[1]->toolTip(), QStringLiteral("Reload port list"));
    QCOMPARE(actions[2], open);
    QCOMPARE(toolBarCombo()->minimumWidth(), 200);
    QVERIFY(!toolBarCombo()->isEditable());
    QVERIFY(cbPortList()->isEditable());
    // Both boxes show one model, so a row added through either appears in both under the same
    // number. Many tests below use a row index from one box in the other.
    QCOMPARE(toolBarCombo()->model(), cbPortList()->model());
    QCOMPARE(cbPortList()->count(), QSerialPortInfo::availablePorts().size());
}

void tst_PortControl::openTypedPty()
{
    QSignalSpy toggled(m_panel.get(), &PortControl::portToggled);
    // Taken before typing. The count depends on the serial ports of the machine, so later checks
    // are relative to it.
    const int rows = cbPortList()->count();
    typePort(m_pty->portPath());
    clickOpen();

    QVERIFY(m_port.isOpen());
    QVERIFY(openAction()->isChecked());
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.at(0).at(0).toBool(), true);
    // Cuts off the five characters of "/dev/": "/dev/pts/3" becomes "pts/3", the form in which the
    // port name appears in the log.
    const QString shortName = m_pty->portPath().mid(5);
    // contains() allows for further messages during the opening, whereas the closing below is
    // compared with the complete list.
    QVERIFY2(messages().contains(QStringLiteral("debug: Opened port: \"%1\"").arg(shortName)),
            qPrintable(messages().join('\n')));

    // The typed name became a row of its own, current in both boxes.
    QCOMPARE(cbPortList()->count(), rows + 1);
    // A new row goes to the end, so its index equals the old count: with 2 rows before, the typed
    // port is row 2 of 3.
    QCOMPARE(cbPortList()->currentIndex(), rows);
    QCOMPARE(toolBarCombo()->currentIndex(), rows);
    QCOMPARE(toolBarCombo()->currentText(), m_pty->portPath());
    QCOMPARE(cbPortList()->currentData(PortNameRole).toString(), m_pty->portPath());
    QCOMPARE(m_panel->selectedPortName(), m_pty->portPath());

    // The line really is open: bytes pass both ways.
    QVERIFY(m_pty->write("ping"));
    // Arriving bytes are picked up by the event loop, so the count has to be waited for.
    QTRY_COMPARE(m_port.bytesAvailable(), qint64(4));
    m_port.write("pong");
    QCOMPARE(m_pty->read(4), QByteArray("pong"));

    // Clears both records so that the checks below count the closing alone.
    toggled.clear();
    messages().clear();
    clickOpen();
    QVERIFY(!m_port.isOpen());
    QVERIFY(!openAction()->isChecked());
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.at(0).at(0).toBool(), false);
    QCOMPARE(messages(), QStringList(QStringLiteral("debug: Closed port: \"%1\"").arg(shortName)));

    // Still there after a reload, and opening it again adds no second row.
    m_panel->loadPortList();
    QCOMPARE(cbPortList()->count(), rows + 1);
    QCOMPARE(cbPortList()->currentText(), m_pty->portPath());
    // Triggers the action directly, the way the toolbar or the shortcut would, instead of clicking
    // the button.
    openAction()->trigger();
    QVERIFY(m_port.isOpen());
    QCOMPARE(cbPortList()->count(), rows + 1);
}

// Each row names the widgets to choose and the terminal state expected from them. The B constants
// are cast to int to fit the column type.
void tst_PortControl::lineSettingsReachThePort_data()
{
    QTest::addColumn<QString>("baudRate");
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<QString>("flowControl");
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("twoStopBits");
    QTest::addColumn<bool>("hardwareFlow");
    QTest::addColumn<bool>("softwareFlow");

    QTest::newRow("defaults") << "9600"
                              << "rb1StopBit"
                              << "rbNoFlowControl" << int(B9600) << false << false << false;
    QTest::newRow("115200, 2 stop bits, hardware flow")
            << "115200"
            << "rb2StopBit"
            << "rbHardwareControl" << int(B115200) << true << true << false;
    QTest::newRow("1200, software flow")
            << "1200"
            << "rb1StopBit"
            << "rbSoftwareControl" << int(B1200) << false << false << true;
}

void tst_PortControl::lineSettingsReachThePort()
{
    QFETCH(QString, baudRate);
    QFETCH(QString, stopBits);
    QFETCH(QString, flowControl);
    QFETCH(int, speed);
    QFETCH(bool, twoStopBits);
    QFETCH(bool, hardwareFlow);
    QFETCH(bool, softwareFlow);

    cbBaudRate()->setCurrentIndex(cbBaudRate()->findText(baudRate));
    // The buffer from qPrintable() lives until the end of the full expression, which is long
    // enough for the lookup by name.
    QTest::mouseClick(radio(qPrintable(stopBits)), Qt::LeftButton);
    QTest::mouseClick(radio(qPrintable(flowControl)), Qt::LeftButton);
    // Chosen while closed: nothing reaches the port yet.
    QVERIFY(!m_port.isOpen());

    typePort(m_pty->portPath());
    clickOpen();
    QVERIFY(m_port.isOpen());

    const termios attributes = m_pty->portAttributes();
    QCOMPARE(int(speedOf(attributes)), speed);
    // CSIZE covers several bits that together encode the character size, so the masked value is
    // compared as a whole instead of being tested for being non-zero.
    QCOMPARE(int(attributes.c_cflag & CSIZE), int(CS8));
    QVERIFY(!(attributes.c_cflag & PARENB));
    QCOMPARE(bool(attributes.c_cflag & CSTOPB), twoStopBits);
    QCOMPARE(bool(attributes.c_cflag & CRTSCTS), hardwareFlow);
    // IXON governs pausing the port's output and IXOFF pausing its input; software flow control
    // has to set both.
    QCOMPARE(bool(attributes.c_iflag & IXON), softwareFlow);
    QCOMPARE(bool(attributes.c_iflag & IXOFF), softwareFlow);
}

void tst_PortControl::settingsChangedWhileOpen()
{
    typePort(m_pty->portPath());
    clickOpen();
    QVERIFY(m_port.isOpen());

    // Applied at once, the port stays open.
    QTest::mouseClick(radio("rb2StopBit"), Qt::LeftButton);
    QVERIFY(m_pty->portAttributes().c_cflag & CSTOPB);
    QTest::mouseClick(radio("rbSoftwareControl"), Qt::LeftButton);
    QVERIFY(m_pty->portAttributes().c_iflag & IXON);

    // A rate picked from the list, and one typed and confirmed.
    activateRow(cbBaudRate(), cbBaudRate()->findText(QStringLiteral("19200")));
    QCOMPARE(int(speedOf(m_pty->portAttributes())), int(B19200));
    QLineEdit *edit = cbBaudRate()->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("57600"));
    // Return confirms the typed rate; the check that follows expects it on the open line without a
    // reopening.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(int(speedOf(m_pty->portAttributes())), int(B57600));
    QCOMPARE(m_port.baudRate(), 57600);

    QVERIFY(m_port.isOpen());
    QVERIFY(openAction()->isChecked());
    QCOMPARE(messages().filter(QStringLiteral("critical")), QStringList());
}

void tst_PortControl::typedBaudRateIsApplied_data()
{
    QTest::addColumn<QString>("typed");

    // Each is the start of a longer standard rate, which the box must not complete it to.
    QTest::newRow("250000 (2500000 listed)") << "250000";
    QTest::newRow("100000 (1000000 listed)") << "100000";
    QTest::newRow("500 (500000 listed)") << "500";
    QTest::newRow("a listed rate") << "57600";
}

void tst_PortControl::typedBaudRateIsApplied()
{
    QFETCH(QString, typed);

    typePort(m_pty->portPath());
    clickOpen();
    QVERIFY(m_port.isOpen());

    // Typed as a user does, into the focused box: the box completes only there.
    QLineEdit *edit = cbBaudRate()->lineEdit();
    m_panel->activateWindow();
    // A widget gets the keyboard focus only in an active window, and without the focus the
    // completion that this test is about would not take part.
    QVERIFY(QTest::qWaitForWindowActive(m_panel.get()));
    edit->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    // The first key then replaces the old text. Without the selection, typing 250000 after 9600
    // could give 9600250000.
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return);
    // Read as a number, since a rate such as 250000 has no B constant to compare with.
    QCOMPARE(m_pty->portBaudRate(), typed.toInt());
    QCOMPARE(cbBaudRate()->currentText(), typed);

    // The same rate again at the next opening.
    clickOpen();
    clickOpen();
    QVERIFY(m_port.isOpen());
    QCOMPARE(m_pty->portBaudRate(), typed.toInt());
    QCOMPARE(messages().filter(QStringLiteral("critical")), QStringList());
}

void tst_PortControl::refusedSettings_data()
{
    QTest::addColumn<QString>("button");
    // Compared with the logged text in full, so the wording here and in the panel has to change
    // together.
    QTest::addColumn<QString>("message");

    QTest::newRow("even parity") << "rbEvenParity"
                                 << "critical: Can't set parity option!";
    QTest::newRow("7 data bits") << "rb7Bits"
                                 << "critical: Can't set numer of data bits!";
    QTest::newRow("6 data bits") << "rb6Bits"
                                 << "critical: Can't set numer of data bits!";
}

void tst_PortControl::refusedSettings()
{
    QFETCH(QString, button);
    QFETCH(QString, message);

    // A pty refuses these: the panel says so and keeps the port open.
    typePort(m_pty->portPath());
    clickOpen();
    QVERIFY(m_port.isOpen());
    messages().clear();
    QTest::mouseClick(radio(qPrintable(button)), Qt::LeftButton);
    // Comparing with a list of one string also proves that the refusal is reported once and brings
    // no other critical message.
    QCOMPARE(messages().filter(QStringLiteral("critical")), QStringList(message));
    QVERIFY(m_port.isOpen());
    // The button shows the user's choice, not the state of the line, so a refusal does not move it
    // back.
    QVERIFY(radio(qPrintable(button))->isChecked());

    // Chosen before opening: the port still opens, with the same message.
    clickOpen();
    QVERIFY(!m_port.isOpen());
    // Created after the closing, so the one signal expected below belongs to the reopening.
    QSignalSpy toggled(m_panel.get(), &PortControl::portToggled);
    messages().clear();
    clickOpen();
    QVERIFY(m_port.isOpen());
    QVERIFY(openAction()->isChecked());
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(messages().filter(QStringLiteral("critical")), QStringList(message));
    QVERIFY(m_pty->write("x"));
    QTRY_COMPARE(m_port.bytesAvailable(), qint64(1));
}

void tst_PortControl::refusedLinesPutTheLedsOut()
{
    // A pty has no modem lines: the port refuses every line state, at the opening already,
    // and the LEDs show that the lines are not driven.
    QSignalSpy errors(&m_port, &QSerialPort::errorOccurred);
    typePort(m_pty->portPath());
    clickOpen();
    QVERIFY(m_port.isOpen());
    QVERIFY(!led("ledDTR")->isOn());
    QVERIFY(!led("ledRTS")->isOn());
    // One refusal for DTR and one for RTS are the minimum; the port may report more.
    QVERIFY(errors.count() >= 2);

    // A click is refused as well, so the LED stays as it was.
    errors.clear();
    QTest::mouseClick(m_panel->findChild<QPushButton *>("pbDTR"), Qt::LeftButton);
    QVERIFY(!led("ledDTR")->isOn());
    // The port reports the refusal itself (the main window logs it).
    QVERIFY(errors.count() >= 1);
    // Remembered instead of clearing the spy, so that the loop below still sees the errors of both
    // clicks.
    const int dtrErrors = errors.count();
    QTest::mouseClick(m_panel->findChild<QPushButton *>("pbRTS"), Qt::LeftButton);
    QVERIFY(!led("ledRTS")->isOn());
    QVERIFY(errors.count() > dtrErrors);
    // qAsConst() keeps the range-based loop from detaching the spy's list.
    for (const QList<QVariant> &error : qAsConst(errors))
        QCOMPARE(error.at(0).value<QSerialPort::SerialPortError>(),
                QSerialPort::UnsupportedOperationError);
    QVERIFY(m_port.isOpen());
    QVERIFY(openAction()->isChecked());
    for (const char *name : { "ledDCE", "ledDSR", "ledRI", "ledCTS" })
        QVERIFY2(led(name)->isOn(), name);
}

void tst_PortControl::linesFollowTheLedsWhileClosed()
{
    QSignalSpy errors(&m_port, &QSerialPort::errorOccurred);
    QTest::mouseClick(m_panel->findChild<QPushButton *>("pbDTR"), Qt::LeftButton);
    QVERIFY(!led("ledDTR")->isOn());
    // Two clicks take RTS from on to off and back to on, while the single click on DTR leaves it
    // off: the LEDs follow the buttons without an open port.
    QTest::mouseClick(m_panel->findChild<QPushButton *>("pbRTS"), Qt::LeftButton);
    QTest::mouseClick(m_panel->findChild<QPushButton *>("pbRTS"), Qt::LeftButton);
    QVERIFY(led("ledRTS")->isOn());
    // Nothing was asked of the closed port.
    QCOMPARE(errors.count(), 0);
    for (const char *name : { "ledDCE", "ledDSR", "ledRI", "ledCTS" })
        QVERIFY2(led(name)->isOn(), name);
}

void tst_PortControl::everyOpeningAsksForTheChosenLines()
{
    // Tells whether the pretended port currently holds the given line high, for instance
    // TIOCM_DTR.
    auto asked = [](int line) { return bool(modemLines().state & line); };
    typePort(m_pty->portPath());

    // A pty refuses both lines: the LEDs go out while it is open, and come back on closing,
    // since nobody chose to switch the lines off.
    clickOpen();
    QVERIFY(m_port.isOpen());
    QVERIFY(!led("ledDTR")->isOn());
    QVERIFY(!led("ledRTS")->isOn());
    clickOpen();
    QVERIFY(!m_port.isOpen());
    QVERIFY(led("ledDTR")->isOn());
    QVERIFY(led("ledRTS")->isOn());

    // The next port has the lines: both are driven high.
    modemLines().enabled = true;
    clickOpen();
    QVERIFY(m_port.isOpen());
    QVERIFY(asked(TIOCM_DTR));
    QVERIFY(asked(TIOCM_RTS));
    QVERIFY(led("ledDTR")->isOn());
    QVERIFY(led("ledRTS")->isOn());
    clickOpen();

    // Hardware flow control keeps RTS to itself; without it RTS is driven high again.
    QTest::mouseClick(radio("rbHardwareControl"), Qt::LeftButton);
    // The last opening left both bits set. Without clearing them, asked(TIOCM_DTR) would be true
    // even if this opening requested nothing.
    modemLines().state = 0;
    clickOpen();
    QVERIFY(m_port.isOpen());
    QVERIFY(asked(TIOCM_DTR));
    QVERIFY(led("ledDTR")->isOn());
    QVERIFY(!led("ledRTS")->isOn());
    clickOpen();
    QTest::mouseClick(radio("rbNoFlowControl"), Qt::LeftButton);
    // Cleared again for RTS: only a request made by the next opening can set the bit that is
    // checked below.
    modemLines().state = 0;
    clickOpen();
    QVERIFY(m_port.isOpen());
    QVERIFY(asked(TIOCM_RTS));
    QVERIFY(led("ledRTS")->isOn());

    // A click is the user's choice: the line goes low now and at the next opening.
    QTest::mouseClick(m_panel->findChild<QPushButton *>("pbDTR"), Qt::LeftButton);
    QVERIFY(!asked(TIOCM_DTR));
    QVERIFY(!led("ledDTR")->isOn());
    clickOpen();
    QVERIFY(!led("ledDTR")->isOn());
    // Here the bit starts high on purpose. An opening that merely left DTR alone would keep it
    // set, so finding it cleared proves that the low state was asked for. RTS starts low and has
    // to be raised.
    modemLines().state = TIOCM_DTR;
    clickOpen();
    QVERIFY(m_port.isOpen());
    QVERIFY(!asked(TIOCM_DTR));
    QVERIFY(asked(TIOCM_RTS));
    QVERIFY(!led("ledDTR")->isOn());
    QVERIFY(led("ledRTS")->isOn());
}

void tst_PortControl::failedOpen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");
    // How many rows the attempt adds: 1 for a typed name that fails to open, 0 for an empty one.
    QTest::addColumn<int>("newRows");

    QTest::newRow("missing path") << "/nonexistent/ttyNOTHERE"
                                  << int(QSerialPort::DeviceNotFoundError) << 1;
    QTest::newRow("empty name") << "" << int(QSerialPort::UnknownError) << 0;
}

void tst_PortControl::failedOpen()
{
    QFETCH(QString, name);
    QFETCH(int, error);
    QFETCH(int, newRows);

    QSignalSpy toggled(m_panel.get(), &PortControl::portToggled);
    QSignalSpy errors(&m_port, &QSerialPort::errorOccurred);
    const int rows = cbPortList()->count();
    if (name.isEmpty()) {
        // An index of -1 selects no row and empties the text of the editable box.
        cbPortList()->setCurrentIndex(-1);
        QCOMPARE(cbPortList()->currentText(), QString());
    } else {
        typePort(name);
    }
    clickOpen();

    QVERIFY(!m_port.isOpen());
    QVERIFY(!openAction()->isChecked());
    QVERIFY(!m_panel->findChild<QToolButton *>("pbOpenPort")->isChecked());
    // A failed attempt sends no signal at all, not even one with false, since the port was never
    // reported as open.
    QCOMPARE(toggled.count(), 0);
    // The port reports why; the main window turns that into the message.
    QVERIFY(errors.count() >= 1);
    // The last error is the one compared, as an attempt may raise more than one.
    QCOMPARE(int(errors.last().at(0).value<QSerialPort::SerialPortError>()), error);
    QCOMPARE(messages().filter(QStringLiteral("Opened port")), QStringList());

    // A typed name is kept for another try; an empty one leaves no empty row.
    QCOMPARE(cbPortList()->count(), rows + newRows);
    for (int row = 0; row < cbPortList()->count(); row++)
        QVERIFY(!cbPortList()->itemText(row).isEmpty());
    // The reload rebuilds the list, and neither losing the typed name nor gaining an empty row is
    // acceptable there.
    m_panel->loadPortList();
    QCOMPARE(cbPortList()->count(), rows + newRows);
    for (int row = 0; row < cbPortList()->count(); row++)
        QVERIFY(!cbPortList()->itemText(row).isEmpty());
}

// Closes the port from inside its own opening. The panel is the context object of the connection,
// so the lambda is disconnected when cleanup() deletes the panel; tied to the long-lived m_port
// alone, it would close ports in later tests too.
void tst_PortControl::errorWhileOpeningClosesThePort()
{
    // The main window closes the port through the panel on some errors; here any error
    // does, and the refused DTR line of a pty raises one during the opening.
    connect(&m_port, &QSerialPort::errorOccurred, m_panel.get(),
            [this](QSerialPort::SerialPortError error) {
                // togglePort() works in both directions, so without the isOpen() check an error on
                // a closed port would open it.
                if (error != QSerialPort::NoError && m_port.isOpen())
                    m_panel->togglePort();
            });
    QSignalSpy toggled(m_panel.get(), &PortControl::portToggled);
    typePort(m_pty->portPath());
    clickOpen();

    QVERIFY(!m_port.isOpen());
    QVERIFY(!openAction()->isChecked());
    // Accepts no signal or several, as long as none of them announces an open port.
    for (const QList<QVariant> &signal : qAsConst(toggled))
        QCOMPARE(signal.at(0).toBool(), false);
    QCOMPARE(messages().filter(QStringLiteral("Opened port")), QStringList());
}

void tst_PortControl::activatingTheOpenPortKeepsItOpen()
{
    typePort(m_pty->portPath());
    clickOpen();
    QVERIFY(m_port.isOpen());
    const int row = cbPortList()->currentIndex();
    QSignalSpy toggled(m_panel.get(), &PortControl::portToggled);
    messages().clear();

    // The row keeps "/dev/pts/N", the port calls itself "pts/N": still the same port.
    activateRow(toolBarCombo(), row);
    activateRow(cbPortList(), row);
    QCOMPARE(toggled.count(), 0);
    // The filter "port:" matches both "Opened port:" and "Closed port:", so an empty result rules
    // out a quick close and reopen.
    QCOMPARE(messages().filter(QStringLiteral("port:")), QStringList());
    QVERIFY(m_port.isOpen());

    // The line was never interrupted.
    QVERIFY(m_pty->write("still here"));
    QTRY_COMPARE(m_port.bytesAvailable(), qint64(10));
}

void tst_PortControl::describedRowsOpenTheirPort_data()
{
    // The rows differ in which parts of the item's text are filled in, since the port name must be
    // found whatever surrounds it.
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");

    QTest::newRow("description and identifiers") << "Test Adapter" << 0x0403 << 0x6001;
    QTest::newRow("identifiers only") << "" << 0x1a86 << 0x7523;
    QTest::newRow("description only") << "Console" << 0 << 0;
}

void tst_PortControl::describedRowsOpenTheirPort()
{
    QFETCH(QString, description);
    QFETCH(int, vid);
    QFETCH(int, pid);

    // A row as the enumeration makes it for a USB adapter: its text is more than the name.
    auto *list = qobject_cast<PortList *>(cbPortList()->model());
    QVERIFY(list);
    auto *item = new PortListItem(m_pty->portPath(), description, quint16(vid), quint16(pid));
    const QString text = item->text();
    list->appendRow(item);
    // Stores the bare path beside the text. selectedPortName() is expected to return this path
    // although the box shows the longer text.
    item->setData(m_pty->portPath(), PortNameRole);
    const int row = list->rowCount() - 1;

    activateRow(toolBarCombo(), row);
    QCOMPARE(cbPortList()->currentText(), text);
    QCOMPARE(m_panel->selectedPortName(), m_pty->portPath());
    QSignalSpy toggled(m_panel.get(), &PortControl::portToggled);
    clickOpen();
    QVERIFY(m_port.isOpen());
    QCOMPARE(toggled.count(), 1);
    // No row was added: the displayed text was recognised as an existing row and not taken for a
    // newly typed name.
    QCOMPARE(list->rowCount(), row + 1);

    // Choosing the row of the open port again leaves the line alone.
    messages().clear();
    activateRow(toolBarCombo(), row);
    activateRow(cbPortList(), row);
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(messages().filter(QStringLiteral("port:")), QStringList());
    QVERIFY(m_port.isOpen());
}

void tst_PortControl::choosingAnotherPortReopens()
{
    PtyPair other;
    QVERIFY(other.isOpen());
    typePort(other.portPath());
    // Opening and closing once turns the typed path into a row, whose index is kept to choose it
    // later.
    clickOpen();
    clickOpen();
    const int otherRow = cbPortList()->currentIndex();
    typePort(m_pty->portPath());
    clickOpen();
    QVERIFY(m_port.isOpen());

    QSignalSpy toggled(m_panel.get(), &PortControl::portToggled);
    messages().clear();
    activateRow(toolBarCombo(), otherRow);
    QCOMPARE(cbPortList()->currentIndex(), otherRow);
    // Two signals in a fixed order, first false and then true: the old port is closed before the
    // new one is opened.
    QCOMPARE(toggled.count(), 2);
    QCOMPARE(toggled.at(0).at(0).toBool(), false);
    QCOMPARE(toggled.at(1).at(0).toBool(), true);
    QCOMPARE(messages().filter(QStringLiteral("port:")),
            QStringList({ QStringLiteral("debug: Closed port: \"%1\"")
                                  .arg(m_pty->portPath().mid(5)),
                    QStringLiteral("debug: Opened port: \"%1\"").arg(other.portPath().mid(5)) }));
    QVERIFY(m_port.isOpen());
    // A byte written at the other pty arrives, so the switch concerns the line itself and not just
    // the selection.
    QVERIFY(other.write("B"));
    QTRY_COMPARE(m_port.bytesAvailable(), qint64(1));
    QCOMPARE(m_port.readAll(), QByteArray("B"));

    // While closed, choosing a row opens nothing.
    clickOpen();
    toggled.clear();
    activateRow(cbPortList(), cbPortList()->findText(m_pty->portPath()));
    QVERIFY(!m_port.isOpen());
    QCOMPARE(toggled.count(), 0);
    QCOMPARE(toolBarCombo()->currentText(), m_pty->portPath());
}

void tst_PortControl::reloadKeepsPortAndSelection()
{
    typePort(m_pty->portPath());
    clickOpen();
    QVERIFY(m_port.isOpen());
    QSignalSpy toggled(m_panel.get(), &PortControl::portToggled);

    // Index 1 is the reload action; the panel's own reload button is tried afterwards.
    m_panel->toolBar()->actions().at(1)->trigger();
    QVERIFY(m_port.isOpen());
    QCOMPARE(toggled.count(), 0);
    QCOMPARE(cbPortList()->currentText(), m_pty->portPath());
    QCOMPARE(toolBarCombo()->currentText(), m_pty->portPath());

    QTest::mouseClick(m_panel->findChild<QToolButton *>("pbReloadPorts"), Qt::LeftButton);
    QCOMPARE(cbPortList()->currentText(), m_pty->portPath());
    QVERIFY(m_port.isOpen());
}

void tst_PortControl::settingsRoundTrip()
{
    typePort(m_pty->portPath());
    // Opened and closed so that the path becomes a row, which the loading further down needs in
    // order to select it again.
    clickOpen();
    clickOpen();
    cbBaudRate()->setCurrentIndex(cbBaudRate()->findText(QStringLiteral("115200")));
    radio("rbOddParity")->setChecked(true);
    radio("rb6Bits")->setChecked(true);
    radio("rb2StopBit")->setChecked(true);
    radio("rbHardwareControl")->setChecked(true);
    QCOMPARE(m_panel->currentParityText(), QStringLiteral("odd"));
    QCOMPARE(m_panel->currentFlowControlText(), QStringLiteral("hardware"));
    {
        // The block ends the life of the QSettings object, which writes its changes to the file on
        // destruction. The next block then reads through an object of its own.
        QSettings settings(iniPath(), QSettings::IniFormat);
        m_panel->saveSettings(&settings);
    }
    {
        QSettings settings(iniPath(), QSettings::IniFormat);
        settings.beginGroup(SettingGroup_Port);
        QCOMPARE(settings.value(SG_Port_SelectedPort).toString(), m_pty->portPath());
        QCOMPARE(settings.value(SG_Port_BaudRate).toString(), QStringLiteral("115200"));
        QCOMPARE(settings.value(SG_Port_Parity).toString(), QStringLiteral("odd"));
        QCOMPARE(settings.value(SG_Port_DataBits).toInt(), 6);
        QCOMPARE(settings.value(SG_Port_StopBits).toInt(), 2);
        QCOMPARE(settings.value(SG_Port_FlowControl).toString(), QStringLiteral("hardware"));
    }

    // Back to the defaults, then load: the typed port is still a row of this run.
    cbPortList()->setCurrentIndex(0);
    cbBaudRate()->setCurrentIndex(cbBaudRate()->findText(QStringLiteral("9600")));
    radio("rbNoParity")->setChecked(true);
    radio("rb8Bits")->setChecked(true);
    radio("rb1StopBit")->setChecked(true);
    radio("rbNoFlowControl")->setChecked(true);
    QSettings settings(iniPath(), QSettings::IniFormat);
    m_panel->loadSettings(&settings);
    QCOMPARE(cbPortList()->currentText(), m_pty->portPath());
    QCOMPARE(toolBarCombo()->currentText(), m_pty->portPath());
    QCOMPARE(cbBaudRate()->currentText(), QStringLiteral("115200"));
    QVERIFY(radio("rbOddParity")->isChecked());
    QVERIFY(radio("rb6Bits")->isChecked());
    QVERIFY(radio("rb2StopBit")->isChecked());
    QVERIFY(radio("rbHardwareControl")->isChecked());
    QVERIFY(!m_port.isOpen());

    // A fresh panel does not know the typed port: its selection stays.
    PortControl fresh(&m_port);
    auto *freshPorts = fresh.findChild<QComboBox *>("cbPortList");
    const QString before = freshPorts->currentText();
    fresh.loadSettings(&settings);
    QCOMPARE(freshPorts->currentText(), before);
    QCOMPARE(fresh.findChild<QComboBox *>("cbBaudRate")->currentText(), QStringLiteral("115200"));
}

void tst_PortControl::nonStandardBaudRateComesBack()
{
    {
        QSettings settings(iniPath(), QSettings::IniFormat);
        settings.beginGroup(SettingGroup_Port);
        settings.setValue(SG_Port_BaudRate, QStringLiteral("250000"));
        settings.endGroup();
    }
    // Guards the premise: if the platform listed 250000, the test would no longer show that an
    // unlisted rate is restored.
    QVERIFY(!QSerialPortInfo::standardBaudRates().contains(250000));
    QSettings settings(iniPath(), QSettings::IniFormat);
    m_panel->loadSettings(&settings);
    QCOMPARE(cbBaudRate()->currentText(), QStringLiteral("250000"));

    typePort(m_pty->portPath());
    clickOpen();
    QVERIFY(m_port.isOpen());
    QCOMPARE(m_port.baudRate(), 250000);
    QCOMPARE(messages().filter(QStringLiteral("critical")), QStringList());

    // Saved again as it came.
    QSettings saved(m_dir.filePath(QStringLiteral("again.ini")), QSettings::IniFormat);
    m_panel->saveSettings(&saved);
    // The group and key are spelled out instead of taken from the constants, which pins the names
    // under which the value is stored.
    QCOMPARE(saved.value(QStringLiteral("Port/baudRate")).toString(), QStringLiteral("250000"));
}

void tst_PortControl::unknownSettingValues()
{
    // Choices other than the defaults, so that a value left alone can be told from one reset to
    // its default.
    radio("rbEvenParity")->setChecked(true);
    radio("rb7Bits")->setChecked(true);
    radio("rb2StopBit")->setChecked(true);
    radio("rbSoftwareControl")->setChecked(true);
    {
        QSettings settings(iniPath(), QSettings::IniFormat);
        settings.beginGroup(SettingGroup_Port);
        settings.setValue(SG_Port_SelectedPort, QStringLiteral("ttyNOSUCHPORT"));
        settings.setValue(SG_Port_BaudRate, QStringLiteral("fast"));
        settings.setValue(SG_Port_Parity, QStringLiteral("mark"));
        settings.setValue(SG_Port_DataBits, 9);
        settings.setValue(SG_Port_StopBits, 3);
        settings.setValue(SG_Port_FlowControl, QStringLiteral("xon"));
        settings.endGroup();
    }
    const int portRow = cbPortList()->currentIndex();
    const int baudRows = cbBaudRate()->count();
    QSettings settings(iniPath(), QSettings::IniFormat);
    m_panel->loadSettings(&settings);
    QCOMPARE(cbPortList()->currentIndex(), portRow);
    QCOMPARE(cbBaudRate()->currentText(), QStringLiteral("9600"));
    // The word "fast" must not become a row of the editable rate box.
    QCOMPARE(cbBaudRate()->count(), baudRows);
    QVERIFY(radio("rbEvenParity")->isChecked());
    QVERIFY(radio("rb7Bits")->isChecked());
    QVERIFY(radio("rb2StopBit")->isChecked());
    // Flow control differs from the other buttons: an unknown text selects no flow control, while
    // unknown parity, data bits and stop bits leave the choice as it was.
    QVERIFY(radio("rbNoFlowControl")->isChecked());

    // Missing keys leave everything as it is.
    QSettings empty(m_dir.filePath(QStringLiteral("empty.ini")), QSettings::IniFormat);
    m_panel->loadSettings(&empty);
    QCOMPARE(cbBaudRate()->currentText(), QStringLiteral("9600"));
    QVERIFY(radio("rbEvenParity")->isChecked());
    QVERIFY(radio("rb7Bits")->isChecked());
    QVERIFY(radio("rb2StopBit")->isChecked());
    QVERIFY(radio("rbNoFlowControl")->isChecked());
}

void tst_PortControl::notNumbersAreKept_data()
{
    // Supplies the "stored" column, a QVariant per row, from storednumberrows.h.
    addNotNumberRows();
}

// The baud rate, data bits and stop bits keep their choice when the stored ones are no numbers.
void tst_PortControl::notNumbersAreKept()
{
    QFETCH(QVariant, stored);

    // None of these three is the default, so falling back to 9600, 8 data bits or 1 stop bit would
    // be noticed.
    cbBaudRate()->setCurrentIndex(cbBaudRate()->findText(QStringLiteral("115200")));
    radio("rb7Bits")->setChecked(true);
    radio("rb2StopBit")->setChecked(true);
    {
        QSettings settings(iniPath(), QSettings::IniFormat);
        settings.beginGroup(SettingGroup_Port);
        // The same unusable value goes under all three keys, so one load covers the three
        // settings.
        for (const char *key : { SG_Port_BaudRate, SG_Port_DataBits, SG_Port_StopBits })
            settings.setValue(key, stored);
        settings.endGroup();
    }
    const int baudRows = cbBaudRate()->count();
    QSettings settings(iniPath(), QSettings::IniFormat);
    m_panel->loadSettings(&settings);
    QCOMPARE(cbBaudRate()->currentText(), QStringLiteral("115200"));
    QCOMPARE(cbBaudRate()->count(), baudRows);
    QVERIFY(radio("rb7Bits")->isChecked());
    QVERIFY(radio("rb2StopBit")->isChecked());
}

void tst_PortControl::loadingSettingsClosesThePort()
{
    typePort(m_pty->portPath());
    clickOpen();
    QVERIFY(m_port.isOpen());
    QSignalSpy toggled(m_panel.get(), &PortControl::portToggled);
    messages().clear();

    // init() removed the file and nothing has written it since, so there are no stored values: the
    // closing comes from loading as such, not from a changed setting.
    QSettings settings(iniPath(), QSettings::IniFormat);
    m_panel->loadSettings(&settings);
    QVERIFY(!m_port.isOpen());
    QVERIFY(!openAction()->isChecked());
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.at(0).at(0).toBool(), false);
    QCOMPARE(messages().filter(QStringLiteral("Closed port:")).size(), 1);

    // Loading a closed panel never opens it.
    m_panel->loadSettings(&settings);
    QVERIFY(!m_port.isOpen());
    QCOMPARE(toggled.count(), 1);
}

// Creates the application object that widgets need and runs the tests. The moc output is included
// below because the Q_OBJECT class is declared in a source file instead of a header.
QTEST_MAIN(tst_PortControl)
#include "tst_portcontrol.moc"
