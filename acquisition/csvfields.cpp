/*
 * Writes fields as separator-joined text and splits such text back into fields. quoteCsvField()
 * quotes only where the splitter would otherwise misread a field, so the two must keep the same
 * rules. CsvLineSplitter is a state machine fed line by line; its state outlives a call, because a
 * quoted field may run over several lines.
 */
#include "csvfields.h"

namespace {

const QChar quote = QLatin1Char('"');

bool holdsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

} // namespace

// With separator "aa" the field "xa" is quoted: in "xaaa" the separator is found at 1, before the
// field's end at 2.
QString quoteCsvField(const QString &field, const QString &separator)
{
    // The reader ends an unquoted field at the first separator it finds; one that begins
    // within the field, or runs from it into the separator after it, would end it too early.
    const bool cutShort =
            !separator.isEmpty() && (field + separator).indexOf(separator) < field.size();
    if (!cutShort && !field.startsWith(quote) && !holdsLineBreak(field)) {
        return field;
    }
    QString quoted = field;
    quoted.replace(quote, QStringLiteral("\"\""));
    return quote + quoted + quote;
}

QString joinCsvFields(const QStringList &fields, const QString &separator)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString &field : fields)
        quoted << quoteCsvField(field, separator);
    return quoted.join(separator);
}

bool canQuoteCsvFields(const QString &separator)
{
    return !separator.isEmpty() && !separator.startsWith(quote) && !holdsLineBreak(separator);
}

CsvLineSplitter::CsvLineSplitter(const QString &separator, int maxFields)
    : m_separator(separator),
      m_maxFields(maxFields)
{ }

// Returns false while a quoted field is still open, and the next line then continues it: the line
// "a followed by the line b",c gives two fields, the first holding a line break between a and b.
bool CsvLineSplitter::addLine(const QString &line)
{
    if (m_state == Quoted) {
        // The line break the file had inside the quotes.
        m_field += QLatin1Char('\n');
        m_raw += QLatin1Char('\n');
    }
    const int size = line.size();
    int i = 0;
    while (i < size && !m_tooMany) {
        switch (m_state) {
        case FieldStart:
            if (line[i] == quote) {
                // m_raw keeps the field as written beside the unescaped m_field, so that "a"b can
                // be taken back whole, quotes included.
                m_raw = quote;
                m_state = Quoted;
                i++;
            } else {
                m_state = Unquoted;
            }
            break;
        case Unquoted: {
            const int end = m_separator.isEmpty() ? -1 : line.indexOf(m_separator, i);
            if (end < 0) {
                m_field += line.midRef(i);
                i = size;
            } else {
                m_field += line.midRef(i, end - i);
                i = end + m_separator.size();
                endField();
            }
            break;
        }
        case Quoted: {
            const int end = line.indexOf(quote, i);
            if (end < 0) {
                m_field += line.midRef(i);
                m_raw += line.midRef(i);
                i = size;
            } else {
                m_field += line.midRef(i, end - i);
                m_raw += line.midRef(i, end + 1 - i);
                i = end + 1;
                // This quote may close the field or begin a doubled one; the next character
                // decides, and at the line's end it counts as closing.
                m_state = QuoteInQuoted;
            }
            break;
        }
        case QuoteInQuoted:
            if (line[i] == quote) {
                m_raw += quote;
                m_field += quote;
                m_state = Quoted;
                i++;
            } else if (line.midRef(i).startsWith(m_separator)) {
                i += m_separator.size();
                endField();
            } else {
                // Text after the closing quote: not a quoted field after all.
                m_field = m_raw;
                m_state = Unquoted;
            }
            break;
        }
    }
    if (m_state == Quoted && !m_tooMany)
        return false;
    // The line's end closes the last field, so a line a, gives a and an empty field.
    endField();
    return true;
}

void CsvLineSplitter::endField()
{
    if (m_fields.size() == m_maxFields) {
        // With a limit of 2, the line a,b,c,d keeps a and b; the end of c sets the flag, which
        // stops the scan before d.
        m_tooMany = true;
    } else {
        m_fields << m_field;
    }
    m_field.clear();
    m_raw.clear();
    m_state = FieldStart;
}
