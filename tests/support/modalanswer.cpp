/*
 * A timer looks for an active modal widget every few milliseconds and hands it to the oldest
 * queued answer, which then drives that dialog. The answers are closures made by chooseFile() and
 * clickButton(), or passed straight to add(). They must be queued before the code that opens the
 * dialog, because that call blocks until the dialog closes. The free functions at the end queue
 * theirs on the shared instance.
 */
#include "modalanswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace {

constexpr int PollMs = 10;
constexpr int PatienceMs = 5000;

} // namespace

ModalAnswers::ModalAnswers(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(PollMs);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswers::poll);
}

ModalAnswers &ModalAnswers::shared()
{
    // The application owns the object and may delete it; the QPointer then turns null, and the
    // next call makes a new one. Call this only while a QApplication exists.
    static QPointer<ModalAnswers> answers;
    if (answers.isNull())
        answers = new ModalAnswers(qApp);
    return *answers;
}

void ModalAnswers::add(Answer answer)
{
    if (m_answers.isEmpty())
        m_idlePolls = 0;
    m_answers.enqueue(std::move(answer));
    // poll() stops the timer once the queue is empty, so each addition starts it again.
    m_timer.start();
}

void ModalAnswers::chooseFile(const QString &path, std::function<void(QFileDialog *)> inspect,
        std::function<void()> accepted)
{
    add([path, inspect, accepted](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (dialog == nullptr) {
            // Close first: QFAIL records the failure and returns from this closure only, and a
            // dialog left open would keep the test blocked.
            modal->close();
            QFAIL("expected a file dialog");
        }
        if (inspect)
            inspect(dialog);
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed into the name field: selectFile() leaves a focused field alone.
        auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (nameEdit == nullptr) {
            dialog->reject();
            QFAIL("file dialog without a name field");
        }
        nameEdit->setText(path);
        // done() rather than accept(): a dialog whose folder view is still loading ignores an
        // accept, and one saving over an existing file would ask first.
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted); // protected in QFileDialog
        if (accepted)
            accepted();
    });
}

void ModalAnswers::clickButton(
        QMessageBox::StandardButton button, std::function<void(QMessageBox *)> inspect)
{
    add([this, button, inspect](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (box == nullptr) {
            modal->close();
            QFAIL("expected a message box");
        }
        // Noted before the click, as "Title: text", so a box without the wanted button is listed
        // too.
        messageBoxes << box->windowTitle() + QStringLiteral(": ") + box->text();
        if (inspect)
            inspect(box);
        QAbstractButton *target = box->button(button);
        if (target == nullptr) {
            box->reject();
            QFAIL("the message box lacks the button to click");
        }
        target->click();
    });
}

void ModalAnswers::clickButton(const QString &buttonText)
{
    add([this, buttonText](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (box == nullptr) {
            modal->close();
            QFAIL("expected a message box");
        }
        messageBoxes << box->windowTitle() + QStringLiteral(": ") + box->text();
        if (buttonText == QLatin1String("<Escape>")) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton *button : box->buttons()) {
            // The whole label must match, mnemonic included: "Save" does not find "&Save".
            if (button->text() == buttonText) {
                button->click();
                return;
            }
        }
        box->reject();
        QFAIL(qPrintable(QStringLiteral("no button ") + buttonText));
    });
}

void ModalAnswers::poll()
{
    if (m_answers.isEmpty()) {
        m_timer.stop();
        return;
    }
    QWidget *modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
        // 500 polls of 10 ms without a modal widget make 5000 ms and drop the oldest answer; the
        // count restarts so that the next one gets its full time.
        if (++m_idlePolls * PollMs >= PatienceMs) {
            m_answers.dequeue();
            m_idlePolls = 0;
        }
        return;
    }
    // Off the queue before it runs, so that pending() no longer counts it and answers added
    // meanwhile line up behind those waiting.
    Answer answer = m_answers.dequeue();
    m_idlePolls = 0;
    answer(modal);
}

// `title` is written when the dialog comes up, after this function has returned, so it must
// outlive the wait.
void answerFileDialog(const QString &path, QString *title, std::function<void()> accepted)
{
    ModalAnswers::shared().chooseFile(
            path,
            [title](QFileDialog *dialog) {
                if (title != nullptr)
                    *title = dialog->windowTitle();
            },
            std::move(accepted));
}

void answerMessageBox(QMessageBox::StandardButton button, QString *text)
{
    ModalAnswers::shared().clickButton(button, [text](QMessageBox *box) {
        if (text != nullptr)
            *text = box->text();
    });
}
