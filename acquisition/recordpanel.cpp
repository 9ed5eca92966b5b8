/*
 * Decides whether a press of the record button may start a recording, and to which file, then
 * drives the data recorder. onRecord() checks the separator, makes sure there is a file name and
 * settles what happens to an existing file; only then does startRecording() call the recorder. The
 * checked state of the record action is the only record of whether a recording runs, so each path
 * that refuses, fails or stops has to leave it unchecked. recordFile and overwriteSelected carry
 * the user's choice of file from the dialogs to the next start.
 */
#include "recordpanel.h"

#include "channelmanager.h"
#include "csvfields.h"
#include "datarecorder.h"
#include "settingnames.h"
#include "storedvalue.h"
#include "ui_recordpanel.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QtDebug>

RecordPanel::RecordPanel(DataRecorder *recorder, ChannelManager *channelMan, QWidget *parent)
    : QWidget(parent),
      m_ui(new Ui::RecordPanel),
      m_recordToolBar(tr("Record Toolbar")),
      m_recordAction(QIcon::fromTheme(QStringLiteral("media-record")), tr("Record"), this),
      m_recorder(recorder),
      m_channelMan(channelMan)
{
    m_ui->setupUi(this);

    // QMainWindow::saveState() identifies tool bars by object name, so renaming this one would
    // lose a position saved that way.
    m_recordToolBar.setObjectName(QStringLiteral("tbRecord"));
    m_recordAction.setCheckable(true);
    m_recordToolBar.addAction(&m_recordAction);
    m_ui->pbRecord->setDefaultAction(&m_recordAction);

    connect(m_ui->pbBrowse, &QPushButton::clicked, this, &RecordPanel::selectFile);
    // triggered, not toggled: setChecked() does not emit it, so the code can reset the button
    // after a refusal or failure without entering onRecord() again.
    connect(&m_recordAction, &QAction::triggered, this, &RecordPanel::onRecord);
    // By signature on purpose: keep this form.
    connect(m_ui->cbRecordPaused, SIGNAL(toggled(bool)), this, SIGNAL(recordPausedChanged(bool)));
    connect(m_ui->cbDisableBuffering, &QCheckBox::toggled, this,
            [this](bool disabled) { m_recorder->disableBuffering = disabled; });
    connect(m_recorder, &DataRecorder::recordFailed, this, &RecordPanel::onRecordFailed);
}

RecordPanel::~RecordPanel()
{
    // Frees only the struct of pointers; the widgets are children of this panel and go with it.
    delete m_ui;
}

QToolBar *RecordPanel::toolbar()
{
    // Points to a member, so the panel keeps ownership and the pointer is valid only as long as
    // the panel lives.
    return &m_recordToolBar;
}

bool RecordPanel::isRecording() const
{
    return m_recordAction.isChecked();
}

bool RecordPanel::recordPaused() const
{
    return m_ui->cbRecordPaused->isChecked();
}

bool RecordPanel::selectFile()
{
    // Default options: the dialog itself asks before an existing file is chosen.
    const QString fileName =
            QFileDialog::getSaveFileName(parentWidget(), tr("Select recording file"));
    if (fileName.isEmpty())
        return false;

    recordFile = fileName;
    m_ui->lbFileName->setText(recordFile);
    // The file dialog has already asked about replacing an existing file. Remembering that keeps
    // onRecord() from asking again, or from moving on to another number.
    overwriteSelected = QFile::exists(fileName);
    return true;
}

void RecordPanel::onRecord(bool start)
{
    if (!start) {
        stopRecording();
        return;
    }

    bool refused = false;
    if (m_ui->leSeparator->text().isEmpty()) {
        QMessageBox::critical(this, tr("Error"),
                tr("Column separator cannot be empty! Please select a separator."));
        m_ui->leSeparator->setFocus(Qt::OtherFocusReason);
        refused = true;
    } else if (m_ui->cbHeader->isChecked() && !canQuoteCsvFields(getSeparator())) {
        QMessageBox::critical(this, tr("Error"),
                tr("Column separator cannot begin with a double quote or hold a line break "
                   "when a header is written: the channel names could not be told apart. "
                   "Please select another separator."));
        m_ui->leSeparator->setFocus(Qt::OtherFocusReason);
        refused = true;
    } else if (recordFile.isEmpty()) {
        refused = !selectFile();
    }

    // Checked at every start, because the file may have appeared since it was chosen, for instance
    // through the previous recording. A file just picked by selectFile() passes: it is either new
    // or marked in overwriteSelected.
    if (!refused && !overwriteSelected && QFile::exists(recordFile)) {
        if (m_ui->cbAutoIncrement->isChecked())
            refused = !incrementFileName();
        else
            refused = !confirmOverwrite(recordFile);
    }

    if (refused) {
        m_recordAction.setChecked(false);
        return;
    }
    // The consent covers one recording. The next start with the same name finds the file existing
    // and increments or asks again.
    overwriteSelected = false;
    startRecording();
}

bool RecordPanel::incrementFileName()
{
    // Only the name before the last dot is numbered: "run2_9.csv" becomes "run2_10.csv", and
    // "log.mp3" becomes "log_1.mp3" with the digit of its suffix untouched.
    const QFileInfo fileInfo(recordFile);
    const QString suffix = fileInfo.suffix();
    QString baseName = fileInfo.completeBaseName();

    // Group 2 is the last run of digits in the name.
    static const QRegularExpression lastNumber(QStringLiteral("(.*?)(\\d+)(?!.*\\d)(.*)"));
    // The lookahead refuses a run of digits with another digit anywhere after it, so in "run2_9"
    // the 2 is passed over and group 2 is "9".
    const QRegularExpressionMatch match = lastNumber.match(baseName);
    if (match.hasMatch()) {
        // A number too large for an int reads as 0 and so starts again at 1; the largest int
        // itself still moves on by one, which needs a wider type.
        const qint64 number = match.captured(2).toInt();
        baseName = match.captured(1) + QString::number(number + 1) + match.captured(3);
    } else {
        baseName += QStringLiteral("_1");
    }

    QString newFileName = fileInfo.path() + QLatin1Char('/') + baseName;
    if (!suffix.isEmpty())
        newFileName += QLatin1Char('.') + suffix;

    if (QFile::exists(newFileName)) {
        if (!confirmOverwrite(newFileName))
            return false;
    } else {
        // Only for a free name. After confirmOverwrite() recordFile already holds the answer,
        // which may be a different file picked in the dialog, and must not be replaced here.
        recordFile = newFileName;
    }
    m_ui->lbFileName->setText(recordFile);
    return true;
}

// On success recordFile names the file to write: `fileName` itself after "Overwrite", or the one
// picked in the file dialog. Cancelling either dialog returns false and leaves recordFile as it
// was.
bool RecordPanel::confirmOverwrite(QString fileName)
{
    QMessageBox messageBox(parentWidget());
    messageBox.setWindowTitle(tr("File Already Exists"));
    messageBox.setIcon(QMessageBox::Warning);
    messageBox.setText(tr("File (%1) already exists. How to continue?").arg(fileName));

    QPushButton *cancelButton = messageBox.addButton(QMessageBox::Cancel);
    QPushButton *overwriteButton =
            messageBox.addButton(tr("Overwrite"), QMessageBox::DestructiveRole);
    messageBox.addButton(tr("Select Another File"), QMessageBox::YesRole);
    // Escape and closing the window then count as Cancel, so neither can lead to an overwrite.
    messageBox.setEscapeButton(cancelButton);

    messageBox.exec();
    QAbstractButton *clicked = messageBox.clickedButton();
    if (clicked == nullptr || clicked == cancelButton)
        return false;
    if (clicked == overwriteButton) {
        recordFile = fileName;
        return true;
    }
    return selectFile();
}

void RecordPanel::startRecording()
{
    QStringList channelNames;
    if (m_ui->cbHeader->isChecked())
        channelNames = m_channelMan->infoModel()->channelNames();

    // The names stay an empty list while the header box is off. recordStarted() is emitted only
    // once the recorder has accepted the file.
    if (!m_recorder->startRecording(recordFile, getSeparator(), channelNames)) {
        m_recordAction.setChecked(false);
        return;
    }
    emit recordStarted();
}

void RecordPanel::stopRecording()
{
    // Emitted before the recorder is told to stop, so directly connected slots run while it has
    // not yet been stopped.
    emit recordStopped();
    m_recorder->stopRecording();
}

void RecordPanel::onPortClose()
{
    if (m_recordAction.isChecked() && m_ui->cbStopOnClose->isChecked()) {
        // Unchecked first: a write failure reported while the file closes must not stop the
        // recording a second time.
        m_recordAction.setChecked(false);
        stopRecording();
    }
}

void RecordPanel::onRecordFailed(const QString &reason)
{
    qCritical() << "Recording stopped, writing to" << recordFile << "failed:" << reason;
    // While the recording is being stopped anyway the failure needs only to be told.
    if (!m_recordAction.isChecked())
        return;
    // Unchecked before stopping, as in onPortClose(): a further failure reported meanwhile is
    // logged and ends at the check above.
    m_recordAction.setChecked(false);
    stopRecording();
}

QString RecordPanel::getSeparator() const
{
    QString separator = m_ui->leSeparator->text();
    // Replaces each backslash followed by t, so the typed characters ;\t give a semicolon and a
    // TAB. Text that is not empty cannot become empty here, so the test of the raw field in
    // onRecord() holds for the result too.
    separator.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
    return separator;
}

void RecordPanel::saveSettings(QSettings *settings)
{
    settings->beginGroup(SettingGroup_Record);
    settings->setValue(SG_Record_AutoIncrement, m_ui->cbAutoIncrement->isChecked());
    settings->setValue(SG_Record_RecordPaused, m_ui->cbRecordPaused->isChecked());
    settings->setValue(SG_Record_StopOnClose, m_ui->cbStopOnClose->isChecked());
    settings->setValue(SG_Record_Header, m_ui->cbHeader->isChecked());
    settings->setValue(SG_Record_DisableBuffering, m_ui->cbDisableBuffering->isChecked());
    // Stored as typed, not through getSeparator(), so a TAB comes back as the visible \t in the
    // field.
    settings->setValue(SG_Record_Separator, m_ui->leSeparator->text());
    settings->endGroup();
}

void RecordPanel::loadSettings(QSettings *settings)
{
    settings->beginGroup(SettingGroup_Record);
    m_ui->cbAutoIncrement->setChecked(
            storedBool(settings, SG_Record_AutoIncrement, m_ui->cbAutoIncrement->isChecked()));
    m_ui->cbRecordPaused->setChecked(
            storedBool(settings, SG_Record_RecordPaused, m_ui->cbRecordPaused->isChecked()));
    m_ui->cbStopOnClose->setChecked(
            storedBool(settings, SG_Record_StopOnClose, m_ui->cbStopOnClose->isChecked()));
    m_ui->cbHeader->setChecked(storedBool(settings, SG_Record_Header, m_ui->cbHeader->isChecked()));
    // When this changes the box, its toggled signal carries the value on to the recorder's
    // disableBuffering.
    m_ui->cbDisableBuffering->setChecked(storedBool(
            settings, SG_Record_DisableBuffering, m_ui->cbDisableBuffering->isChecked()));

    // For example, a stored a,b arrives as the two parts "a" and "b"; toString() on such a list
    // would give empty text, while joining restores "a,b".
    const QVariant separator = settings->value(SG_Record_Separator, m_ui->leSeparator->text());
    // An INI file edited by hand may hold an unquoted comma, which reads back as a list.
    if (separator.userType() == QMetaType::QStringList)
        m_ui->leSeparator->setText(separator.toStringList().join(QLatin1Char(',')));
    else
        m_ui->leSeparator->setText(separator.toString());
    settings->endGroup();
}
