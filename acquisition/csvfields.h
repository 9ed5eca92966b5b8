#pragma once

#include <QString>
#include <QStringList>

/// The text of one CSV field: in double quotes, with each double quote doubled, when it would
/// not read back as it is: when it holds a line break or the separator, when the separator
/// would be found running into it from its end (a name "x-" before the separator "--"), or
/// when it begins with a double quote. Any other field stands as it is, so that plain names
/// look as they always did.
QString quoteCsvField(const QString &field, const QString &separator);

/// The fields quoted as needed and joined by the separator, without a line end.
QString joinCsvFields(const QStringList &fields, const QString &separator);

/// True when quoting can tell fields apart with the separator: when it is not empty, does not
/// begin with a double quote (which a quoted field could not be told from, nor its closing
/// quote from a doubled one) and holds no line break (the reader takes the file line by line).
bool canQuoteCsvFields(const QString &separator);

/**
 * Splits a CSV line into its fields, the reverse of joinCsvFields. A field that begins with a
 * double quote and ends with one, before a separator or the line end, is quoted: the quotes are
 * dropped, a doubled quote in it stands for one, and it may hold separators and line breaks, so
 * the line may go on over several lines of the file. Any other field is taken as it is, quotes
 * and all, up to the first separator, as files without quoting were always read.
 */
class CsvLineSplitter
{
public:
    /// Keeps at most `maxFields` fields; more make tooManyFields() true. The separator is not
    /// empty.
    CsvLineSplitter(const QString &separator, int maxFields);

    /// Takes the next line of the file, without its line end. True when the fields are complete;
    /// false while a quoted field is still open, so that the next line belongs to it.
    bool addLine(const QString &line);
    bool tooManyFields() const { return m_tooMany; }
    /// The fields read; valid once addLine has returned true.
    QStringList fields() const { return m_fields; }

private:
    void endField();

    enum State { FieldStart, Unquoted, Quoted, QuoteInQuoted };

    const QString m_separator;
    const int m_maxFields;
    QStringList m_fields;
    QString m_field;
    // The field as it stands in the file, in case its quotes turn out not to close it.
    QString m_raw;
    State m_state = FieldStart;
    bool m_tooMany = false;
};
