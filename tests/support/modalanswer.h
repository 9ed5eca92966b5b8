#pragma once

#include <QMessageBox>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QFileDialog;
class QWidget;

/// Answers modal dialogs as they come up, one answer per dialog, in the order given; each answer
/// runs from inside its dialog's own event loop. An answer whose dialog does not come up within a
/// few seconds is dropped, so that a missing dialog fails the test instead of answering a later
/// one. A dialog of another kind than the answer expects fails the test and is closed.
class ModalAnswers : public QObject
{
public:
    using Answer = std::function<void(QWidget *)>;

    explicit ModalAnswers(QObject *parent = nullptr);

    /// The answers of a test that keeps none of its own; they live as long as the application.
    static ModalAnswers &shared();

    /// `answer` gets the next modal widget, whatever it is.
    void add(Answer answer);
    /// The file dialog gets `path`, typed into its name field as a user would, and is accepted
    /// past any question of its own (such as about an existing file); an empty `path` cancels.
    /// `inspect` sees the dialog first, `accepted` runs once it has taken the answer.
    void chooseFile(const QString &path, std::function<void(QFileDialog *)> inspect = {},
            std::function<void()> accepted = {});
    /// The message box gets a click on `button`; `inspect` sees the box first.
    void clickButton(
            QMessageBox::StandardButton button, std::function<void(QMessageBox *)> inspect = {});
    /// The message box gets a click on the button labelled `buttonText`, or Escape for
    /// "<Escape>".
    void clickButton(const QString &buttonText);

    /// Answers still waiting for their dialog.
    int pending() const { return m_answers.size(); }
    /// Title and text of every message box answered so far.
    QStringList messageBoxes;

private:
    void poll();

    QTimer m_timer;
    QQueue<Answer> m_answers;
    int m_idlePolls = 0;
};

/// The next modal widget goes to `answer`.
inline void answerModal(ModalAnswers::Answer answer)
{
    ModalAnswers::shared().add(std::move(answer));
}

/// The next file dialog gets `path` (empty: cancel); `title` receives its title, and `accepted`
/// runs once the dialog has taken the answer, before the caller goes on.
void answerFileDialog(
        const QString &path, QString *title = nullptr, std::function<void()> accepted = {});

/// The next message box gets a click on `button`; `text` receives its text.
void answerMessageBox(QMessageBox::StandardButton button, QString *text = nullptr);
