#include "mainwindow.h"

#include "framebuffer.h"
#include "logpane.h"
#include "plotmanager.h"
#include "settingnames.h"
#include "settingsstore.h"
#include "snapshot.h"
#include "storedvalue.h"
#include "ui_aboutdialog.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMap>
#include <QMessageBox>
#include <QSettings>
#include <QStringList>
#include <QUrl>

#include <memory>

const char BUG_REPORT_URL[] = "https://devoruvuz.example.org/issues";

namespace {

// Name stored under "activePanel" for each panel tab; "Record" and "Log" are not restored.
const QMap<int, QString> panelSettingMap = {
    { 0, QStringLiteral("Port") },
    { 1, QStringLiteral("DataFormat") },
    { 2, QStringLiteral("Plot") },
    { 3, QStringLiteral("Commands") },
};

/// Whether `settings` holds a group of this program (another program's INI file holds none).
bool holdsProgramSettings(const QSettings *settings)
{
    const QStringList groups = settings->childGroups();
    for (const char *group : { SettingGroup_MainWindow, SettingGroup_Port, SettingGroup_DataFormat,
                 SettingGroup_Binary, SettingGroup_ASCII, SettingGroup_CustomFrame,
                 SettingGroup_Channels, SettingGroup_Plot, SettingGroup_Commands,
                 SettingGroup_Record }) {
        if (groups.contains(QLatin1String(group)))
            return true;
    }
    return false;
}

const char settingsOrganization[] = "devoruvuz";
const char settingsApplication[] = "devoruvuz";

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), m_ui(new Ui::MainWindow)
{
    m_ui->setupUi(this);
    m_logPane = new LogPane(m_ui->ptLog, m_ui->statusBar, maxLogLines);
    m_plotMan = new PlotManager(m_ui->plotArea, m_channelMan.infoModel());

    placePanels();
    setupAboutDialog();
    connectParts();
    sizeChannels();
    connectRateAndDemo();
    loadStartupSettings();

    // Last, so that the command made for an empty store does not switch to the "Commands" tab.
    connect(m_commandPanel.newCommandAction(), &QAction::triggered, this,
            [this] { m_ui->tabWidget->setCurrentWidget(&m_commandPanel); });
}

// The panels in front of the "Log" tab, the parts' tool bars and menus, the View menu and the
// rate label of the status bar.
void MainWindow::placePanels()
{
    m_ui->tabWidget->insertTab(0, &m_portControl, QStringLiteral("Port"));
    m_ui->tabWidget->insertTab(1, &m_dataFormatPanel, QStringLiteral("Data Format"));
    m_ui->tabWidget->insertTab(2, &m_plotControlPanel, QStringLiteral("Plot"));
    m_ui->tabWidget->insertTab(3, &m_commandPanel, QStringLiteral("Commands"));
    m_ui->tabWidget->insertTab(4, &m_recordPanel, QStringLiteral("Record"));
    m_ui->tabWidget->setCurrentIndex(0);

    addToolBar(m_portControl.toolBar());
    addToolBar(m_recordPanel.toolbar());

    m_ui->plotToolBar->addAction(m_snapshotMan.takeSnapshotAction());

    menuBar()->insertMenu(m_ui->menuHelp->menuAction(), m_snapshotMan.menu());
    menuBar()->insertMenu(m_ui->menuHelp->menuAction(), m_commandPanel.menu());

    // The window layout is saved and restored under these names.
    m_portControl.toolBar()->setObjectName(QStringLiteral("tbPortControl"));
    m_ui->plotToolBar->setObjectName(QStringLiteral("tbPlot"));

    for (QAction *action : m_plotMan->menuActions())
        m_ui->menuView->addAction(action);
    m_ui->menuView->addSeparator();
    QMenu *toolbarsMenu = m_ui->menuView->addMenu(tr("Toolbars"));
    toolbarsMenu->addAction(m_ui->plotToolBar->toggleViewAction());
    toolbarsMenu->addAction(m_portControl.toolBar()->toggleViewAction());

    m_spsLabel.setText(QStringLiteral("0sps"));
    m_spsLabel.setToolTip(tr("samples per second (per channel)"));
    m_ui->statusBar->addPermanentWidget(&m_spsLabel);
}

// Where several of these listen to one signal, they run in the order they are made here, after
// the connections that the sender's own part made.
void MainWindow::connectParts()
{
    connect(&m_commandPanel, &CommandPanel::focusRequested, this,
            [this] { m_ui->tabWidget->setCurrentWidget(&m_commandPanel); });

    connect(m_ui->actionHelpAbout, &QAction::triggered, &m_aboutDialog, &QWidget::show);
    connect(m_ui->actionReportBug, &QAction::triggered, this, [] {
        const QUrl url(QString::fromLatin1(BUG_REPORT_URL), QUrl::TolerantMode);
        // Without a web browser there is nothing to open the page with: say so.
        if (!QDesktopServices::openUrl(url))
            qWarning() << "Could not open the web page" << url.toString();
    });
    connect(m_ui->actionExportCsv, &QAction::triggered, this, &MainWindow::onExportCsv);
    connect(m_ui->actionSaveSettings, &QAction::triggered, this, &MainWindow::onSaveSettings);
    connect(m_ui->actionLoadSettings, &QAction::triggered, this, &MainWindow::onLoadSettings);
    // Ctrl+Q also quits while a snapshot window or the About dialog is active.
    m_ui->actionQuit->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_ui->actionQuit, &QAction::triggered, this, &QWidget::close);

    connect(&m_portControl, &PortControl::portToggled, this, &MainWindow::onPortToggled);
    connect(&m_plotControlPanel, &PlotControlPanel::numOfSamplesChanged, this,
            &MainWindow::onNumOfSamplesChanged);
    connect(&m_plotControlPanel, &PlotControlPanel::numOfSamplesChanged, m_plotMan,
            &PlotManager::onNumOfSamplesChanged);
    connect(&m_plotControlPanel, &PlotControlPanel::scaleChanged, m_plotMan, &PlotManager::setAxis);
    // By signature on purpose: keep this form.
    connect(m_ui->actionClear, SIGNAL(triggered(bool)), this, SLOT(clearPlot()));
    connect(m_snapshotMan.takeSnapshotAction(), &QAction::triggered, m_plotMan,
            &PlotManager::flashSnapshotOverlay);
    // By signature on purpose (no selector for the deprecated overload): keep this form.
    connect(&m_serialPort, SIGNAL(error(QSerialPort::SerialPortError)), this,
            SLOT(onPortError(QSerialPort::SerialPortError)));
    connect(&m_channelMan, &ChannelManager::dataAdded, m_plotMan, &PlotManager::replot);
    connect(m_ui->actionPause, &QAction::triggered, &m_channelMan, &ChannelManager::pause);
    connect(&m_recordPanel, &RecordPanel::recordStarted, &m_dataFormatPanel,
            &DataFormatPanel::startRecording);
    connect(&m_recordPanel, &RecordPanel::recordStopped, &m_dataFormatPanel,
            &DataFormatPanel::stopRecording);
    connect(m_ui->actionPause, &QAction::triggered, this,
            [this](bool checked) { applyPauseRule(checked); });
    connect(&m_recordPanel, &RecordPanel::recordPausedChanged, this, [this](bool enabled) {
        if (m_ui->actionPause->isChecked())
            m_dataFormatPanel.pause(!enabled);
    });
    connect(&m_serialPort, &QIODevice::aboutToClose, &m_recordPanel, &RecordPanel::onPortClose);
}

// The buffers get their sizes before the channel count reaches the curves, so the sizing adds no
// curve; the curves of the first channels are added here.
void MainWindow::sizeChannels()
{
    m_channelMan.setNumOfSamples(m_plotControlPanel.numOfSamples());
    m_channelMan.setNumOfChannels(m_dataFormatPanel.numOfChannels());

    connect(&m_dataFormatPanel, &DataFormatPanel::numOfChannelsChanged, &m_channelMan,
            &ChannelManager::setNumOfChannels);
    connect(&m_channelMan, &ChannelManager::numOfChannelsChanged, this,
            &MainWindow::onNumOfChannelsChanged);

    m_plotControlPanel.setChannelInfoModel(m_channelMan.infoModel());
    for (unsigned i = 0; i < m_channelMan.numOfChannels(); i++)
        m_plotMan->addCurve(m_channelMan.channelName(i), m_channelMan.channelBuffer(i));

    m_plotMan->setAxis(
            m_plotControlPanel.autoScale(), m_plotControlPanel.yMin(), m_plotControlPanel.yMax());
}

void MainWindow::connectRateAndDemo()
{
    connect(&m_dataFormatPanel, &DataFormatPanel::samplesPerSecondChanged, this,
            &MainWindow::onSpsChanged);
    connect(m_ui->actionDemoMode, &QAction::toggled, this, &MainWindow::enableDemo);
    // The label follows the action's final state: enableDemo may uncheck the action again from
    // inside this same toggled signal, and the outer, older state must not win.
    connect(m_ui->actionDemoMode, &QAction::toggled, m_plotMan,
            [this] { m_plotMan->showDemoIndicator(m_ui->actionDemoMode->isChecked()); });
}

// Loading drives the parts through their widgets and the connections made before. Without any
// stored command there is one empty command to start with.
void MainWindow::loadStartupSettings()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
            QString::fromLatin1(settingsOrganization), QString::fromLatin1(settingsApplication));
    loadSettingsStore(&settings, true, [this](QSettings *s) { loadAllSettings(s); });

    if (m_commandPanel.numOfCommands() == 0)
        m_commandPanel.newCommandAction()->trigger();
}

MainWindow::~MainWindow()
{
    // A window being destroyed shows no more messages: from here on they go to standard error.
    if (logSink() == this)
        setLogSink(nullptr);

    QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
            QString::fromLatin1(settingsOrganization), QString::fromLatin1(settingsApplication));
    saveSettingsStore(&settings, [this](QSettings *s) { saveAllSettings(s); });

    if (m_serialPort.isOpen())
        m_serialPort.close();

    delete m_plotMan;
    m_plotMan = nullptr;

    delete m_ui;
    m_ui = nullptr;
}

void MainWindow::showLogMessage(QtMsgType type, const QString &line, const QString &msg)
{
    if (!m_ui)
        return;
    m_logPane->add(line, msg, type != QtDebugMsg);
}

void MainWindow::setupAboutDialog()
{
    Ui_AboutDialog aboutUi;
    aboutUi.setupUi(&m_aboutDialog);
    connect(aboutUi.pbAboutQt, &QPushButton::clicked, this, [] { QApplication::aboutQt(); });

    QString text = aboutUi.lbAbout->text();
    text.replace(QStringLiteral("$VERSION_STRING$"), QStringLiteral(VERSION_STRING));
    text.replace(QStringLiteral("$VERSION_REVISION$"), QStringLiteral(VERSION_REVISION));
    aboutUi.lbAbout->setText(text);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!m_snapshotMan.isAllSaved()) {
        // A logout or shutdown may kill the program while the question is up: what was recorded
        // so far goes to the file first, and what comes meanwhile at once. The recording itself
        // goes on until the program ends, into the same file if the user stays.
        m_dataRecorder.flush();
        const bool wasUnbuffered = m_dataRecorder.disableBuffering;
        m_dataRecorder.disableBuffering = true;
        QMessageBox box(QMessageBox::Warning, tr("Closing Devoruvuz"),
                tr("There are un-saved snapshots. If you close you will loose the data."),
                QMessageBox::Discard | QMessageBox::Cancel, this);
        box.setDefaultButton(QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        const bool discard = box.exec() == QMessageBox::Discard;
        m_dataRecorder.disableBuffering = wasUnbuffered;
        if (!discard) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::onTerminationRequested()
{
    // Closing may ask about unsaved snapshots. Asked from within the delivery of the signal's
    // notification, the question's event loop would read the port, and once answered the port
    // would get that delivery's stale read notification, which reads as a removed device.
    QMetaObject::invokeMethod(
            this, [this] { close(); }, Qt::QueuedConnection);
}

void MainWindow::onPortToggled(bool open)
{
    if (open && isDemoRunning())
        enableDemo(false);
    m_ui->actionDemoMode->setEnabled(!open);
}

void MainWindow::onPortError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
        break;
    case QSerialPort::DeviceNotFoundError:
        qCritical() << "Device doesn't exists: " << m_serialPort.portName();
        break;
    case QSerialPort::PermissionError:
        qCritical() << "Permission denied. Either you don't have required privileges or device "
                       "is already opened by another process.";
        break;
    case QSerialPort::OpenError:
        qWarning() << "Device is already opened!";
        break;
    case QSerialPort::ParityError:
        qCritical() << "Parity error detected.";
        break;
    case QSerialPort::FramingError:
        qCritical() << "Framing error detected.";
        break;
    case QSerialPort::BreakConditionError:
        qCritical() << "Break condition is detected.";
        break;
    case QSerialPort::WriteError:
        qCritical() << "An error occurred while writing data.";
        break;
    case QSerialPort::ReadError:
        qCritical() << "An error occurred while reading data.";
        // A line that hung up (the other end closed) fails every read at once: reading on
        // would spin and flood the log, so the port is closed as for a removed device.
        closeLostPort("Closing port on read error: ");
        break;
    case QSerialPort::ResourceError:
        qWarning() << "Port error: resource unavaliable; most likely device removed.";
        closeLostPort("Closing port on resource error: ");
        break;
    case QSerialPort::UnsupportedOperationError:
        qCritical() << "Operation is not supported.";
        break;
    case QSerialPort::UnknownError:
        qCritical() << "Unknown error! Error: " << m_serialPort.errorString();
        break;
    case QSerialPort::TimeoutError:
        qCritical() << "A timeout error occurred.";
        break;
    case QSerialPort::NotOpenError:
        qCritical() << "Device is not open!";
        break;
    default:
        qCritical() << "Unhandled port error: " << error;
        break;
    }
}

void MainWindow::closeLostPort(const char *message)
{
    // Toggling a port that is already closed would open it again, and a removed device would
    // then fail and come back here.
    if (m_serialPort.isOpen()) {
        qWarning() << message << m_serialPort.portName();
        m_portControl.togglePort();
    }
    m_portControl.loadPortList();
}

void MainWindow::onNumOfSamplesChanged(int value)
{
    m_channelMan.setNumOfSamples(unsigned(value));
    m_plotMan->replotNow();
}

void MainWindow::onNumOfChannelsChanged(unsigned value)
{
    const unsigned curves = m_plotMan->numOfCurves();
    if (value > curves) {
        for (unsigned i = curves; i < value; i++)
            m_plotMan->addCurve(m_channelMan.channelName(i), m_channelMan.channelBuffer(i));
    } else if (value < curves) {
        m_plotMan->removeCurves(curves - value);
    }
    m_plotMan->replot();
}

void MainWindow::clearPlot()
{
    for (unsigned i = 0; i < m_channelMan.numOfChannels(); i++)
        m_channelMan.channelBuffer(i)->clear();
    m_plotMan->replotNow();
}

void MainWindow::onSpsChanged(unsigned sps)
{
    m_spsLabel.setText(QString::number(sps) + QStringLiteral("sps"));
}

bool MainWindow::isDemoRunning() const
{
    return m_ui->actionDemoMode->isChecked();
}

void MainWindow::enableDemo(bool enabled)
{
    if (enabled) {
        if (!m_serialPort.isOpen())
            m_dataFormatPanel.enableDemo(true);
        else
            m_ui->actionDemoMode->setChecked(false);
    } else {
        m_dataFormatPanel.enableDemo(false);
        m_ui->actionDemoMode->setChecked(false);
    }
}

// While paused the readers go on only if recording should continue during the pause.
void MainWindow::applyPauseRule(bool paused)
{
    m_dataFormatPanel.pause(paused && !m_recordPanel.recordPaused());
}

void MainWindow::onExportCsv()
{
    const bool wasPaused = m_ui->actionPause->isChecked();
    if (!wasPaused)
        m_ui->actionPause->trigger();

    const QString fileName = QFileDialog::getSaveFileName(this, tr("Export CSV File"));
    if (fileName.isEmpty()) {
        if (!wasPaused)
            m_ui->actionPause->trigger();
        return;
    }

    // Null when memory cannot hold the snapshot; the log says so.
    const std::unique_ptr<Snapshot> snapshot(m_snapshotMan.makeSnapshot());
    if (snapshot)
        snapshot->save(fileName);
}

void MainWindow::onSaveSettings()
{
    const QString fileName = QFileDialog::getSaveFileName(
            this, tr("Save Settings"), QString(), QStringLiteral("INI (*.ini)"));
    if (fileName.isEmpty())
        return;

    QSettings settings(fileName, QSettings::IniFormat);
    saveSettingsStore(&settings, [this](QSettings *s) { saveAllSettings(s); });
}

void MainWindow::onLoadSettings()
{
    const QString fileName = QFileDialog::getOpenFileName(
            this, tr("Load Settings"), QString(), QStringLiteral("INI (*.ini)"));
    if (fileName.isEmpty())
        return;

    QSettings settings(fileName, QSettings::IniFormat);
    loadSettingsStore(&settings, false, [this, &fileName](QSettings *s) {
        if (!holdsProgramSettings(s)) {
            qWarning() << "Settings file" << fileName
                       << "holds no settings of this program; nothing is changed";
            return;
        }
        loadAllSettings(s);
    });
}

void MainWindow::saveAllSettings(QSettings *settings)
{
    saveMWSettings(settings);
    m_portControl.saveSettings(settings);
    m_dataFormatPanel.saveSettings(settings);
    m_channelMan.saveSettings(settings);
    m_plotControlPanel.saveSettings(settings);
    m_plotMan->saveSettings(settings);
    m_commandPanel.saveSettings(settings);
    m_recordPanel.saveSettings(settings);
}

void MainWindow::loadAllSettings(QSettings *settings)
{
    loadMWSettings(settings);
    m_portControl.loadSettings(settings);
    m_dataFormatPanel.loadSettings(settings);
    m_channelMan.loadSettings(settings);
    m_plotControlPanel.loadSettings(settings);
    m_plotMan->loadSettings(settings);
    m_commandPanel.loadSettings(settings);
    m_recordPanel.loadSettings(settings);
}

void MainWindow::saveMWSettings(QSettings *settings)
{
    settings->beginGroup(SettingGroup_MainWindow);
    settings->setValue(SG_MainWindow_Size, size());
    settings->setValue(SG_MainWindow_Pos, pos());
    settings->setValue(SG_MainWindow_ActivePanel,
            panelSettingMap.value(m_ui->tabWidget->currentIndex(), QString()));
    settings->setValue(SG_MainWindow_HidePanels, m_ui->tabWidget->hideAction.isChecked());
    settings->setValue(SG_MainWindow_Maximized, bool(windowState() & Qt::WindowMaximized));
    settings->setValue(SG_MainWindow_State, saveState());
    settings->endGroup();
}

// Reads only: loading a settings file the user picked must leave that file as it was.
void MainWindow::loadMWSettings(QSettings *settings)
{
    settings->beginGroup(SettingGroup_MainWindow);

    // A value that cannot be read leaves the window as it is.
    QSize storedSize;
    if (readValue(settings, SG_MainWindow_Size, &storedSize) && storedSize.isValid())
        resize(storedSize);
    QPoint storedPos;
    if (readValue(settings, SG_MainWindow_Pos, &storedPos))
        move(storedPos);

    const QString activePanel = settings->value(SG_MainWindow_ActivePanel, QString()).toString();
    const int panelIndex = panelSettingMap.key(activePanel, -1);
    if (!activePanel.isEmpty() && panelIndex >= 0)
        m_ui->tabWidget->setCurrentIndex(panelIndex);

    bool hidePanels = false;
    if (readBool(settings, SG_MainWindow_HidePanels, &hidePanels))
        m_ui->tabWidget->hideAction.setChecked(hidePanels);

    bool maximized = false;
    if (readBool(settings, SG_MainWindow_Maximized, &maximized) && maximized)
        showMaximized();

    restoreState(settings->value(SG_MainWindow_State).toByteArray());

    settings->endGroup();
}
