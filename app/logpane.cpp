#include "logpane.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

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

// The highest code unit of `text`, taken in blocks of 16 that the compiler turns into vector code:
// one unit at a time, this look costs several times the rest of a long line's way into the pane.
ushort highestUnit(const QString &text)
{
    const ushort *units = text.utf16();
    const int size = text.size();
    ushort highest = 0;
    int i = 0;
    for (; i + 16 <= size; i += 16) {
        ushort block = 0;
        for (int j = 0; j < 16; j++)
            block = std::max(block, units[i + j]);
        highest = std::max(highest, block);
    }
    for (; i < size; i++)
        highest = std::max(highest, units[i]);
    return highest;
}

// Characters as a reader counts them (grapheme clusters): a letter with its accents, a flag or an
// emoji with its modifiers is one character, whatever its code units.
int characterCount(const QString &text)
{
    // Below U+0300, where the combining marks begin, every code unit is a character of its own
    // but for CR LF. Long log lines are mostly such text; the full analysis costs a hundred times
    // as much.
    if (highestUnit(text) < 0x300) {
        if (!text.contains(QLatin1Char('\r')))
            return text.size();
        return text.size() - text.count(QLatin1String("\r\n"));
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        count++;
    return count;
}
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
// none. Returns the lines of the view that went (a long block may take several).
int LogPane::makeRoom(int lines)
{
    QTextDocument *document = m_pane->document();
    const int kept = document->isEmpty() ? 0 : document->blockCount();
    const int excess = kept + lines - m_maxLines;
    if (excess <= 0)
        return 0;
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    int removedLines;
    if (excess >= kept) {
        removedLines = document->lineCount();
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    } else {
        const QTextBlock firstKept = document->findBlockByNumber(excess);
        removedLines = firstKept.firstLineNumber();
        cursor.setPosition(firstKept.position(), QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
    cursor.endEditBlock();
    return removedLines;
}

// The lines go in at the end of the document, not through the pane's append: that one, while
// the pane is hidden, makes it jump to its cursor once shown again, away from where the user
// left it.
void LogPane::appendLines()
{
    QScrollBar *bar = m_pane->verticalScrollBar();
    const bool atBottom = bar->value() == bar->maximum();
    const int topLine = bar->value();
    const int removedLines = makeRoom(m_lines.size());
    // The scroll bar counts lines from the top: with lines gone above, the same value would
    // show later lines, one more for every line that comes.
    if (!atBottom && removedLines > 0)
        bar->setValue(qMax(0, topLine - removedLines));

    QTextDocument *document = m_pane->document();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    if (!document->isEmpty())
        cursor.insertBlock();
    cursor.insertText(m_lines.join(QLatin1Char('\n')));
    cursor.endEditBlock();
    m_lines.clear();

    if (atBottom)
        bar->setValue(bar->maximum());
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
    return text.left(cut) + tr("… (%1 characters in all)").arg(characterCount(text));
}

void LogPane::showPending()
{
    QElapsedTimer cost;
    cost.start();
    if (!m_lines.isEmpty())
        appendLines();
    if (m_statusPending) {
        m_statusBar->showMessage(shownText(m_statusMessage), StatusMessageMs);
        m_statusMessage.clear();
        m_statusPending = false;
    }
    m_pauseMs =
            int(qBound<qint64>(ShortestPauseMs, cost.elapsed() * PauseToCost, LongestIntervalMs));
    m_sinceShown.start();
}
