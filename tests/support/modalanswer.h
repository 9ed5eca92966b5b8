#pragma once

#include <QApplication>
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
