#include "portcontrol.h"

#include "overloadselect.h"
#include "settingnames.h"
#include "storedvalue.h"
#include "ui_portcontrol.h"

#include <QMap>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QSettings>
#include <QtDebug>

namespace {
const QMap<QSerialPort::Parity, QString> paritySettingMap = {
    { QSerialPort::NoParity, QStringLiteral("none") },
    { QSerialPort::OddParity, QStringLiteral("odd") },
    { QSerialPort::EvenParity, QStringLiteral("even") },
};

const char HardwareFlowText[] = "hardware";
const char SoftwareFlowText[] = "software";
const char NoFlowText[] = "none";

// The port reports its name in a form of its own (on Linux without "/dev/"), so a name is
// compared after the same conversion.
QString normalisedPortName(const QString &name)
{
    QSerialPort probe;
    probe.setPortName(name);
    return probe.portName();
}
} // namespace

PortControl::PortControl(QSerialPort *port, QWidget *parent)
    : QWidget(parent),
      m_port(port),
      m_ui(new Ui::PortControl)
{
    m_ui->setupUi(this);

    setupActions();
    setupToolBar();
    setupPortLists();

    m_ui->pbOpenPort->setDefaultAction(&m_openAction);
    m_ui->pbReloadPorts->setDefaultAction(&m_loadPortListAction);

    setupBaudRate();
    setupLineSettings();
    setupOutputLines();

    loadPortList();
    loadBaudRateList();
    // Where the system does not list 9600, no rate is chosen.
    m_ui->cbBaudRate->setCurrentIndex(m_ui->cbBaudRate->findText(
            QStringLiteral("9600"), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void PortControl::setupActions()
{
    m_openAction.setCheckable(true);
    m_openAction.setShortcut(QKeySequence(tr("F12")));
    m_openAction.setToolTip(tr("Open Port"));
    connect(&m_openAction, &QAction::triggered, this, &PortControl::openActionTriggered);

    m_loadPortListAction.setToolTip(tr("Reload port list"));
    connect(&m_loadPortListAction, &QAction::triggered, this, [this]() { loadPortList(); });
}

void PortControl::setupToolBar()
{
    m_portToolBar.addWidget(&m_tbPortList);
    m_portToolBar.addAction(&m_loadPortListAction);
    m_portToolBar.addAction(&m_openAction);
    m_tbPortList.setMinimumWidth(200);
}

// Both port combos show the one port list and follow each other.
void PortControl::setupPortLists()
{
    m_tbPortList.setModel(&m_portList);
    m_ui->cbPortList->setModel(&m_portList);

    // activated(int) comes before activated(QString): the row chosen in one combo is
    // mirrored into the other before selectPort runs.
    connect(m_ui->cbPortList, SELECT<int>::OVERLOAD_OF(&QComboBox::activated), this,
            &PortControl::onCbPortListActivated);
    connect(&m_tbPortList, SELECT<int>::OVERLOAD_OF(&QComboBox::activated), this,
            &PortControl::onTbPortListActivated);
    connect(m_ui->cbPortList, SELECT<const QString &>::OVERLOAD_OF(&QComboBox::activated), this,
            &PortControl::selectPort);
    connect(&m_tbPortList, SELECT<const QString &>::OVERLOAD_OF(&QComboBox::activated), this,
            &PortControl::selectPort);
}

void PortControl::setupBaudRate()
{
    // An editable box completes typed text from its list, and Return takes the completion:
    // a typed 250000 would become 2500000. The rate typed is the rate applied.
    m_ui->cbBaudRate->setCompleter(nullptr);
    connect(m_ui->cbBaudRate, SELECT<const QString &>::OVERLOAD_OF(&QComboBox::activated), this,
            &PortControl::selectBaudRate);
}

// Each button's id is the port's value for it, so a group's checked id goes to the port as is.
void PortControl::setupLineSettings()
{
    m_parityButtons.addButton(m_ui->rbNoParity, QSerialPort::NoParity);
    m_parityButtons.addButton(m_ui->rbEvenParity, QSerialPort::EvenParity);
    m_parityButtons.addButton(m_ui->rbOddParity, QSerialPort::OddParity);
    m_dataBitsButtons.addButton(m_ui->rb8Bits, QSerialPort::Data8);
    m_dataBitsButtons.addButton(m_ui->rb7Bits, QSerialPort::Data7);
    m_dataBitsButtons.addButton(m_ui->rb6Bits, QSerialPort::Data6);
    m_dataBitsButtons.addButton(m_ui->rb5Bits, QSerialPort::Data5);
    m_stopBitsButtons.addButton(m_ui->rb1StopBit, QSerialPort::OneStop);
    m_stopBitsButtons.addButton(m_ui->rb2StopBit, QSerialPort::TwoStop);
    m_flowControlButtons.addButton(m_ui->rbNoFlowControl, QSerialPort::NoFlowControl);
    m_flowControlButtons.addButton(m_ui->rbHardwareControl, QSerialPort::HardwareControl);
    m_flowControlButtons.addButton(m_ui->rbSoftwareControl, QSerialPort::SoftwareControl);
    connect(&m_parityButtons, SELECT<int>::OVERLOAD_OF(&QButtonGroup::buttonClicked), this,
            &PortControl::selectParity);
    connect(&m_dataBitsButtons, SELECT<int>::OVERLOAD_OF(&QButtonGroup::buttonClicked), this,
            &PortControl::selectDataBits);
    connect(&m_stopBitsButtons, SELECT<int>::OVERLOAD_OF(&QButtonGroup::buttonClicked), this,
            &PortControl::selectStopBits);
    connect(&m_flowControlButtons, SELECT<int>::OVERLOAD_OF(&QButtonGroup::buttonClicked), this,
            &PortControl::selectFlowControl);
}

// The DTR and RTS buttons and their LEDs, both lines on to start with. A click sets the
// user's choice, which every opening asks of the port; the LEDs show what the port accepted.
void PortControl::setupOutputLines()
{
    m_ui->ledDTR->turnOn();
    m_ui->ledRTS->turnOn();

    connect(m_ui->pbDTR, &QPushButton::clicked, this, [this]() {
        m_dtrChosen = !m_ui->ledDTR->isOn();
        applyDataTerminalReady();
    });
    connect(m_ui->pbRTS, &QPushButton::clicked, this, [this]() {
        m_rtsChosen = !m_ui->ledRTS->isOn();
        applyRequestToSend();
    });
}

// Each asks the open port for the chosen line state. A line that the port refuses (a pty has
// none, hardware flow control keeps RTS) is not driven: its LED goes out, the choice stays for
// the next opening. While the port is closed the LED shows what the next opening asks for.
void PortControl::applyDataTerminalReady()
{
    m_ui->ledDTR->setOn(m_port->isOpen() ? m_port->setDataTerminalReady(m_dtrChosen) && m_dtrChosen
                                         : m_dtrChosen);
}

void PortControl::applyRequestToSend()
{
    m_ui->ledRTS->setOn(
            m_port->isOpen() ? m_port->setRequestToSend(m_rtsChosen) && m_rtsChosen : m_rtsChosen);
}

PortControl::~PortControl()
{
    delete m_ui;
}

QToolBar *PortControl::toolBar()
{
    return &m_portToolBar;
}

void PortControl::loadPortList()
{
    const QString currentName = m_ui->cbPortList->currentData(PortNameRole).toString();
    m_portList.loadPortList();
    const int row = m_portList.indexOfName(currentName);
    if (row >= 0)
        setCurrentPortRow(row);
}

void PortControl::loadBaudRateList()
{
    m_ui->cbBaudRate->clear();
    const QList<qint32> rates = QSerialPortInfo::standardBaudRates();
    for (qint32 rate : rates)
        m_ui->cbBaudRate->addItem(QString::number(rate));
}

void PortControl::togglePort()
{
    if (m_port->isOpen()) {
        m_port->close();
        applyDataTerminalReady();
        applyRequestToSend();
        qDebug() << "Closed port:" << m_port->portName();
        emit portToggled(false);
    } else {
        const QString text = m_ui->cbPortList->currentText();
        QString name = text;
        const int row = m_portList.indexOf(text);
        if (row >= 0) {
            name = m_portList.item(row)->data(PortNameRole).toString();
        } else if (!text.isEmpty()) {
            // A port the system does not list: keep it for the rest of the run.
            m_portList.appendRow(new PortListItem(text));
            setCurrentPortRow(m_portList.rowCount() - 1);
        }

        m_port->setPortName(name);
        if (m_port->open(QIODevice::ReadWrite)) {
            selectBaudRate(m_ui->cbBaudRate->currentText());
            selectParity(m_parityButtons.checkedId());
            selectDataBits(m_dataBitsButtons.checkedId());
            selectStopBits(m_stopBitsButtons.checkedId());
            selectFlowControl(m_flowControlButtons.checkedId());
            // An error reported on the way may have closed the port again.
            if (m_port->isOpen())
                applyDataTerminalReady();
            if (m_port->isOpen())
                applyRequestToSend();
            if (m_port->isOpen()) {
                qDebug() << "Opened port:" << m_port->portName();
                emit portToggled(true);
            }
        }
    }
    m_openAction.setChecked(m_port->isOpen());
}

void PortControl::selectPort(const QString &portText)
{
    if (!m_port->isOpen())
        return;
    const int row = m_portList.indexOf(portText);
    const QString name = row >= 0 ? m_portList.item(row)->data(PortNameRole).toString() : portText;
    if (normalisedPortName(name) != m_port->portName()) {
        togglePort();
        togglePort();
    }
}

void PortControl::selectBaudRate(const QString &baudRate)
{
    if (!m_port->isOpen())
        return;
    if (!m_port->setBaudRate(baudRate.toInt(), QSerialPort::AllDirections))
        qCritical().noquote() << tr("Can't set baud rate!");
}

void PortControl::selectParity(int parity)
{
    if (!m_port->isOpen())
        return;
    if (!m_port->setParity(QSerialPort::Parity(parity)))
        qCritical().noquote() << tr("Can't set parity option!");
}

void PortControl::selectDataBits(int dataBits)
{
    if (!m_port->isOpen())
        return;
    if (!m_port->setDataBits(QSerialPort::DataBits(dataBits)))
        qCritical().noquote() << tr("Can't set numer of data bits!");
}

void PortControl::selectStopBits(int stopBits)
{
    if (!m_port->isOpen())
        return;
    if (!m_port->setStopBits(QSerialPort::StopBits(stopBits)))
        qCritical().noquote() << tr("Can't set number of stop bits!");
}

void PortControl::selectFlowControl(int flowControl)
{
    if (!m_port->isOpen())
        return;
    if (!m_port->setFlowControl(QSerialPort::FlowControl(flowControl)))
        qCritical().noquote() << tr("Can't set flow control option!");
}

void PortControl::openActionTriggered(bool)
{
    togglePort();
}

void PortControl::onCbPortListActivated(int index)
{
    m_tbPortList.setCurrentIndex(index);
}

void PortControl::onTbPortListActivated(int index)
{
    m_ui->cbPortList->setCurrentIndex(index);
}

void PortControl::setCurrentPortRow(int row)
{
    m_ui->cbPortList->setCurrentIndex(row);
    m_tbPortList.setCurrentIndex(row);
}

QString PortControl::selectedPortName() const
{
    const QString text = m_ui->cbPortList->currentText();
    const int row = m_portList.indexOf(text);
    if (row < 0)
        return text;
    return m_portList.item(row)->data(PortNameRole).toString();
}

QString PortControl::currentParityText() const
{
    return paritySettingMap.value(QSerialPort::Parity(m_parityButtons.checkedId()));
}

QString PortControl::currentFlowControlText() const
{
    switch (m_flowControlButtons.checkedId()) {
    case QSerialPort::HardwareControl:
        return QLatin1String(HardwareFlowText);
    case QSerialPort::SoftwareControl:
        return QLatin1String(SoftwareFlowText);
    default:
        return QLatin1String(NoFlowText);
    }
}

void PortControl::saveSettings(QSettings *settings) const
{
    settings->beginGroup(SettingGroup_Port);
    settings->setValue(SG_Port_SelectedPort, selectedPortName());
    settings->setValue(SG_Port_BaudRate, m_ui->cbBaudRate->currentText());
    settings->setValue(SG_Port_Parity, currentParityText());
    settings->setValue(SG_Port_DataBits, m_dataBitsButtons.checkedId());
    settings->setValue(SG_Port_StopBits, m_stopBitsButtons.checkedId());
    settings->setValue(SG_Port_FlowControl, currentFlowControlText());
    settings->endGroup();
}

void PortControl::restoreBaudRate(const QString &baudRate)
{
    int index = m_ui->cbBaudRate->findText(baudRate, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        // A rate outside the standard list is what the device runs at: dropping it would
        // open the port at another rate and garble the data.
        bool ok = false;
        const int rate = baudRate.toInt(&ok);
        if (ok && rate > 0) {
            m_ui->cbBaudRate->addItem(baudRate);
            index = m_ui->cbBaudRate->count() - 1;
        }
    }
    if (index >= 0)
        m_ui->cbBaudRate->setCurrentIndex(index);
}

void PortControl::loadSettings(QSettings *settings)
{
    if (m_port->isOpen())
        togglePort();

    settings->beginGroup(SettingGroup_Port);

    const QString portName = settings->value(SG_Port_SelectedPort, QString()).toString();
    if (!portName.isEmpty()) {
        const int row = m_portList.indexOfName(portName);
        if (row >= 0)
            setCurrentPortRow(row);
    }

    restoreBaudRate(settings->value(SG_Port_BaudRate, m_ui->cbBaudRate->currentText()).toString());

    const QString parityText = settings->value(SG_Port_Parity, currentParityText()).toString();
    const int parity =
            paritySettingMap.key(parityText, QSerialPort::Parity(m_parityButtons.checkedId()));
    if (QAbstractButton *button = m_parityButtons.button(parity))
        button->setChecked(true);

    const int dataBits = storedInt(settings, SG_Port_DataBits, m_dataBitsButtons.checkedId());
    if (dataBits >= 5 && dataBits <= 8)
        m_dataBitsButtons.button(dataBits)->setChecked(true);

    const int stopBits = storedInt(settings, SG_Port_StopBits, m_stopBitsButtons.checkedId());
    if (stopBits == 1)
        m_ui->rb1StopBit->setChecked(true);
    else if (stopBits == 2)
        m_ui->rb2StopBit->setChecked(true);

    const QString flowControl =
            settings->value(SG_Port_FlowControl, currentFlowControlText()).toString();
    if (flowControl == QLatin1String(HardwareFlowText))
        m_ui->rbHardwareControl->setChecked(true);
    else if (flowControl == QLatin1String(SoftwareFlowText))
        m_ui->rbSoftwareControl->setChecked(true);
    else
        m_ui->rbNoFlowControl->setChecked(true);

    settings->endGroup();
}
