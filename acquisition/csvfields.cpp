/*
 * Converts between lists of fields and CSV text. Writing quotes just the fields that need it and
 * joins them. Reading takes each line one character at a time through a four-state machine, which
 * collects a quoted field both with its quotes resolved and as written. Nothing empties the list
 * of fields, so a splitter serves one record, which may span several addLine calls.
 */
#include "csvfields.h"

namespace {

const QChar quote = QLatin1Char('"');

} // namespace

QString quoteCsvField(const QString &field, const QString &separator)
{
    // Every string contains the empty one, so without the first test an empty separator would get
    // every field quoted.
    const bool holdsSeparator = !separator.isEmpty() && field.contains(separator);
    if (!holdsSeparator && !field.contains(quote) && !field.contains(QLatin1Char('\n'))
            && !field.contains(QLatin1Char('\r'))) {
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

CsvLineSplitter::CsvLineSplitter(QChar separator, int maxFields)
    : m_separator(separator),
      m_maxFields(maxFields)
{ }

bool CsvLineSplitter::addLine(const QString &line)
{
    if (m_state == Quoted) {
        // The line break the file had inside the quotes.
        m_field += QLatin1Char('\n');
        m_raw += QLatin1Char('\n');
    }
    for (const QChar c : line) {
        if (m_tooMany)
            return true;
        switch (m_state) {
        case FieldStart:
            m_raw = c;
            if (c == quote) {
                m_state = Quoted;
            } else if (c == m_separator) {
                endField();
            } else {
                m_field = c;
                m_state = Unquoted;
            }
            break;
        case Unquoted:
            if (c == m_separator)
                endField();
            else
                m_field += c;
            break;
        case Quoted:
            m_raw += c;
            if (c == quote)
                m_state = QuoteInQuoted;
            else
                m_field += c;
            break;
        // The character after a quote tells what that quote was: "a""b" gives a"b, while "a"b is
        // kept with all its quotes.
        case QuoteInQuoted:
            if (c == quote) {
                m_raw += c;
                m_field += c;
                m_state = Quoted;
            } else if (c == m_separator) {
                endField();
            } else {
                // Text after the closing quote: not a quoted field after all.
                m_raw += c;
                m_field = m_raw;
                m_state = Unquoted;
            }
            break;
        }
    }
    // The open field stays as it is for the next call: "x followed by y",z gives x, a line break
    // and y as one field, then z.
    if (m_state == Quoted && !m_tooMany)
        return false;
    // This also ends a field without characters: the line a, gives two fields, the second one
    // empty.
    endField();
    return true;
}

void CsvLineSplitter::endField()
{
    if (m_fields.size() == m_maxFields) {
        m_tooMany = true;
    } else {
        m_fields << m_field;
    }
    m_field.clear();
    m_raw.clear();
    m_state = FieldStart;
}
