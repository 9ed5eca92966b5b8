#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <functional>

/// Calls answer with the next modal widget, from inside its event loop; gives up after a while
/// so that a missing dialog fails the test instead of answering a later one.
inline void answerModal(std::function<void(QWidget *)> answer, int tries = 300)
{
    QTimer::singleShot(10, qApp, [answer, tries] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal != nullptr) {
            answer(modal);
        } else if (tries > 0) {
            answerModal(answer, tries - 1);
        }
    });
}

/// Answers the next file dialog with `path`, typed into its name field as a user would (empty:
/// cancel); `title` receives the dialog's title, and `accepted` runs once the dialog has taken the
/// answer, before the caller goes on. A dialog whose folder view is still loading ignores an
/// accept, so the answer is repeated until the dialog is gone.
inline void answerFileDialog(const QString &path, QString *title = nullptr,
        std::function<void()> accepted = {}, int tries = 300)
{
    QTimer::singleShot(20, qApp, [=] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            if (tries > 0)
                answerFileDialog(path, title, accepted, tries - 1);
            return;
        }
        if (title != nullptr)
            *title = dialog->windowTitle();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
        static_cast<QDialog *>(dialog)->accept(); // the dialog's own accept is protected
        if (!dialog->isVisible()) {
            if (accepted)
                accepted();
        } else if (tries > 0) {
            answerFileDialog(path, title, accepted, tries - 1);
        }
    });
}
