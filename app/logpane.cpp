#include "logpane.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {
// A line that comes alone shows with the next frame of the plots.
constexpr int FrameIntervalMs = 16;
// Lines that keep coming are shown ten times a second at most, fast enough to follow, so that a
// stream of warnings costs the reading little; a flood fills the pane anew each time and is
// shown less often still, so that showing it takes at most about a ninth of the time.
constexpr int ShortestPauseMs = 100;
constexpr int PauseToCost = 8;
constexpr int LongestIntervalMs = 500;
constexpr int StatusMessageMs = 5000;
} // namespace

LogPane::LogPane(QPlainTextEdit *pane, QStatusBar *statusBar, int maxLines)
    : QObject(pane),
      m_pane(pane),
      m_statusBar(statusBar),
      m_maxLines(maxLines)
{
    m_pane->setMaximumBlockCount(maxLines);
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, &LogPane::showPending);
}

void LogPane::add(const QString &line, const QString &msg, bool toStatusBar)
{
    // Older lines would only be removed again by the pane's limit.
    if (m_lines.size() == m_maxLines)
        m_lines.removeFirst();
    m_lines.append(shownText(line));
    if (toStatusBar) {
        m_statusMessage = msg;
        m_statusPending = true;
    }
    if (!m_frameTimer.isActive()) {
        const qint64 sinceShownMs = m_sinceShown.isValid() ? m_sinceShown.elapsed() : m_pauseMs;
        m_frameTimer.start(
                int(qBound<qint64>(FrameIntervalMs, m_pauseMs - sinceShownMs, m_pauseMs)));
    }
}

// The pane's own limit removes the oldest lines by moving a cursor over them block by block,
// which lays out every one of them; a selection set by position within an edit block lays out
// none.
void LogPane::makeRoom(int lines)
{
    QTextDocument *document = m_pane->document();
    const int kept = document->isEmpty() ? 0 : document->blockCount();
    const int excess = kept + lines - m_maxLines;
    if (excess <= 0)
        return;
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    if (excess >= kept)
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    else
        cursor.setPosition(document->findBlockByNumber(excess).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
}

bool LogPane::isPending() const
{
    return !m_lines.isEmpty() || m_statusPending;
}

QString LogPane::shownText(const QString &text)
{
    if (text.size() <= maxShownLength)
        return text;
    int cut = maxShownLength;
    if (text.at(cut - 1).isHighSurrogate())
        cut--;
    return text.left(cut) + tr("… (%1 characters in all)").arg(text.size());
}

void LogPane::showPending()
{
    QElapsedTimer cost;
    cost.start();
    if (!m_lines.isEmpty()) {
        makeRoom(m_lines.size());
        m_pane->appendPlainText(m_lines.join(QLatin1Char('\n')));
        m_lines.clear();
    }
    if (m_statusPending) {
        m_statusBar->showMessage(shownText(m_statusMessage), StatusMessageMs);
        m_statusMessage.clear();
        m_statusPending = false;
    }
    m_pauseMs =
            int(qBound<qint64>(ShortestPauseMs, cost.elapsed() * PauseToCost, LongestIntervalMs));
    m_sinceShown.start();
}
