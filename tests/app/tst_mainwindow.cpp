/*
 * Drives a whole MainWindow from outside, through its actions and widgets and a pseudo-terminal
 * that acts as the serial device, and checks what reaches the plot, the record files, the settings
 * and the log. Each test starts with an emptied native settings store, a new terminal and a new
 * window that serves as the log sink. Bytes written to the terminal pass through the port and the
 * chosen reader to the curves, which the helpers poll, and to the record file. Modal dialogs block
 * the call that opens them, so their answers are arranged before the action is triggered.
 * Destroying the window saves its settings, so tests of the native store destroy the window and
 * create it again.
 */
#include "addressspacelimit.h"
#include "channelinfomodel.h"
#include "commandpanel.h"
#include "commandwidget.h"
#include "dataformatpanel.h"
#include "hidabletabwidget.h"
#include "hugeallocations.h"
#include "logpane.h"
#include "mainwindow.h"
#include "messagehandler.h"
#include "modalanswer.h"
#include "portcontrol.h"
#include "ptypair.h"
#include "recordpanel.h"
#include "stderrcapture.h"
#include "terminationwatcher.h"
#include "tooltipfilter.h"

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_textlabel.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

namespace {

// The caller owns the returned object. Tests use it to empty or read the store that the window
// loads at start, and to learn the name of its file.
QSettings *nativeStore()
{
    return new QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("devoruvuz"),
            QStringLiteral("devoruvuz"));
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives a text of its own, so a comparison tells it from an empty
    // file.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// A variant as the INI format writes it (type 11, a string list) whose list claims 2^31 - 1
// entries: Qt's decoding throws on it, and on every later use of its group.
const QByteArray hugeListValue = "@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)";

// The file is closed on return, so the content is on disk for whoever opens it next. A failed
// check returns from this helper only: the test is marked as failed, but its next statement still
// runs.
void writeContent(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and each data row gets its own
// init() and cleanup().
class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Tests close their only window and then go on using the event loop; with the default setting
    // that close would make the application quit.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init();
    void cleanup();

    void startsWithDefaultLayout();
    void aboutDialogShowsVersion();
    void reportBugWithoutBrowserSaysSo();
    void toolButtonsShowShortcuts();
    void newCommandShowsCommandsTab();
    void quitShortcutWorksInSnapshotWindow();

    void streamedFormatsArePlottedAndRecorded_data();
    void streamedFormatsArePlottedAndRecorded();
    void commandBytesReachDevice();
    void unpluggedDeviceClosesPortAndKeepsRecord();
    void pauseFollowsRecordWhilePaused();
    void clearZeroesEveryChannel();
    void exportCsvWritesPlotAndKeepsPause();
    void exportCsvCancelledResumes();
    void exportCsvRefusedWhenMemoryIsShort();
    void demoModeRunsAtTenSamplesPerSecond();
    void demoLabelFollowsRefusedDemoMode();
    void channelCountAddsAndRemovesCurves();

    void portErrorsAreLogged_data();
    void portErrorsAreLogged();
    void lostDeviceClosesOpenPort_data();
    void lostDeviceClosesOpenPort();
    void resourceErrorWithClosedPortDoesNotReopen();

    void settingsRoundTripThroughIniFile();
    void unrestoredPanelsKeepCurrentTab();
    void loadingSettingsLeavesFileUntouched();
    void unreadableWindowValuesKeepWindow_data();
    void unreadableWindowValuesKeepWindow();
    void settingsSurviveInNativeStore();
    void damagedNativeStoreIsKeptAside();
    void damagedSettingsFileLoadsWhatCanBeRead();
    void damagedFallbackFileKeepsUserStore();
    void foreignSettingsFileChangesNothing_data();
    void foreignSettingsFileChangesNothing();
    void unwritableSettingsFileIsReported();
    void unwritableNativeStoreIsReportedAtExit();
    void nativeStoreWithFormatErrorIsSavedAtExit();
    void closeWithUnsavedSnapshotsAsks();

    void logTabStatusBarAndStandardError();
    void logTabKeepsNewestLines();
    void logTabTakesFloodInOneGo();
    void logTabKeepsScrolledBackViewStill_data();
    void logTabKeepsScrolledBackViewStill();
    void logTabCutsLongLines_data();
    void logTabCutsLongLines();
    void cutLineCountsCharacters_data();
    void cutLineCountsCharacters();
    void destroyedWindowGetsNoMessages();
    void terminationSignalClosesLikeQuit();
    void recordIsOnDiskWhileCloseAsks_data();
    void recordIsOnDiskWhileCloseAsks();

private:
    void createWindow();
    void destroyWindow();
    bool openPort();
    void startRecording(const QString &path);
    QAction *action(const char *name) const;
    QAction *recordAction() const;
    QList<QwtPlotCurve *> curves() const;
    QVector<double> newest(int curve, int count) const;
    bool demoLabelShown() const;
    QString logText() const;
    QSpinBox *visibleChannelSpin() const;
    bool sendAndWait(const QByteArray &bytes, int curve, double lastValue);
    bool recordThreeSamples(TerminationWatcher &watcher, const QString &record);

    // Null between destroyWindow() and createWindow(). The helpers that look up widgets
    // dereference it, so they must not be called in that time.
    std::unique_ptr<MainWindow> m_window;
    // Outlives the window in cleanup(), so the device does not vanish under a port that is still
    // open.
    std::unique_ptr<PtyPair> m_pty;
    // One folder for the whole run: files of earlier tests are still there, so each test uses file
    // names of its own.
    QTemporaryDir m_dir;
    // The handler in force before init(), put back by cleanup().
    QtMessageHandler m_previousHandler = nullptr;
};

// The order matters. The store is emptied before the window is built, because the window reads it
// at start, and the message handler is installed last, so messages from this first construction go
// to the previous handler.
void tst_MainWindow::init()
{
    std::unique_ptr<QSettings> store(nativeStore());
    store->clear();
    store->sync();
    m_pty.reset(new PtyPair);
    if (!m_pty->isOpen())
        QSKIP("no pseudo-terminal available");
    createWindow();
    m_previousHandler = qInstallMessageHandler(messageHandler);
}

void tst_MainWindow::cleanup()
{
    // The window goes first: that saves its settings and releases the port while the terminal
    // still exists.
    destroyWindow();
    qInstallMessageHandler(m_previousHandler);
    m_pty.reset();
    // Undoes the change of path made by unwritableNativeStoreIsReportedAtExit(). Done after every
    // test, because that one may end early at a failed check, and the next init() has to find the
    // usual store.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

// The sink is set when the constructor is done, so messages raised during construction do not
// reach the log pane. damagedNativeStoreIsKeptAside() depends on this and reads them from standard
// error.
void tst_MainWindow::createWindow()
{
    // The new window is constructed before reset() deletes an old one. A test that wants the old
    // window's settings loaded by the new one has to call destroyWindow() first.
    m_window.reset(new MainWindow);
    setLogSink(m_window.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_MainWindow::destroyWindow()
{
    // The window's destruction alone already has to leave the sink null, as
    // destroyedWindowGetsNoMessages() checks; the call below makes that certain for the other
    // tests.
    m_window.reset();
    setLogSink(nullptr);
}

// Looks the action up by its object name below the window; a name that does not exist gives null.
QAction *tst_MainWindow::action(const char *name) const
{
    return m_window->findChild<QAction *>(QString::fromLatin1(name));
}

// Takes the first action of the toolbar by its position; value() gives null when the toolbar has
// none.
QAction *tst_MainWindow::recordAction() const
{
    return m_window->findChild<QToolBar *>(QStringLiteral("tbRecord"))->actions().value(0);
}

// Types the terminal's path into the port list as a user would and clicks the open button. The
// result is true only if portToggled came exactly once and with true, so a port that stays closed
// or toggles twice counts as a failure.
bool tst_MainWindow::openPort()
{
    auto *combo = m_window->findChild<QComboBox *>(QStringLiteral("cbPortList"));
    // Without this the typed path would be added to the text already in the field.
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), m_pty->portPath());
    auto *port = m_window->findChild<PortControl *>();
    QSignalSpy toggled(port, &PortControl::portToggled);
    m_window->findChild<QToolButton *>(QStringLiteral("pbOpenPort"))->click();
    // The signal is read right after the click, with no wait, so it has to be emitted from within
    // the click.
    return toggled.size() == 1 && toggled[0][0].toBool();
}

// The answer is arranged first because trigger() blocks in the file dialog. A failed check ends
// this helper only, and the caller goes on.
void tst_MainWindow::startRecording(const QString &path)
{
    answerFileDialog(path);
    recordAction()->trigger();
    QVERIFY(recordAction()->isChecked());
}

// Collects the curves of every plot below the plot area, so it works with one plot as well as with
// several. The position in the result serves as the channel index, counted from 0.
QList<QwtPlotCurve *> tst_MainWindow::curves() const
{
    QList<QwtPlotCurve *> result;
    auto *area = m_window->findChild<QWidget *>(QStringLiteral("plotArea"));
    for (QwtPlot *plot : area->findChildren<QwtPlot *>()) {
        // The list is filtered by the item's run-time type, which is what makes the static_cast
        // below correct.
        for (QwtPlotItem *item : plot->itemList(QwtPlotItem::Rtti_PlotCurve))
            result.append(static_cast<QwtPlotCurve *>(item));
    }
    return result;
}

// Gives the last `count` values of a curve, oldest first. A curve that does not exist gives an
// empty list, and a shorter curve gives all it has.
QVector<double> tst_MainWindow::newest(int curve, int count) const
{
    QVector<double> values;
    const QList<QwtPlotCurve *> all = curves();
    if (curve >= all.size())
        return values;
    const size_t size = all[curve]->dataSize();
    // qMin keeps the unsigned subtraction from wrapping around: with 1000 samples and a count of 3
    // the loop runs from 997 to 999, with 2 samples it runs from 0 to 1.
    for (size_t i = size - size_t(qMin<size_t>(size, size_t(count))); i < size; i++)
        values.append(all[curve]->sample(int(i)).y());
    return values;
}

// Any visible text label on any plot counts as the demo label, so another label added to the plots
// would mislead this check.
bool tst_MainWindow::demoLabelShown() const
{
    auto *area = m_window->findChild<QWidget *>(QStringLiteral("plotArea"));
    for (QwtPlot *plot : area->findChildren<QwtPlot *>()) {
        for (QwtPlotItem *item : plot->itemList(QwtPlotItem::Rtti_PlotTextLabel)) {
            if (item->isVisible())
                return true;
        }
    }
    return false;
}

// Waits until the pane has nothing pending, so messages logged before the call are in the result.
// If that never happens, the text returned matches no expected log line and the caller's check
// fails. Some tests call this for the wait alone.
QString tst_MainWindow::logText() const
{
    // The pane takes what arrived at its next frame.
    const auto *pane = m_window->findChild<LogPane *>();
    if (!QTest::qWaitFor([pane] { return !pane->isPending(); }))
        return QStringLiteral("(the log pane took nothing)");
    return m_window->findChild<QPlainTextEdit *>(QStringLiteral("ptLog"))->toPlainText();
}

QSpinBox *tst_MainWindow::visibleChannelSpin() const
{
    // The reader's settings widget shown by the "Data Format" panel, whichever tab is current.
    auto *panel = m_window->findChild<DataFormatPanel *>();
    for (QSpinBox *spin : panel->findChildren<QSpinBox *>(QStringLiteral("spNumOfChannels"))) {
        // isVisible() would be false for all of them while another tab is current. isVisibleTo()
        // asks only whether something between the spin box and the panel is hidden.
        if (spin->isVisibleTo(panel))
            return spin;
    }
    return nullptr;
}

// Sends bytes from the device and waits until `curve` shows `lastValue` as its
// newest sample.
bool tst_MainWindow::sendAndWait(const QByteArray &bytes, int curve, double lastValue)
{
    if (!m_pty->write(bytes))
        return false;
    // The comparison is exact, which suits the small whole numbers the tests send. `lastValue` has
    // to differ from what the curve shows already, or the wait ends before the new bytes have
    // arrived.
    return QTest::qWaitFor(
            [&] {
                const QVector<double> last = newest(curve, 1);
                return !last.isEmpty() && last[0] == lastValue;
            },
            5000);
}

void tst_MainWindow::startsWithDefaultLayout()
{
    // The form's 653 x 650 grows to what the panels need at least.
    QVERIFY(m_window->width() >= 653 && m_window->height() >= 650);
    auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QStringList titles;
    for (int i = 0; i < tabs->count(); i++)
        titles << tabs->tabText(i);
    // The order is part of the check: other tests reach tabs by index, such as 3 for "Commands"
    // and 4 for "Record".
    QCOMPARE(titles, QStringList({ "Port", "Data Format", "Plot", "Commands", "Record", "Log" }));
    QCOMPARE(tabs->currentIndex(), 0);

    QStringList menus;
    for (QAction *menu : m_window->menuBar()->actions())
        menus << menu->text();
    QCOMPARE(menus, QStringList({ "&File", "&View", "&Snapshots", "&Commands", "&Help" }));

    QStringList plotTools;
    for (QAction *tool : m_window->findChild<QToolBar *>(QStringLiteral("tbPlot"))->actions())
        plotTools << tool->text();
    // Tests that need a snapshot trigger the action at index 2 of this toolbar, so the order
    // matters here too.
    QCOMPARE(plotTools, QStringList({ "Pause", "Clear", "&Take Snapshot" }));
    QVERIFY(m_window->findChild<QToolBar *>(QStringLiteral("tbPortControl")));

    QMenu *view = m_window->findChild<QMenu *>(QStringLiteral("menuView"));
    QStringList viewEntries;
    QMenu *toolbars = nullptr;
    for (QAction *entry : view->actions()) {
        viewEntries << entry->text();
        if (entry->menu())
            toolbars = entry->menu();
    }
    // The empty text is the separator before "Toolbars", the entry whose submenu was kept in the
    // loop above.
    QCOMPARE(viewEntries,
            QStringList({ "&Grid", "&Minor Grid", "&Unzoom", "&Dark Background", "&Legend",
                    "Multi &Plot", "", "Toolbars" }));
    QVERIFY(toolbars);
    QCOMPARE(toolbars->actions().size(), 2);
    QCOMPARE(toolbars->actions()[0]->text(), QStringLiteral("Plot Toolbar"));
    QCOMPARE(toolbars->actions()[1]->text(), QStringLiteral("Port Toolbar"));

    // One curve per channel of the selected reader, no doubles from the initial
    // sizing.
    QCOMPARE(curves().size(), 1);
    QCOMPARE(m_window->statusBar()->findChild<QLabel *>()->text(), QStringLiteral("0sps"));

    auto *commands = m_window->findChild<CommandPanel *>();
    QCOMPARE(commands->numOfCommands(), 1);
    QVERIFY(m_window->findChild<QLineEdit *>(QStringLiteral("leName")));
    QCOMPARE(m_window->findChild<QLineEdit *>(QStringLiteral("leName"))->text(),
            QStringLiteral("Command 1"));
    QVERIFY(!action("actionPause")->isChecked());
    QVERIFY(action("actionDemoMode")->isEnabled());
}

void tst_MainWindow::aboutDialogShowsVersion()
{
    action("actionHelpAbout")->trigger();
    auto *about = m_window->findChild<QDialog *>(QStringLiteral("AboutDialog"));
    QVERIFY(about);
    QVERIFY(about->isVisible());
    // Being modeless, the dialog lets trigger() return at once, so no answer has to be arranged
    // for it.
    QVERIFY(!about->isModal());
    const QString text = about->findChild<QLabel *>(QStringLiteral("lbAbout"))->text();
    QVERIFY(text.contains(QStringLiteral("0.9.0")));
    QVERIFY(text.contains(QStringLiteral("RevID: 0")));
    QVERIFY(!text.contains(QLatin1Char('$')));
    about->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Close)->click();
    QVERIFY(!about->isVisible());
    // Closing has only hidden the dialog: the same object is shown by the second trigger, and
    // `about` stays valid.
    action("actionHelpAbout")->trigger();
    QVERIFY(about->isVisible());
}

void tst_MainWindow::reportBugWithoutBrowserSaysSo()
{
    // With a launcher installed the call would open a real browser.
    if (!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        QSKIP("a web browser launcher is installed");
    action("actionReportBug")->trigger();
    QVERIFY(logText().contains(QStringLiteral("[Warning] Could not open the web page \"")
            + QString::fromLatin1(BUG_REPORT_URL) + QLatin1Char('"')));
}

void tst_MainWindow::toolButtonsShowShortcuts()
{
    // The filter is called directly instead of being installed, so that its return value can be
    // checked: true means it has dealt with the tooltip event and the button gets no say.
    ToolTipFilter filter;
    auto *toolBar = m_window->findChild<QToolBar *>(QStringLiteral("tbPlot"));
    auto *pause = qobject_cast<QToolButton *>(toolBar->widgetForAction(action("actionPause")));
    QVERIFY(pause);
    QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), pause->mapToGlobal(QPoint(1, 1)));
    QVERIFY(filter.eventFilter(pause, &event));
    QCOMPARE(QToolTip::text(), QStringLiteral("Pause Plotting <b>[P]</b>"));
}

void tst_MainWindow::newCommandShowsCommandsTab()
{
    auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QCOMPARE(tabs->currentIndex(), 0);
    m_window->findChild<CommandPanel *>()->newCommandAction()->trigger();
    // Index 3 is "Commands". The new window starts with one command, so one more makes two.
    QCOMPARE(tabs->currentIndex(), 3);
    QCOMPARE(m_window->findChild<CommandPanel *>()->numOfCommands(), 2u);
}

void tst_MainWindow::quitShortcutWorksInSnapshotWindow()
{
    // Takes a snapshot. It stays unsaved, so quitting will raise a question.
    m_window->findChild<QToolBar *>(QStringLiteral("tbPlot"))->actions().value(2)->trigger();
    QAction *show = nullptr;
    for (QAction *menu : m_window->menuBar()->actions()) {
        if (menu->text() == QLatin1String("&Snapshots")) {
            for (QAction *entry : menu->menu()->actions()) {
                // Only the beginning of the text is compared, as the part after the bracket
                // belongs to the single snapshot.
                if (entry->text().startsWith(QLatin1String("Snapshot [")))
                    show = entry;
            }
        }
    }
    QVERIFY(show);
    show->trigger();
    QWidget *view = QApplication::activeWindow();
    // The snapshot's window becomes active some time after the trigger, so the pointer is fetched
    // anew in each try until it is a window other than the main one.
    QTRY_VERIFY((view = QApplication::activeWindow()) && view != m_window.get());

    // Arranged before the key press, because the question about the unsaved snapshot is modal and
    // holds up the close.
    answerMessageBox(QMessageBox::Discard);
    // The key goes to the snapshot's window while the check below looks at the main window: the
    // shortcut has to work across windows.
    QTest::keyClick(view, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!m_window->isVisible());
}

void tst_MainWindow::streamedFormatsArePlottedAndRecorded_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("bytes");

    // One byte per sample, channels in turn: 01 02, 03 04, 05 06 give 1, 3, 5 for the first
    // channel and 2, 4, 6 for the second.
    QTest::newRow("binary") << "rbBinary" << QByteArray("\x01\x02\x03\x04\x05\x06", 6);
    QTest::newRow("ascii") << "rbAscii" << QByteArray("1,2\n3,4\n5,6\n");
    // Two frames, each AA BB, a size byte and that many data bytes. The first carries four bytes,
    // two samples for each channel; the second carries two, one sample for each.
    QTest::newRow("custom frame") << "rbFramed"
                                  << QByteArray("\xAA\xBB\x04\x01\x02\x03\x04\xAA\xBB\x02\x05\x06",
                                             12);
}

void tst_MainWindow::streamedFormatsArePlottedAndRecorded()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, bytes);

    m_window->findChild<QRadioButton *>(format)->click();
    QSpinBox *channels = visibleChannelSpin();
    QVERIFY(channels);
    // The number of channels is set before the recording starts, so the header and all lines of
    // the file have two columns.
    channels->setValue(2);
    // Curves follow the channels with the next frame.
    QTRY_COMPARE(curves().size(), 2);

    QVERIFY(openPort());
    const QString record = m_dir.filePath(QStringLiteral("record-%1.csv").arg(format));
    startRecording(record);

    // The ASCII reader drops the first line after opening: it may be a partial
    // one.
    if (format == QLatin1String("rbAscii"))
        QVERIFY(m_pty->write("0,0\n"));
    // In all three formats 6 is the last value sent and belongs to the second channel, so once it
    // shows, all the samples before it have been read too.
    QVERIFY(sendAndWait(bytes, 1, 6));

    QCOMPARE(newest(0, 3), QVector<double>({ 1, 3, 5 }));
    QCOMPARE(newest(1, 3), QVector<double>({ 2, 4, 6 }));

    // Triggering again stops the recording without a dialog. The file is compared after that, when
    // it is complete.
    recordAction()->trigger();
    QVERIFY(!recordAction()->isChecked());
    QCOMPARE(fileContent(record), QByteArray("Channel 1,Channel 2\n1,2\n3,4\n5,6\n"));
}

void tst_MainWindow::commandBytesReachDevice()
{
    QVERIFY(openPort());
    auto *command = m_window->findChild<QLineEdit *>(QStringLiteral("leCommand"));
    QVERIFY(command);
    // Six characters are typed, with both escapes spelled out. The device gets four bytes, as each
    // escape becomes a single control character.
    QTest::keyClicks(command, QStringLiteral("AT\\r\\n"));
    m_window->findChild<QAbstractButton *>(QStringLiteral("pbSend"))->click();
    QCOMPARE(m_pty->read(4), QByteArray("AT\r\n"));
}

void tst_MainWindow::unpluggedDeviceClosesPortAndKeepsRecord()
{
    QVERIFY(openPort());
    const QString record = m_dir.filePath(QStringLiteral("unplugged.csv"));
    startRecording(record);
    QVERIFY(sendAndWait(QByteArray("\x07\x08\x09", 3), 0, 9));

    auto *port = m_window->findChild<PortControl *>();
    QSignalSpy toggled(port, &PortControl::portToggled);
    m_pty->closeDevice();
    // The loss is noticed in the event loop, so this waits. A count of exactly one also rules out
    // that the port toggles back.
    QTRY_COMPARE(toggled.size(), 1);
    QCOMPARE(toggled[0][0].toBool(), false);
    QVERIFY(!m_window->findChild<QToolButton *>(QStringLiteral("pbOpenPort"))->isChecked());
    QVERIFY(action("actionDemoMode")->isEnabled());
    // A pseudo-terminal whose other end closed reports a read error on every read.
    QVERIFY(logText().contains(QStringLiteral("[Error] An error occurred while reading data.")));
    // mid(5) cuts "/dev/" off the path, since the log names the port without it: "/dev/pts/4"
    // becomes "pts/4".
    QVERIFY(logText().contains(QStringLiteral("[Warning] Closing port on read error:  \"%1\"")
                                       .arg(m_pty->portPath().mid(5))));

    // "Stop recording when port closed" is on: the file is closed with every line
    // in it.
    QVERIFY(!recordAction()->isChecked());
    QCOMPARE(fileContent(record), QByteArray("Channel 1\n7\n8\n9\n"));
}

// Sends one numbered byte in each state, so the record tells which states were recorded: 1 while
// running, 2 paused with the box on, 3 paused with it off, 4 paused with it on again, 5 after the
// pause. Only 3 is missing from the file. The plot shows 1 until the pause ends.
void tst_MainWindow::pauseFollowsRecordWhilePaused()
{
    QVERIFY(openPort());
    const QString record = m_dir.filePath(QStringLiteral("paused.csv"));
    startRecording(record);
    auto *recordPaused = m_window->findChild<QAbstractButton *>(QStringLiteral("cbRecordPaused"));
    // The box is on at start. The three clicks below switch it off, on and off again, so the plot
    // resumes with the box off.
    QVERIFY(recordPaused->isChecked());
    QVERIFY(sendAndWait(QByteArray("\x01", 1), 0, 1));

    // Pause with "Record while paused": the plot stands still, recording goes on.
    action("actionPause")->trigger();
    QVERIFY(action("actionPause")->isChecked());
    QVERIFY(m_pty->write(QByteArray("\x02", 1)));
    QTest::qWait(300); // the plot must not move: a fixed wait
    QCOMPARE(newest(0, 1), QVector<double>({ 1 }));

    // Without it the readers stop too: these bytes are read and dropped.
    recordPaused->click();
    QVERIFY(!recordPaused->isChecked());
    QVERIFY(m_pty->write(QByteArray("\x03", 1)));
    QTest::qWait(300); // nothing may be recorded: a fixed wait

    // Switching it on again during the pause resumes the readers.
    recordPaused->click();
    QVERIFY(m_pty->write(QByteArray("\x04", 1)));
    QTest::qWait(300); // the plot must not move: a fixed wait
    QCOMPARE(newest(0, 1), QVector<double>({ 1 }));

    // Pause off: plot and readers run whatever the box says.
    recordPaused->click();
    action("actionPause")->trigger();
    QVERIFY(sendAndWait(QByteArray("\x05", 1), 0, 5));

    recordAction()->trigger();
    QCOMPARE(fileContent(record), QByteArray("Channel 1\n1\n2\n4\n5\n"));
}

void tst_MainWindow::clearZeroesEveryChannel()
{
    m_window->findChild<QRadioButton *>(QStringLiteral("rbBinary"))->click();
    visibleChannelSpin()->setValue(2);
    QVERIFY(openPort());
    // 0x11 and 0x33 go to the first channel, 0x22 and 0x44 to the second, so both curves hold
    // something other than zero before the clear.
    QVERIFY(sendAndWait(QByteArray("\x11\x22\x33\x44", 4), 1, 0x44));
    action("actionClear")->trigger();
    for (int c = 0; c < 2; c++) {
        // Clearing keeps the length of the curves: each still has its 1000 samples, now all zero.
        const QVector<double> all = newest(c, 1000);
        QCOMPARE(all.size(), 1000);
        QCOMPARE(all.count(0.0), 1000);
    }
}

void tst_MainWindow::exportCsvWritesPlotAndKeepsPause()
{
    // With room for three samples and four bytes sent, the 1 has left the plot by the time of the
    // export. The file therefore holds 2, 3 and 4.
    m_window->findChild<QSpinBox *>(QStringLiteral("spNumOfSamples"))->setValue(3);
    QVERIFY(openPort());
    QVERIFY(sendAndWait(QByteArray("\x01\x02\x03\x04", 4), 0, 4));

    const QString csv = m_dir.filePath(QStringLiteral("export.csv"));
    QString title;
    answerFileDialog(csv, &title);
    action("actionExportCsv")->trigger();
    QCOMPARE(title, QStringLiteral("Export CSV File"));
    QCOMPARE(fileContent(csv), QByteArray("Channel 1\n2\n3\n4\n"));
    // The export pauses the plot and leaves it paused when a file was written; a cancelled one
    // resumes, as the next test shows.
    QVERIFY(action("actionPause")->isChecked());
    // Pause works as the user's: the plot does not move.
    QVERIFY(m_pty->write(QByteArray("\x09", 1)));
    QTest::qWait(300); // the plot must not move: a fixed wait
    QCOMPARE(newest(0, 1), QVector<double>({ 4 }));
    // The export is no snapshot of the list, so closing asks nothing.
    QVERIFY(m_window->close());
}

void tst_MainWindow::exportCsvCancelledResumes()
{
    QVERIFY(openPort());
    // An empty path stands for a dialog that the user cancels.
    answerFileDialog(QString());
    action("actionExportCsv")->trigger();
    QVERIFY(!action("actionPause")->isChecked());
    // The pause action being unchecked is not enough: a new sample has to reach the plot.
    QVERIFY(sendAndWait(QByteArray("\x06", 1), 0, 6));
}

// A snapshot for the export that memory cannot hold is refused with a message; the program goes
// on, and no file is written.
void tst_MainWindow::exportCsvRefusedWhenMemoryIsShort()
{
    if (!AddressSpaceLimit::canBeUsed())
        QSKIP("The address sanitizer needs more address space as it goes.");
    // 32 channels of 100,000 samples: 51 MB for the snapshot's points.
    visibleChannelSpin()->setValue(32);
    // The large number of samples raises a question from within setValue(), so the answer has to
    // be arranged before that call.
    answerMessageBox(QMessageBox::Apply);
    m_window->findChild<QSpinBox *>(QStringLiteral("spNumOfSamples"))->setValue(100000);

    const QString csv = m_dir.filePath(QStringLiteral("refused.csv"));
    // The limit is set while the file dialog is still open, on what was taken without it.
    const rlim_t withoutDialog = AddressSpaceLimit::inUse();
    std::unique_ptr<AddressSpaceLimit> limit;
    // The callback runs while the dialog is open, so the limit is in force when the snapshot is
    // made after it. It leaves 16 << 20 bytes, 16 MiB, of room. The points need 32 × 100,000 × 16
    // bytes, about 51 MB.
    answerFileDialog(
            csv, nullptr, [&] { limit.reset(new AddressSpaceLimit(16 << 20, withoutDialog)); });
    action("actionExportCsv")->trigger();
    QVERIFY(limit && limit->isSet());
    // Lifted before the log is read, as the checks need memory of their own.
    limit.reset();
    QVERIFY(logText().contains(QStringLiteral(
            "[Error] Not enough memory for a snapshot of 32 channels × 100000 samples.")));
    QVERIFY(!QFile::exists(csv));

    answerFileDialog(csv);
    action("actionExportCsv")->trigger();
    // One header line and 100,000 sample lines. The same export works once the limit is gone, so
    // the refusal has left nothing behind that stands in its way.
    QCOMPARE(fileContent(csv).count('\n'), 100001);
}

void tst_MainWindow::demoModeRunsAtTenSamplesPerSecond()
{
    visibleChannelSpin()->setValue(2);
    action("actionDemoMode")->trigger();
    QVERIFY(action("actionDemoMode")->isChecked());
    QVERIFY(demoLabelShown());
    QLabel *sps = m_window->statusBar()->findChild<QLabel *>();
    // The rate shown is measured over time, so it gets up to five seconds to settle at ten.
    QTRY_COMPARE_WITH_TIMEOUT(sps->text(), QStringLiteral("10sps"), 5000);
    // Asks for at least one value other than zero among the last 20, since a demo sample may
    // itself be zero.
    QVERIFY(newest(0, 20).count(0.0) < 20);
    QVERIFY(newest(1, 20).count(0.0) < 20);

    // Opening the port stops the demo and disables it; closing enables it again,
    // unchecked.
    QVERIFY(openPort());
    QVERIFY(!action("actionDemoMode")->isChecked());
    QVERIFY(!action("actionDemoMode")->isEnabled());
    QVERIFY(!demoLabelShown());
    // Clicking the same button again closes the port.
    m_window->findChild<QToolButton *>(QStringLiteral("pbOpenPort"))->click();
    QVERIFY(action("actionDemoMode")->isEnabled());
    QVERIFY(!action("actionDemoMode")->isChecked());
}

void tst_MainWindow::demoLabelFollowsRefusedDemoMode()
{
    QVERIFY(openPort());
    // Enabling demo mode while the port is open is refused from inside the same
    // toggle.
    action("actionDemoMode")->setChecked(true);
    QVERIFY(!action("actionDemoMode")->isChecked());
    QVERIFY(!demoLabelShown());
    QTest::qWait(250); // no demo samples may come: a fixed wait
    // The curve starts with zeros. At ten samples per second the wait is long enough for two demo
    // samples, which would show among these five.
    QCOMPARE(newest(0, 5).count(0.0), 5);
}

void tst_MainWindow::channelCountAddsAndRemovesCurves()
{
    m_window->findChild<QRadioButton *>(QStringLiteral("rbAscii"))->click();
    QCOMPARE(visibleChannelSpin()->value(), 0); // automatic
    QVERIFY(openPort());
    // The ASCII reader drops the first line after opening, so a line without meaning is sent to
    // take that place.
    QVERIFY(m_pty->write("junk\n"));
    QVERIFY(sendAndWait("1,2,3\n", 2, 3));
    QTRY_COMPARE(curves().size(), 3);
    // A line with two values takes the third channel away. The curves follow with a later frame,
    // hence the retry in the next check.
    QVERIFY(sendAndWait("4,5\n", 1, 5));
    QTRY_COMPARE(curves().size(), 2);
    QCOMPARE(newest(0, 1), QVector<double>({ 4 }));

    // A channel that comes back starts again from zeros; the others keep what they had.
    QVERIFY(sendAndWait("6,7,8\n", 2, 8));
    QTRY_COMPARE(curves().size(), 3);
    QCOMPARE(newest(2, 2), QVector<double>({ 0, 8 }));
    // The second channel got 2, 5 and 7 from the three lines: its samples outlast the change in
    // the number of channels. The third shows 0 before its 8, so its earlier 3 is gone.
    QCOMPARE(newest(1, 3), QVector<double>({ 2, 5, 7 }));
}

void tst_MainWindow::portErrorsAreLogged_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("line");
    // No error must add no line at all.
    QTest::newRow("none") << int(QSerialPort::NoError) << "";
    // The lines are compared whole, so the two spaces before a quoted name are part of what is
    // expected.
    QTest::newRow("device not found")
            << int(QSerialPort::DeviceNotFoundError) << "[Error] Device doesn't exists:  \"\"";
    QTest::newRow("permission") << int(QSerialPort::PermissionError)
                                << "[Error] Permission denied. Either you don't "
                                   "have required privileges or device is "
                                   "already opened by another process.";
    QTest::newRow("open") << int(QSerialPort::OpenError) << "[Warning] Device is already opened!";
    QTest::newRow("parity") << int(QSerialPort::ParityError) << "[Error] Parity error detected.";
    QTest::newRow("framing") << int(QSerialPort::FramingError) << "[Error] Framing error detected.";
    QTest::newRow("break") << int(QSerialPort::BreakConditionError)
                           << "[Error] Break condition is detected.";
    QTest::newRow("write") << int(QSerialPort::WriteError)
                           << "[Error] An error occurred while writing data.";
    QTest::newRow("read") << int(QSerialPort::ReadError)
                          << "[Error] An error occurred while reading data.";
    QTest::newRow("unsupported") << int(QSerialPort::UnsupportedOperationError)
                                 << "[Error] Operation is not supported.";
    QTest::newRow("unknown") << int(QSerialPort::UnknownError)
                             << "[Error] Unknown error! Error:  \"Unknown error\"";
    QTest::newRow("timeout") << int(QSerialPort::TimeoutError)
                             << "[Error] A timeout error occurred.";
    QTest::newRow("not open") << int(QSerialPort::NotOpenError) << "[Error] Device is not open!";
}

void tst_MainWindow::portErrorsAreLogged()
{
    QFETCH(int, error);
    QFETCH(QString, line);
    const QString before = logText();
    // Calling by name through the meta-object reaches the slot whatever its access. The direct
    // connection runs it before invokeMethod() returns, so the log can be read right after.
    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "onPortError", Qt::DirectConnection,
            Q_ARG(QSerialPort::SerialPortError, QSerialPort::SerialPortError(error))));
    // Cutting at the old length gives the added text as long as the pane removes no old lines
    // meanwhile; the few lines of a new window are far from that.
    const QString added = logText().mid(before.size()).trimmed();
    QCOMPARE(added, line);
}

void tst_MainWindow::lostDeviceClosesOpenPort_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // %1 is filled in by the test, because the terminal's name is known only when it runs.
    QTest::newRow("resource")
            << int(QSerialPort::ResourceError)
            << "[Warning] Port error: resource unavaliable; most likely device removed."
            << "[Warning] Closing port on resource error:  \"%1\"";
    QTest::newRow("read") << int(QSerialPort::ReadError)
                          << "[Error] An error occurred while reading data."
                          << "[Warning] Closing port on read error:  \"%1\"";
}

void tst_MainWindow::lostDeviceClosesOpenPort()
{
    QFETCH(int, error);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QVERIFY(openPort());
    auto *port = m_window->findChild<PortControl *>();
    QSignalSpy toggled(port, &PortControl::portToggled);
    const QString before = logText();
    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "onPortError", Qt::DirectConnection,
            Q_ARG(QSerialPort::SerialPortError, QSerialPort::SerialPortError(error))));
    const QStringList added = logText().mid(before.size()).trimmed().split(QLatin1Char('\n'));
    // The order counts: first the error itself, then the notice that the port is being closed for
    // it.
    QCOMPARE(added.value(0), first);
    QCOMPARE(added.value(1), second.arg(m_pty->portPath().mid(5)));
    // No wait is needed, as the slot ran directly. One signal with false means that the port was
    // closed once and not opened again.
    QCOMPARE(toggled.size(), 1);
    QCOMPARE(toggled[0][0].toBool(), false);
    QVERIFY(action("actionDemoMode")->isEnabled());
}

void tst_MainWindow::resourceErrorWithClosedPortDoesNotReopen()
{
    auto *port = m_window->findChild<PortControl *>();
    QSignalSpy toggled(port, &PortControl::portToggled);
    const QString before = logText();
    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "onPortError", Qt::DirectConnection,
            Q_ARG(QSerialPort::SerialPortError, QSerialPort::ResourceError)));
    QCOMPARE(logText().mid(before.size()).trimmed(),
            QStringLiteral("[Warning] Port error: resource unavaliable; most "
                           "likely device removed."));
    // The port is closed already, so a toggle would open it. No signal may come at all.
    QVERIFY(toggled.isEmpty());
    QVERIFY(!m_window->findChild<QToolButton *>(QStringLiteral("pbOpenPort"))->isChecked());
}

namespace {

// Settings taken from several panels, written by apply(), collected by read() and compared by
// operator==. A new field has to be added to all three, or the tests of saving and loading pass it
// over.
struct Changeable
{
    int tab;
    bool hidePanels;
    QString baudRate;
    // The object name of the chosen format's radio button, such as "rbAscii".
    QString format;
    int samples;
    bool grid;
    QString channelName;
    QString commandName;
    QString separator;
};

} // namespace

static void apply(MainWindow *w, const Changeable &c)
{
    w->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(c.tab);
    // The same widget as above, now by its own class, which has the action that hides the panels.
    auto *tabs = w->findChild<HidableTabWidget *>(QStringLiteral("tabWidget"));
    tabs->hideAction.setChecked(c.hidePanels);
    auto *baud = w->findChild<QComboBox *>(QStringLiteral("cbBaudRate"));
    // The rate has to be in the list: findText() gives -1 for any other, which selects no entry.
    baud->setCurrentIndex(baud->findText(c.baudRate));
    w->findChild<QRadioButton *>(c.format)->click();
    w->findChild<QSpinBox *>(QStringLiteral("spNumOfSamples"))->setValue(c.samples);
    QAction *grid = nullptr;
    // The action is found by its menu text, ampersand included, so a change of that text has to be
    // made here and in read() as well.
    for (QAction *a : w->findChild<QMenu *>(QStringLiteral("menuView"))->actions()) {
        if (a->text() == QLatin1String("&Grid"))
            grid = a;
    }
    // trigger() flips the state, so it is called only when the state differs from the wanted one.
    // Unlike setChecked() it also emits triggered(), as a click in the menu does.
    if (grid->isChecked() != c.grid)
        grid->trigger();
    auto *model = w->findChild<QTableView *>(QStringLiteral("tvChannelInfo"))->model();
    // Row 0, column 0 is the name of the first channel; read() fetches it with the same role.
    model->setData(model->index(0, 0), c.channelName, Qt::EditRole);
    w->findChild<QLineEdit *>(QStringLiteral("leName"))->setText(c.commandName);
    w->findChild<QLineEdit *>(QStringLiteral("leSeparator"))->setText(c.separator);
}

// The counterpart of apply(): it looks at the same widgets and changes none of them.
static Changeable read(MainWindow *w)
{
    Changeable c;
    auto *tabs = w->findChild<HidableTabWidget *>(QStringLiteral("tabWidget"));
    c.tab = tabs->currentIndex();
    c.hidePanels = tabs->hideAction.isChecked();
    c.baudRate = w->findChild<QComboBox *>(QStringLiteral("cbBaudRate"))->currentText();
    // The format's buttons exclude each other, so one name at most is taken.
    for (const char *name : { "rbBinary", "rbAscii", "rbFramed" }) {
        if (w->findChild<QRadioButton *>(QString::fromLatin1(name))->isChecked())
            c.format = QString::fromLatin1(name);
    }
    c.samples = w->findChild<QSpinBox *>(QStringLiteral("spNumOfSamples"))->value();
    for (QAction *a : w->findChild<QMenu *>(QStringLiteral("menuView"))->actions()) {
        if (a->text() == QLatin1String("&Grid"))
            c.grid = a->isChecked();
    }
    auto *model = w->findChild<QTableView *>(QStringLiteral("tvChannelInfo"))->model();
    c.channelName = model->index(0, 0).data(Qt::EditRole).toString();
    c.commandName = w->findChild<QLineEdit *>(QStringLiteral("leName"))->text();
    c.separator = w->findChild<QLineEdit *>(QStringLiteral("leSeparator"))->text();
    return c;
}

// Compares all nine fields. A field left out here could be lost in saving without a test failing.
static bool operator==(const Changeable &a, const Changeable &b)
{
    return a.tab == b.tab && a.hidePanels == b.hidePanels && a.baudRate == b.baudRate
            && a.format == b.format && a.samples == b.samples && a.grid == b.grid
            && a.channelName == b.channelName && a.commandName == b.commandName
            && a.separator == b.separator;
}

// The two sets differ in every field, so a value that is not restored shows up. Their tabs, "Plot"
// and "Data Format", are ones that loading brings back, unlike "Record".
static const Changeable first = { 2, true, "115200", "rbAscii", 500, true, "Volts", "Reset", ";" };
static const Changeable second = { 1, false, "9600", "rbFramed", 800, false, "Amps", "Go", "|" };

void tst_MainWindow::settingsRoundTripThroughIniFile()
{
    apply(m_window.get(), first);
    // Makes sure the values have taken hold, so that a later difference comes from saving or
    // loading.
    QVERIFY(read(m_window.get()) == first);
    const QString ini = m_dir.filePath(QStringLiteral("round.ini"));
    answerFileDialog(ini);
    action("actionSaveSettings")->trigger();
    QVERIFY(QFile::exists(ini));

    // Every value is changed before the load; a load that did nothing would otherwise pass.
    apply(m_window.get(), second);
    QVERIFY(read(m_window.get()) == second);

    QString title;
    answerFileDialog(ini, &title);
    action("actionLoadSettings")->trigger();
    QCOMPARE(title, QStringLiteral("Load Settings"));
    QVERIFY(read(m_window.get()) == first);
}

void tst_MainWindow::unrestoredPanelsKeepCurrentTab()
{
    auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    tabs->setCurrentIndex(4); // "Record" is not restored
    const QString ini = m_dir.filePath(QStringLiteral("record-tab.ini"));
    answerFileDialog(ini);
    action("actionSaveSettings")->trigger();
    // For a tab that is not restored the name is saved empty, and loading such a file leaves the
    // current tab alone.
    QCOMPARE(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("MainWindow/activePanel")),
            QVariant(QString()));

    // Neither tab 0, where a new window starts, nor 4, which was current when saving, so a jump to
    // either would be noticed.
    tabs->setCurrentIndex(1);
    answerFileDialog(ini);
    action("actionLoadSettings")->trigger();
    QCOMPARE(tabs->currentIndex(), 1);
}

void tst_MainWindow::loadingSettingsLeavesFileUntouched()
{
    const QString ini = m_dir.filePath(QStringLiteral("readonly.ini"));
    {
        // The braces end the life of this object, which writes the file before its content is read
        // for comparison.
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Plot/numOfSamples"), 321);
    }
    const QByteArray before = fileContent(ini);
    answerFileDialog(ini);
    action("actionLoadSettings")->trigger();
    QCOMPARE(m_window->findChild<QSpinBox *>(QStringLiteral("spNumOfSamples"))->value(), 321);
    QCOMPARE(fileContent(ini), before);
}

void tst_MainWindow::unreadableWindowValuesKeepWindow_data()
{
    QTest::addColumn<QByteArray>("line");
    // Tells whether loading the line is to change the window's look: its size, its position, the
    // hidden panels or the maximized state.
    QTest::addColumn<bool>("applied");

    QTest::newRow("size as text") << QByteArray("size=hello") << false;
    // Can be decoded as a size, but it is the value of an invalid QSize and so must not be
    // applied.
    QTest::newRow("negative size") << QByteArray("size=@Size(-1 -1)") << false;
    QTest::newRow("pos as text") << QByteArray("pos=world") << false;
    QTest::newRow("hidePanels as text") << QByteArray("hidePanels=hello") << false;
    QTest::newRow("maximized as text") << QByteArray("maximized=hello") << false;
    QTest::newRow("size") << QByteArray("size=@Size(900 800)") << true;
    QTest::newRow("pos") << QByteArray("pos=@Point(50 60)") << true;
    QTest::newRow("hidePanels") << QByteArray("hidePanels=true") << true;
}

void tst_MainWindow::unreadableWindowValuesKeepWindow()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, applied);

    // Size and position differ from those in the rows, 900 x 800 and 50, 60, so a line that is
    // applied makes a visible difference.
    m_window->resize(1000, 900);
    m_window->move(40, 30);
    auto *tabs = m_window->findChild<HidableTabWidget *>(QStringLiteral("tabWidget"));
    // One list holds all that a line could change, so the single comparison at the end also
    // notices a side effect on another value.
    const auto look = [&] {
        return QVariantList{ m_window->size(), m_window->pos(), tabs->hideAction.isChecked(),
            m_window->isMaximized() };
    };
    const QVariantList before = look();

    const QString ini = m_dir.filePath(QStringLiteral("window.ini"));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Written as raw text, so the line reaches the reader exactly as the row gives it.
    file.write("[MainWindow]\n" + line + '\n');
    file.close();
    answerFileDialog(ini);
    action("actionLoadSettings")->trigger();

    // An unreadable value must leave everything as it was; a good one must change something.
    QCOMPARE(look() != before, applied);
}

void tst_MainWindow::settingsSurviveInNativeStore()
{
    apply(m_window.get(), first);
    // Destroying the window saves to the native store, and creating the next one loads from it.
    destroyWindow();
    createWindow();
    QVERIFY(read(m_window.get()) == first);

    // An empty store restores nothing: defaults everywhere.
    destroyWindow();
    // Emptied only after the window is gone, because its destruction would fill the store again.
    std::unique_ptr<QSettings> store(nativeStore());
    store->clear();
    store->sync();
    createWindow();
    const Changeable defaults = read(m_window.get());
    QCOMPARE(defaults.tab, 0);
    QCOMPARE(defaults.samples, 1000);
    QCOMPARE(defaults.commandName, QStringLiteral("Command 1"));
}

void tst_MainWindow::damagedNativeStoreIsKeptAside()
{
    destroyWindow();
    // The temporary object is gone at the end of the statement, so it cannot write to the file
    // after the test has replaced its content.
    const QString path = std::unique_ptr<QSettings>(nativeStore())->fileName();
    const QByteArray damaged =
            "[Channels]\nchannel\\1\\color=" + hugeListValue + "\n[Plot]\nnumOfSamples=321\n";
    // Done with no window alive, since a window would overwrite the damaged file when it is
    // destroyed.
    writeContent(path, damaged);
    {
        // While the window is being built its messages go to standard error only.
        StderrCapture err;
        createWindow();
        QVERIFY2(
                err.text().contains("[Error] Settings group \"Channels\""), err.text().constData());
    }
    // The native store is written again at exit, so it is kept aside at start.
    QCOMPARE(fileContent(path + QStringLiteral(".damaged")), damaged);
    // The other groups are used, the damaged one gives the defaults.
    QCOMPARE(m_window->findChild<QSpinBox *>(QStringLiteral("spNumOfSamples"))->value(), 321);
    auto *model = m_window->findChild<QTableView *>(QStringLiteral("tvChannelInfo"))->model();
    QCOMPARE(model->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor("#ff0056"));

    // The exit saves the store anew and leaves the kept file alone.
    destroyWindow();
    QCOMPARE(fileContent(path + QStringLiteral(".damaged")), damaged);
    // Reads the file by its path as INI, apart from any other file that the native store would
    // consult.
    QSettings saved(path, QSettings::IniFormat);
    QCOMPARE(saved.value(QStringLiteral("Plot/numOfSamples")).toInt(), 321);
    // The damaged colour has been replaced by the default, so the damage does not live on in the
    // saved store.
    QCOMPARE(saved.value(QStringLiteral("Channels/channel/1/color")).value<QColor>(),
            QColor("#ff0056"));

    // A further start over the saved store has to raise no error, or the store would count as
    // damaged at each start.
    StderrCapture err;
    createWindow();
    QVERIFY2(!err.text().contains("[Error]"), err.text().constData());
}

void tst_MainWindow::damagedSettingsFileLoadsWhatCanBeRead()
{
    const QString ini = m_dir.filePath(QStringLiteral("damaged.ini"));
    const QByteArray damaged = "[Commands]\ncommand\\size=1\ncommand\\1\\name=" + hugeListValue
            + "\n[Plot]\nnumOfSamples=432\n";
    writeContent(ini, damaged);
    answerFileDialog(ini);
    action("actionLoadSettings")->trigger();
    // The message names the damaged group; "Plot" in the same file is still loaded, as the next
    // check shows.
    QVERIFY(logText().contains(QStringLiteral("[Error] Settings group \"Commands\"")));
    QCOMPARE(m_window->findChild<QSpinBox *>(QStringLiteral("spNumOfSamples"))->value(), 432);
    // A file that is only read stays as it is.
    QCOMPARE(fileContent(ini), damaged);
    QVERIFY(!QFile::exists(ini + QStringLiteral(".damaged")));

    // Saving over it keeps it aside first (the answer goes past the dialog's own question).
    answerFileDialog(ini);
    action("actionSaveSettings")->trigger();
    QCOMPARE(fileContent(ini + QStringLiteral(".damaged")), damaged);
    // The file now holds the window's own settings, with the 432 that was loaded before, while the
    // damaged content lives on in the copy.
    QSettings saved(ini, QSettings::IniFormat);
    QCOMPARE(saved.value(QStringLiteral("Plot/numOfSamples")).toInt(), 432);
}

// The native store also reads the organisation-wide file beside the program's own; damage there
// is not the user's store's damage.
void tst_MainWindow::damagedFallbackFileKeepsUserStore()
{
    destroyWindow();
    const QString path = std::unique_ptr<QSettings>(nativeStore())->fileName();
    // Without an application name QSettings gives the file that all programs of the organisation
    // share.
    const QString fallback =
            QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("devoruvuz"))
                    .fileName();
    // Were both paths the same, the second write below would replace the user's settings.
    QVERIFY(fallback != path);
    const QByteArray own = "[Commands]\n"
                           "command\\1\\data=AT\n"
                           "command\\1\\name=Reset device\n"
                           "command\\1\\type=ascii\n"
                           "command\\2\\data=0D 0A\n"
                           "command\\2\\name=Line end\n"
                           "command\\2\\type=hex\n"
                           "command\\size=2\n\n"
                           "[Record]\n"
                           "separator=\";\"\n";
    const QByteArray damaged = "[Commands]\nx=" + hugeListValue + "\n";
    QFile::remove(path + QStringLiteral(".damaged")); // kept by an earlier test
    writeContent(path, own);
    writeContent(fallback, damaged);
    // Runs on every way out, also when a check returns early. Left in place, the damaged file
    // would be read by the windows of later tests, as emptying the native store clears only the
    // program's own file.
    const auto removeFallback = qScopeGuard([&] { QFile::remove(fallback); });

    // Turns each command row into one text of name, data and mode, such as "Reset device=AT
    // ascii", so that content, number and order are compared in one go.
    const auto commands = [this] {
        QStringList rows;
        for (const CommandWidget *row : m_window->findChildren<CommandWidget *>()) {
            rows << row->name() + QLatin1Char('=') + row->commandText()
                            + (row->isASCIIMode() ? QStringLiteral(" ascii")
                                                  : QStringLiteral(" hex"));
        }
        return rows;
    };
    const QStringList expected{ QStringLiteral("Reset device=AT ascii"),
        QStringLiteral("Line end=0D 0A hex") };
    {
        StderrCapture err;
        createWindow();
        // The message has to name the file that is damaged, so the user looks in the right place.
        QVERIFY2(err.text().contains(
                         "[Error] Settings group \"Commands\" in \"" + fallback.toUtf8() + "\""),
                err.text().constData());
        // The closing quote is part of the search, so it finds the user's own file named in full
        // and not a longer path that begins the same way.
        QVERIFY2(!err.text().contains(path.toUtf8() + '"'), err.text().constData());
    }
    QCOMPARE(commands(), expected);
    QCOMPARE(m_window->findChild<QLineEdit *>(QStringLiteral("leSeparator"))->text(),
            QStringLiteral(";"));
    // Neither file is the program's to set aside for this.
    QVERIFY(!QFile::exists(path + QStringLiteral(".damaged")));
    QVERIFY(!QFile::exists(fallback + QStringLiteral(".damaged")));

    destroyWindow();
    QCOMPARE(fileContent(fallback), damaged);
    // Opened by path, this object reads the one file without the shared one, so the values below
    // are certain to be in the user's store.
    QSettings saved(path, QSettings::IniFormat);
    QCOMPARE(saved.value(QStringLiteral("Commands/command/size")).toInt(), 2);
    QCOMPARE(saved.value(QStringLiteral("Commands/command/1/name")).toString(),
            QStringLiteral("Reset device"));
    QCOMPARE(saved.value(QStringLiteral("Commands/command/1/data")).toString(),
            QStringLiteral("AT"));
    QCOMPARE(saved.value(QStringLiteral("Commands/command/2/type")).toString(),
            QStringLiteral("hex"));
    QCOMPARE(saved.value(QStringLiteral("Commands/command/2/data")).toString(),
            QStringLiteral("0D 0A"));
    QCOMPARE(saved.value(QStringLiteral("Record/separator")).toString(), QStringLiteral(";"));
    // The damaged entry of the shared file must not be copied into the user's store when it is
    // saved.
    QVERIFY(!saved.contains(QStringLiteral("Commands/x")));

    // The saved commands have to load again while the damaged file is still there; the guard
    // removes it at the end of the test.
    createWindow();
    QCOMPARE(commands(), expected);
}

void tst_MainWindow::foreignSettingsFileChangesNothing_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("another program's file") << QByteArray("[General]\nfoo=bar\n");
    QTest::newRow("empty file") << QByteArray();
    // The fixed seed gives the same 4096 bytes in each run, so a failure can be repeated.
    QByteArray noise(4096, '\0');
    QRandomGenerator generator(21);
    for (char &byte : noise)
        byte = char(generator.bounded(256));
    QTest::newRow("random bytes") << noise;
}

void tst_MainWindow::foreignSettingsFileChangesNothing()
{
    QFETCH(QByteArray, content);

    apply(m_window.get(), first);
    auto *panel = m_window->findChild<CommandPanel *>();
    // With a second command, a load that put the commands back to their default would show in the
    // count.
    panel->newCommandAction()->trigger();
    // Read anew instead of using `first`, because adding the command has switched the current tab
    // from 2 to 3.
    const Changeable current = read(m_window.get());
    const QString ini = m_dir.filePath(QStringLiteral("foreign.ini"));
    writeContent(ini, content);

    const QString before = logText();
    answerFileDialog(ini);
    action("actionLoadSettings")->trigger();
    QCOMPARE(panel->numOfCommands(), 2u);
    QVERIFY(read(m_window.get()) == current);
    // Apart from the file dialog's own warnings.
    QStringList lines = logText().mid(before.size()).trimmed().split(QLatin1Char('\n'));
    lines.removeAll(QStringLiteral("[Warning] This plugin does not support propagateSizeHints()"));
    // One warning and nothing else: the file is refused as a whole, without complaints about
    // single values.
    QCOMPARE(lines,
            QStringList(QStringLiteral("[Warning] Settings file \"%1\" holds no settings of this "
                                       "program; nothing is changed")
                                .arg(ini)));
    QCOMPARE(fileContent(ini), content);
}

void tst_MainWindow::unwritableSettingsFileIsReported()
{
    // A plain file stands where a folder is needed, so nothing can be created below it. Unlike
    // taken-away permissions, this also holds for a user with full rights.
    const QString blocker = m_dir.filePath(QStringLiteral("not-a-folder"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // Message boxes only ask: a failure is a log line, with no box to close.
    auto boxes = std::make_shared<int>(0);
    QTimer watcher;
    watcher.setInterval(20);
    // Counts and closes any message box that comes up. Left open, a box would hold trigger() in
    // its own event loop, and the test would hang instead of failing. The file dialog is modal
    // too, but it is no QMessageBox and is left alone.
    connect(&watcher, &QTimer::timeout, this, [boxes] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            ++*boxes;
            box->close();
        }
    });
    watcher.start();
    answerFileDialog(blocker + QStringLiteral("/settings.ini"));
    action("actionSaveSettings")->trigger();
    QTest::qWait(300); // no box may come up: a fixed wait
    QCOMPARE(*boxes, 0);
    QVERIFY(logText().contains(QStringLiteral("[Error] Could not save the settings to")));
}

void tst_MainWindow::unwritableNativeStoreIsReportedAtExit()
{
    const QString blocker = m_dir.filePath(QStringLiteral("config-blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // setPath() affects QSettings objects made after it, so the running window has loaded from the
    // usual place and the save at exit meets the blocked one. cleanup() sets the path back.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker);

    // The window is going away, so the failure can be read from standard error and no longer from
    // the log pane.
    StderrCapture err;
    destroyWindow();
    QVERIFY(err.text().contains("[Error] Could not save the settings to"));
}

void tst_MainWindow::nativeStoreWithFormatErrorIsSavedAtExit()
{
    // Damaged while the program runs (edited by hand): the exit reads it before writing it.
    const QString path = std::unique_ptr<QSettings>(nativeStore())->fileName();
    // The group's closing bracket is left out, which QSettings reports as a format error.
    writeContent(path, "[Plot\nnumOfSamples=321\n");
    // Differs from the 321 in the file, so the result tells whose value was kept.
    m_window->findChild<QSpinBox *>(QStringLiteral("spNumOfSamples"))->setValue(654);

    StderrCapture err;
    destroyWindow();
    QVERIFY2(!err.text().contains("[Error]"), err.text().constData());
    // Values read from an INI file come back as text, hence the comparison with a string.
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("Plot/numOfSamples")),
            QVariant(QStringLiteral("654")));
}

void tst_MainWindow::closeWithUnsavedSnapshotsAsks()
{
    m_window->findChild<QToolBar *>(QStringLiteral("tbPlot"))->actions().value(2)->trigger();

    QString question;
    answerMessageBox(QMessageBox::Cancel, &question);
    // close() gives false when the window refuses, which it does after Cancel.
    QVERIFY(!m_window->close());
    QCOMPARE(question,
            QStringLiteral("There are un-saved snapshots. If you "
                           "close you will loose the data."));
    QVERIFY(m_window->isVisible());

    // The same snapshot is still unsaved, so the second attempt asks again and needs an answer of
    // its own.
    answerMessageBox(QMessageBox::Discard);
    QVERIFY(m_window->close());
}

void tst_MainWindow::logTabStatusBarAndStandardError()
{
    StderrCapture err;
    qWarning() << "x";
    qCritical() << "Opening file" << QStringLiteral("a.csv");
    qDebug() << "quiet";

    const QStringList lines = logText().split(QLatin1Char('\n'));
    QVERIFY(lines.size() >= 3);
    // Only the last three lines are compared, since the window may have logged something before.
    QCOMPARE(lines.mid(lines.size() - 3),
            QStringList({ "[Warning] x", "[Error] Opening file \"a.csv\"", "[Debug] quiet" }));
    // The debug line does not replace the critical one in the status bar.
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Opening file \"a.csv\""));
    // The capture began right before the three messages, so its text is compared as a whole. Debug
    // messages go there as well.
    QCOMPARE(
            err.text(), QByteArray("[Warning] x\n[Error] Opening file \"a.csv\"\n[Debug] quiet\n"));
}

void tst_MainWindow::logTabKeepsNewestLines()
{
    const int flood = MainWindow::maxLogLines + 50;
    StderrCapture err;
    for (int i = 0; i < flood; i++)
        qWarning("line %d", i);
    // Called for its wait: afterwards the pane has taken all pending lines.
    logText();
    auto *log = m_window->findChild<QPlainTextEdit *>(QStringLiteral("ptLog"));
    QCOMPARE(log->blockCount(), MainWindow::maxLogLines);
    QCOMPARE(log->document()->lastBlock().text(),
            QStringLiteral("[Warning] line %1").arg(flood - 1));
    QCOMPARE(log->document()->firstBlock().text(),
            QStringLiteral("[Warning] line %1").arg(flood - MainWindow::maxLogLines));
    // The limit applies to the pane only; standard error gets every line.
    QCOMPARE(err.text().count('\n'), flood);
}

void tst_MainWindow::logTabTakesFloodInOneGo()
{
    // Appending line by line costs far more than the lines: what arrived goes in at once.
    logText();
    auto *log = m_window->findChild<QPlainTextEdit *>(QStringLiteral("ptLog"));
    // Each edit of the document emits contentsChange, so the number of signals tells how many
    // steps were used to put the text in.
    QSignalSpy inserts(log->document(), &QTextDocument::contentsChange);
    QSignalSpy shown(m_window->statusBar(), &QStatusBar::messageChanged);
    StderrCapture err;
    for (int i = 0; i < 1000; i++)
        qWarning("flood %d", i);
    qDebug("quiet");
    QStringList expected;
    for (int i = 0; i < 1000; i++)
        expected.append(QStringLiteral("[Warning] flood %1").arg(i));
    expected.append(QStringLiteral("[Debug] quiet"));
    const QStringList lines = logText().split(QLatin1Char('\n'));
    QCOMPARE(lines.mid(lines.size() - expected.size()), expected);
    // Adding line by line would give over a thousand edits for these 1001 lines.
    QVERIFY2(inserts.size() <= 2, QByteArray::number(inserts.size()));
    // The status bar shows the last message of the batch only.
    QCOMPARE(shown.size(), 1);
    // The debug message came later but does not show in the status bar, so the last warning stays.
    QCOMPARE(shown[0][0].toString(), QStringLiteral("flood 999"));
    QCOMPARE(err.text().count('\n'), 1001);
}

void tst_MainWindow::logTabKeepsScrolledBackViewStill_data()
{
    // linesBack is the distance from the bottom in steps of the scroll bar, batch the number of
    // messages in each frame, elsewhere whether another tab is shown while they arrive, and
    // wrapped whether the lines are too long for one row.
    QTest::addColumn<int>("linesBack");
    QTest::addColumn<int>("batch");
    QTest::addColumn<bool>("elsewhere");
    QTest::addColumn<bool>("wrapped");
    QTest::newRow("at the bottom") << 0 << 1 << false << false;
    QTest::newRow("at the bottom, a batch of 50") << 0 << 50 << false << false;
    QTest::newRow("at the bottom, another tab shown") << 0 << 1 << true << false;
    QTest::newRow("at the bottom, wrapped lines") << 0 << 1 << false << true;
    QTest::newRow("far back") << 5000 << 1 << false << false;
    QTest::newRow("far back, a batch of 50") << 5000 << 50 << false << false;
    QTest::newRow("one line back, a batch of 5") << 1 << 5 << false << false;
    QTest::newRow("far back, another tab shown") << 5000 << 1 << true << false;
    QTest::newRow("far back, wrapped lines") << 5000 << 1 << false << true;
}

// Once the pane is full every new line removes the oldest: a view scrolled back keeps showing the
// same lines, and a view at the bottom keeps showing the newest, also when the user looked at
// another tab meanwhile.
void tst_MainWindow::logTabKeepsScrolledBackViewStill()
{
    QFETCH(int, linesBack);
    QFETCH(int, batch);
    QFETCH(bool, elsewhere);
    QFETCH(bool, wrapped);
    auto *log = m_window->findChild<QPlainTextEdit *>(QStringLiteral("ptLog"));
    auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    // Gives the whole text of the line at the upper left corner, whichever of its wrapped rows is
    // on top there.
    const auto topLine = [log] { return log->cursorForPosition(QPoint(0, 0)).block().text(); };
    const auto bottomLine = [log] {
        return log->cursorForPosition(QPoint(0, log->viewport()->height() - 1)).block().text();
    };
    // Words enough for several lines of the pane each.
    const QString words = wrapped ? QStringLiteral(" word").repeated(200) : QString();
    StderrCapture err;
    tabs->setCurrentWidget(log->parentWidget());
    // Fills the pane to its limit, so that from here on each new line pushes out the oldest.
    for (int i = 0; i < MainWindow::maxLogLines; i++)
        qWarning().noquote() << QStringLiteral("line %1").arg(i) + words;
    logText();
    QScrollBar *bar = log->verticalScrollBar();
    // The oldest lines, shown once, have their height known when they go.
    bar->setValue(0);
    log->viewport()->repaint();
    // Makes sure that the words do wrap at the pane's present width; otherwise the row would test
    // the same as the unwrapped ones.
    if (wrapped)
        QVERIFY(log->document()->firstBlock().lineCount() > 1);
    bar->setValue(bar->maximum() - linesBack);
    const QString shown = topLine();
    // The view has to start on one of the filling lines for the comparison at the end to mean
    // anything.
    QVERIFY(shown.startsWith(QLatin1String("[Warning] line ")));
    if (elsewhere)
        tabs->setCurrentIndex(0);

    QString newest;
    // Three frames with up to 50 messages remove 150 lines at most. The line on view must not be
    // among those oldest ones, or it could not stay in sight.
    for (int frame = 0; frame < 3; frame++) {
        for (int i = 0; i < batch; i++) {
            newest = QStringLiteral("[Warning] more %1 %2").arg(frame).arg(i);
            // Cuts off "[Warning] ", which is 10 characters long, because the message handler adds
            // it again.
            qWarning().noquote() << newest.mid(10);
        }
        // Waits for the pane here, so the batches go in one after the other and not as one.
        logText();
    }
    tabs->setCurrentWidget(log->parentWidget());
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(log->blockCount(), MainWindow::maxLogLines);
    if (linesBack == 0) {
        QCOMPARE(bottomLine(), newest);
        // Being at the end of the scroll range matters as well: that is what makes the view follow
        // the next lines.
        QCOMPARE(bar->value(), bar->maximum());
    } else {
        QCOMPARE(topLine(), shown);
    }
}

void tst_MainWindow::logTabCutsLongLines_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("cut");
    // The prefix "[Warning] " takes 10 characters. With maxShownLength - 10 commas the line
    // reaches the limit exactly, and one comma more is over it.
    QTest::newRow("at the limit") << LogPane::maxShownLength - 10 << false;
    QTest::newRow("over it") << LogPane::maxShownLength - 9 << true;
    QTest::newRow("a 64 KiB line quoted") << 65536 << true;
}

void tst_MainWindow::logTabCutsLongLines()
{
    // The pane's memory stays bounded whatever the lines; standard error gets them whole.
    QFETCH(int, length);
    QFETCH(bool, cut);
    const QString msg(length, QLatin1Char(','));
    StderrCapture err;
    qWarning().noquote() << msg;
    const QString line = QStringLiteral("[Warning] ") + msg;
    // Takes the last line of the log, the one just written.
    const QString shown = logText().section(QLatin1Char('\n'), -1);
    if (cut) {
        QCOMPARE(shown,
                line.left(LogPane::maxShownLength)
                        + QStringLiteral("… (%1 characters in all)").arg(line.size()));
    } else {
        QCOMPARE(shown, line);
    }
    // The status bar shows the message without its prefix, cut the same way.
    const QString status = m_window->statusBar()->currentMessage();
    // Without the prefix the message has 10 characters more to spare: in the row "over it" it is 9
    // below the limit and shows whole here, although the pane's line is cut.
    if (msg.size() > LogPane::maxShownLength) {
        QCOMPARE(status,
                msg.left(LogPane::maxShownLength)
                        + QStringLiteral("… (%1 characters in all)").arg(msg.size()));
    } else {
        QCOMPARE(status, msg);
    }
    // Standard error gets the line uncut, whatever the pane and the status bar show.
    QVERIFY(err.text().endsWith(line.toUtf8() + '\n'));
}

void tst_MainWindow::cutLineCountsCharacters_data()
{
    // A text of `repeat` times `piece`, each piece `characters` characters to a reader.
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("repeat");
    QTest::addColumn<int>("characters");
    QTest::newRow("commas") << QStringLiteral(",") << 3000 << 1;
    // Five code units but four characters, since CR LF counts as one; the thousand repeats are
    // told as 4000.
    QTest::newRow("Latin-1 with CR LF") << QStringLiteral("\u00e9t\u00e9\r\n") << 1000 << 4;
    QTest::newRow("emoji") << QStringLiteral("\U0001F600") << 1500 << 1;
    QTest::newRow("emoji with skin tone") << QStringLiteral("\U0001F44D\U0001F3FD") << 600 << 1;
    // Three emoji held together by two joiners: eight code units that a reader sees as one
    // character.
    QTest::newRow("family emoji") << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")
                                  << 300 << 1;
    QTest::newRow("flags") << QStringLiteral("\U0001F1E9\U0001F1EA") << 600 << 1;
    QTest::newRow("combining accents") << QStringLiteral("e\u0301a\u0300") << 600 << 2;
    // 3001 code units and 3000 characters, with the joined pair at the very end of the text.
    QTest::newRow("commas, an accent last")
            << QString(2999, QLatin1Char(',')) + QStringLiteral("e\u0301") << 1 << 3000;
    // Three jamo that combine into one syllable.
    QTest::newRow("Hangul jamo") << QStringLiteral("\u1112\u1161\u11AB") << 1000 << 1;
    QTest::newRow("CJK and ASCII") << QStringLiteral("\u4E2D\u6587 ok") << 600 << 5;
}

// The full length of a cut line is told in characters as the reader counts them, not in code
// units.
void tst_MainWindow::cutLineCountsCharacters()
{
    QFETCH(QString, piece);
    QFETCH(int, repeat);
    QFETCH(int, characters);
    const QString text = piece.repeated(repeat);
    // A text within the limit is not cut and would have no count at its end to check.
    QVERIFY(text.size() > LogPane::maxShownLength);
    const QString shown = LogPane::shownText(text);
    const QString tail = QStringLiteral("… (%1 characters in all)").arg(repeat * characters);
    QVERIFY2(shown.endsWith(tail), qPrintable(shown.right(40)));
    // What precedes the count has to be an unchanged beginning of the text. Where exactly the cut
    // falls is left open.
    QVERIFY(text.startsWith(shown.left(shown.size() - tail.size())));
}

void tst_MainWindow::destroyedWindowGetsNoMessages()
{
    // Messages raised while the window goes away, and after, reach standard error
    // only.
    StderrCapture err;
    auto *log = m_window->findChild<QPlainTextEdit *>(QStringLiteral("ptLog"));
    // Starts as true, so the test also fails if the lambda that sets it never runs.
    bool shownWhileDestroying = true;
    // The plots go early in the destructor, while the log pane still exists.
    auto *plot = m_window->findChild<QWidget *>(QStringLiteral("plotArea"))->findChild<QwtPlot *>();
    connect(plot, &QObject::destroyed, this, [log, &shownWhileDestroying] {
        qWarning("while destroying");
        shownWhileDestroying = log->toPlainText().contains(QStringLiteral("while destroying"));
    });
    // This message comes while the pane itself is being destroyed, so handing it to the pane would
    // touch an object that is half gone.
    connect(log, &QObject::destroyed, this, [] { qWarning("log pane gone"); });
    // Not destroyWindow(), which sets the sink to null by itself: the last check is to show that
    // the window's destruction does so.
    m_window.reset();
    qWarning("after");
    // A message from another thread could be passed on through the event loop. Waiting for the
    // thread and then processing events gives such a delivery the chance to happen within the
    // test.
    QThread *thread = QThread::create([] { qWarning("from a worker"); });
    thread->start();
    QVERIFY(thread->wait(5000));
    delete thread;
    QCoreApplication::processEvents();
    const QByteArray written = err.text();
    QVERIFY(!shownWhileDestroying);
    QVERIFY(written.contains("[Warning] while destroying\n"));
    QVERIFY(written.contains("[Warning] log pane gone\n"));
    QVERIFY(written.contains("[Warning] after\n"));
    QVERIFY(written.contains("[Warning] from a worker\n"));
    QCOMPARE(logSink(), nullptr);
}

// The window listens to `watcher` and records three binary samples from its port to `record`.
bool tst_MainWindow::recordThreeSamples(TerminationWatcher &watcher, const QString &record)
{
    // The window is the receiver, so the connection ends with it and a watcher that lives longer
    // has nothing to call.
    connect(&watcher, &TerminationWatcher::terminationRequested, m_window.get(),
            &MainWindow::onTerminationRequested);
    // Gives the channel the name "Volts", which becomes the header of the record, and 500 samples.
    // It also chooses the ASCII format, so the binary one is clicked after it.
    apply(m_window.get(), first);
    m_window->findChild<QRadioButton *>(QStringLiteral("rbBinary"))->click();
    if (!openPort())
        return false;
    startRecording(record);
    return sendAndWait(QByteArray("\x01\x02\x03", 3), 0, 3);
}

void tst_MainWindow::terminationSignalClosesLikeQuit()
{
    TerminationWatcher watcher;
    const QString record = m_dir.filePath(QStringLiteral("terminated.csv"));
    QVERIFY(recordThreeSamples(watcher, record));

    // The handler only passes the request on; the window closes when the event loop gets to it,
    // hence the retry below. There is no unsaved snapshot, so nothing is asked.
    QCOMPARE(::raise(SIGTERM), 0);
    QTRY_VERIFY(!m_window->isVisible());
    destroyWindow();

    QCOMPARE(fileContent(record), QByteArray("Volts\n1\n2\n3\n"));
    std::unique_ptr<QSettings> store(nativeStore());
    // 500 comes from `first`, so ending by a signal saves the settings just as quitting does.
    QCOMPARE(store->value(QStringLiteral("Plot/numOfSamples")).toInt(), 500);
}

void tst_MainWindow::recordIsOnDiskWhileCloseAsks_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer");
    // Four ways to close with two answers each, eight rows in all.
    for (const char *how : { "SIGTERM", "SIGINT", "File > Quit", "window close" }) {
        QTest::addRow("%s, cancel", how) << QString::fromLatin1(how) << int(QMessageBox::Cancel);
        QTest::addRow("%s, discard", how) << QString::fromLatin1(how) << int(QMessageBox::Discard);
    }
}

// With unsaved snapshots a close asks first, and a logout may kill the program while the
// question is up: by then the record file holds every sample read. The recording ends only with
// the program; after Cancel it goes on into the same file.
void tst_MainWindow::recordIsOnDiskWhileCloseAsks()
{
    QFETCH(QString, how);
    QFETCH(int, answer);
    TerminationWatcher watcher;
    const QString record = m_dir.filePath(QStringLiteral("asked.csv"));
    QVERIFY(recordThreeSamples(watcher, record));
    // The unsaved snapshot is what makes the close ask.
    m_window->findChild<QToolBar *>(QStringLiteral("tbPlot"))->actions().value(2)->trigger();

    QByteArray recordWhenAsked;
    QByteArray recordWhileAsking;
    bool recordingWhileAsking = false;
    bool asked = false;
    // Set up before the close, which blocks in the question. The lambda runs while the question is
    // up and stores what it sees in the locals above, to be compared after the answer.
    answerModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        asked = true;
        // Read before another byte is sent, so it shows what was on disk at the moment of asking.
        recordWhenAsked = fileContent(record);
        recordingWhileAsking = recordAction()->isChecked();
        // What comes while the question is up goes to the file at once.
        if (sendAndWait(QByteArray("\x04", 1), 0, 4))
            recordWhileAsking = fileContent(record);
        // The answer comes last, as the click ends the question and lets the close go on or be
        // given up.
        box->button(QMessageBox::StandardButton(answer))->click();
    });
    if (how == QLatin1String("SIGTERM"))
        QCOMPARE(::raise(SIGTERM), 0);
    else if (how == QLatin1String("SIGINT"))
        QCOMPARE(::raise(SIGINT), 0);
    else if (how == QLatin1String("File > Quit"))
        action("actionQuit")->trigger();
    else
        m_window->close();
    // After a signal the question comes up only when the event loop runs, which this wait does.
    // The two other ways have asked and been answered by now.
    QTRY_VERIFY(asked);
    QCOMPARE(recordWhenAsked, QByteArray("Volts\n1\n2\n3\n"));
    QCOMPARE(recordWhileAsking, QByteArray("Volts\n1\n2\n3\n4\n"));
    QVERIFY(recordingWhileAsking);

    if (answer == QMessageBox::Discard) {
        // Discard closes the window. The record is then complete with the fourth sample, the one
        // that came during the question.
        QTRY_VERIFY(!m_window->isVisible());
        destroyWindow();
        QCOMPARE(fileContent(record), QByteArray("Volts\n1\n2\n3\n4\n"));
        return;
    }
    QVERIFY(m_window->isVisible());
    QVERIFY(recordAction()->isChecked());
    // After Cancel the port and the recording both go on, and the two new bytes are added to the
    // same file.
    QVERIFY(sendAndWait(QByteArray("\x05\x06", 2), 0, 6));
    // The recording is still on here, so the window's destruction has to finish the file.
    destroyWindow();
    QCOMPARE(fileContent(record), QByteArray("Volts\n1\n2\n3\n4\n5\n6\n"));
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
