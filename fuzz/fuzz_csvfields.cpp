// Drives the CSV header quoting and splitting with arbitrary names, separators and lines: names
// joined with quoting split back into the same names with any separator that quoting can work
// with, a line without quotes splits as a plain split would, and no line gives more fields than
// asked for.
#include "csvfields.h"
#include "fuzzsupport.h"

namespace {

/// Splits the text of a header line, which may go on over several lines, as a file's reader
/// does: line by line, a carriage return before a line feed taken as part of the line end.
QStringList splitLines(const QString &text, const QString &separator, int maxFields, bool &complete)
{
    CsvLineSplitter splitter(separator, maxFields);
    complete = false;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        complete = splitter.addLine(line);
    }
    check(!complete || splitter.fields().size() <= maxFields);
    return splitter.fields();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // Separators the record panel is often given, or (with the high bit) the first one to three
    // characters of the input.
    static const char *const separators[] = { ",", ";", "\t", " ", "|", ", ", " | ", "--", "  ",
        "   ", "aa", "aba", "x\"", ";\"" };
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), int(size - 1));
    QString separator;
    if (data[0] & 0x80) {
        separator = text.left(1 + data[0] % 3);
        text = text.mid(separator.size());
    } else {
        separator =
                QString::fromUtf8(separators[data[0] % (sizeof separators / sizeof separators[0])]);
    }
    if (separator.isEmpty())
        return 0;

    // Names (parted by NUL in the input) survive being joined and split again, but for a
    // carriage return before a line feed, which a reader cannot tell from a line end.
    if (canQuoteCsvFields(separator)) {
        const QStringList names = text.split(QChar(0));
        QStringList expected = names;
        expected.replaceInStrings(QStringLiteral("\r\n"), QStringLiteral("\n"));
        bool complete = false;
        const QStringList back =
                splitLines(joinCsvFields(names, separator), separator, 1 << 20, complete);
        check(complete);
        check(back == expected);
    }

    // A line without quotes splits at every separator, as files were always read.
    const QString line = text.left(text.indexOf(QLatin1Char('\n')));
    if (!line.contains(QLatin1Char('"'))) {
        CsvLineSplitter splitter(separator, 1 << 20);
        check(splitter.addLine(line));
        check(splitter.fields() == line.split(separator));
    }

    // Any text, with few fields allowed: never more fields than that.
    const int maxFields = 1 + data[0] % 4;
    CsvLineSplitter splitter(separator, maxFields);
    for (const QString &part : text.split(QLatin1Char('\n'))) {
        if (splitter.addLine(part))
            break;
    }
    check(splitter.fields().size() <= maxFields);
    return 0;
}
