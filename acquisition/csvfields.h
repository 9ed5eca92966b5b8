#pragma once

#include <QString>
#include <QStringList>

/// The text of one CSV field: in double quotes, with each double quote doubled, when it holds
/// the separator, a double quote or a line break (which would otherwise break the line into
/// other fields); as it is otherwise, so that plain names look as they always did.
QString quoteCsvField(const QString &field, const QString &separator);

/// The fields quoted as needed and joined by the separator, without a line end.
QString joinCsvFields(const QStringList &fields, const QString &separator);

/**
 * Splits a CSV line into its fields, the reverse of joinCsvFields. A field that begins with a
 * double quote and ends with one, before a separator or the line end, is quoted: the quotes are
 * dropped, a doubled quote in it stands for one, and it may hold separators and line breaks, so
 * the line may go on over several lines of the file. Any other field is taken as it is, quotes
 * and all, as files without quoting were always read.
 */
class CsvLineSplitter
{
public:
    /// Keeps at most `maxFields` fields; more make tooManyFields() true.
    CsvLineSplitter(QChar separator, int maxFields);

    /// Takes the next line of the file, without its line end. True when the fields are complete;
    /// false while a quoted field is still open, so that the next line belongs to it.
    bool addLine(const QString &line);
    bool tooManyFields() const { return m_tooMany; }
    /// The fields read; valid once addLine has returned true.
    QStringList fields() const { return m_fields; }

private:
    void endField();

    enum State { FieldStart, Unquoted, Quoted, QuoteInQuoted };

    const QChar m_separator;
    const int m_maxFields;
    QStringList m_fields;
    QString m_field;
    // The field as it stands in the file, in case its quotes turn out not to close it.
    QString m_raw;
    State m_state = FieldStart;
    bool m_tooMany = false;
};
