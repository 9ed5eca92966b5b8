#include "commandpanel.h"

#include "commandwidget.h"
#include "settingnames.h"
#include "storedvalue.h"
#include "ui_commandpanel.h"

#include <QIcon>
#include <QScrollBar>
#include <QSerialPort>
#include <QSettings>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>

namespace {
const char AsciiType[] = "ascii";
const char HexType[] = "hex";
// Where the framework keeps the length of a settings array.
const char ArraySizeKey[] = "size";

// The numbers (1-based, ascending) of the elements that the array `key` of the current group
// holds: its "size" alone may claim any number.
QList<int> storedArrayElements(QSettings *settings, const QString &key)
{
    // Each array element is a child group named by its number, while "size" is a plain key and
    // does not show up among them.
    settings->beginGroup(key);
    QList<int> elements;
    for (const QString &group : settings->childGroups()) {
        bool ok = false;
        const int number = group.toInt(&ok);
        if (ok && number > 0)
            elements.append(number);
    }
    settings->endGroup();
    // Group names come as text, where "10" sorts before "2"; loadSettings() needs numeric order to
    // stop at the first number past the size.
    std::sort(elements.begin(), elements.end());
    // Names such as "1" and "01" convert to the same number, which must yield one row only.
    elements.erase(std::unique(elements.begin(), elements.end()), elements.end());
    return elements;
}
} // namespace

CommandPanel::CommandPanel(QSerialPort *port, QWidget *parent)
    : QWidget(parent),
      m_ui(new Ui::CommandPanel),
      m_port(port)
{
    m_ui->setupUi(this);

    // newCommand() adds its rows through this layout, so it has to exist before the first call.
    auto *rowsLayout = new QVBoxLayout(m_ui->scrollAreaWidgetContents);
    rowsLayout->setSpacing(0);

    m_ui->pbNew->setIcon(QIcon(QStringLiteral(":/icons/list-add")));

    // A new row takes the keyboard focus, but the list reaches its new length only over a few
    // layout passes: keep the row with the focus in sight whenever the list's length changes.
    connect(m_ui->scrollArea->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this]() {
        // Climbs from the focused field to the direct child of the list area that contains it,
        // which is the whole row. The result is null if nothing there has had the focus.
        QWidget *row = m_ui->scrollAreaWidgetContents->focusWidget();
        while (row && row->parentWidget() != m_ui->scrollAreaWidgetContents)
            row = row->parentWidget();
        if (row)
            m_ui->scrollArea->ensureWidgetVisible(row, 0, 0);
    });

    connect(m_ui->pbNew, &QPushButton::clicked, this, &CommandPanel::newCommand);
    connect(&m_newCommandAction, &QAction::triggered, this, &CommandPanel::newCommand);

    m_menu.addAction(&m_newCommandAction);
    m_menu.addSeparator();
}

CommandPanel::~CommandPanel()
{
    // The rows die only after this panel's members, with the list area: their destroyed
    // handlers must not reach the list any more.
    for (CommandWidget *command : qAsConst(m_commands))
        disconnect(command, &QObject::destroyed, this, nullptr);
    m_commands.clear();
    delete m_ui;
}

QMenu *CommandPanel::menu()
{
    return &m_menu;
}

QAction *CommandPanel::newCommandAction()
{
    return &m_newCommandAction;
}

unsigned CommandPanel::numOfCommands() const
{
    return unsigned(m_commands.size());
}

CommandWidget *CommandPanel::newCommand()
{
    auto *command = new CommandWidget();
    // Counts the rows ever made, not those present: with "Command 1" and "Command 2", deleting the
    // second makes the next one "Command 3".
    m_commandCounter++;
    command->setName(tr("Command %1").arg(m_commandCounter));
    m_ui->scrollAreaWidgetContents->layout()->addWidget(command);
    command->setFocusToEdit();

    connect(command, &CommandWidget::sendCommand, this, &CommandPanel::sendCommand);
    connect(command, &CommandWidget::focusRequested, this, &CommandPanel::focusRequested);
    m_menu.addAction(command->sendAction());
    m_commands.append(command);

    // Inside ~QObject the row is no longer a CommandWidget (a cast would give null), so the
    // pointer is captured here.
    connect(command, &QObject::destroyed, this,
            [this, command]() { m_commands.removeOne(command); });
    return command;
}

void CommandPanel::sendCommand(const QByteArray &command)
{
    if (!m_port->isOpen()) {
        qCritical().noquote() << tr("Port is not open!");
        return;
    }
    // A negative result is an error; otherwise the port has taken bytes into its write buffer and
    // sends them later.
    if (m_port->write(command) < 0)
        qCritical().noquote() << tr("Send command failed!");
}

void CommandPanel::saveSettings(QSettings *settings) const
{
    settings->beginGroup(SettingGroup_Commands);
    // Writes the size even for an empty list. Elements of a longer list saved earlier may remain
    // beyond it, and loadSettings() ignores them.
    settings->beginWriteArray(SG_Commands_Command, m_commands.size());
    for (int i = 0; i < m_commands.size(); i++) {
        const CommandWidget *command = m_commands[i];
        settings->setArrayIndex(i);
        settings->setValue(SG_Commands_Name, command->name());
        settings->setValue(SG_Commands_Type,
                QString::fromLatin1(command->isASCIIMode() ? AsciiType : HexType));
        settings->setValue(SG_Commands_Data, command->commandText());
    }
    settings->endArray();
    settings->endGroup();
}

void CommandPanel::loadSettings(QSettings *settings)
{
    // A source that holds no command list (another program's file, one saved without this
    // group), or one whose length is no number, says nothing about the commands.
    settings->beginGroup(SettingGroup_Commands);
    settings->beginGroup(SG_Commands_Command);
    int size = 0;
    const bool holdsCommands = readInt(settings, ArraySizeKey, &size) && size >= 0;
    settings->endGroup();
    settings->endGroup();
    if (!holdsCommands)
        return;

    while (!m_commands.isEmpty()) {
        CommandWidget *command = m_commands.takeLast();
        command->disconnect();
        delete command;
    }

    settings->beginGroup(SettingGroup_Commands);
    const QList<int> elements = storedArrayElements(settings, SG_Commands_Command);
    settings->beginReadArray(SG_Commands_Command);
    for (const int number : qAsConst(elements)) {
        if (number > size)
            break;
        settings->setArrayIndex(number - 1);
        if (!settings->contains(SG_Commands_Name) && !settings->contains(SG_Commands_Type)
                && !settings->contains(SG_Commands_Data))
            continue;
        CommandWidget *command = newCommand();

        const QString name = settings->value(SG_Commands_Name, QString()).toString();
        if (!name.isEmpty())
            command->setName(name);

        const QString type = settings->value(SG_Commands_Type, QString()).toString();
        if (type == QLatin1String(HexType))
            command->setASCIIMode(false);

        command->setCommandText(settings->value(SG_Commands_Data, QString()).toString());
    }
    settings->endArray();
    settings->endGroup();
}
