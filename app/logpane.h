#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QPlainTextEdit;
class QStatusBar;

/// Shows the log lines in a plain-text pane (the newest `maxLines` of them) and the messages in a
/// status bar, taking what arrived once per frame, as the plots do: the lines go in with one
/// insert and the status bar shows the last message of the batch. A pane appended to line by
/// line costs far more than the lines themselves.
class LogPane : public QObject
{
    Q_OBJECT

public:
    /// Made a child of `pane`.
    LogPane(QPlainTextEdit *pane, QStatusBar *statusBar, int maxLines);

    /// Queues `line` for the pane and, with `toStatusBar`, `msg` for the status bar.
    void add(const QString &line, const QString &msg, bool toStatusBar);
    /// Whether anything waits for the next frame.
    bool isPending() const;

    /// `text` as shown: a text longer than maxShownLength code units is cut there, with "…"
    /// and its full length in characters as a reader counts them, so that the pane's memory
    /// stays bounded whatever the lines.
    static QString shownText(const QString &text);
    static constexpr int maxShownLength = 2048;

private:
    void showPending();
    void appendLines();
    int makeRoom(int lines);

    QPlainTextEdit *m_pane;
    QStatusBar *m_statusBar;
    int m_maxLines;
    QStringList m_lines;
    QString m_statusMessage;
    bool m_statusPending = false;
    QTimer m_frameTimer;
    QElapsedTimer m_sinceShown;
    // The least time from one showing to the next, after the cost of the last one.
    int m_pauseMs = 0;
};
