// Drives the CSV header quoting and splitting with arbitrary names and lines: names joined with
// quoting split back into the same names, a line without quotes splits as a plain split would,
// and no line gives more fields than asked for.
#include "csvfields.h"
#include "fuzzsupport.h"

namespace {

/// Splits text of one or more lines as a file's reader does, line by line.
QStringList splitLines(const QString &text, QChar separator, int maxFields, bool &complete)
{
    CsvLineSplitter splitter(separator, maxFields);
    complete = false;
    for (const QString &line : text.split(QLatin1Char('\n')))
        complete = splitter.addLine(line);
    check(!complete || splitter.fields().size() <= maxFields);
    return splitter.fields();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const QChar separators[] = { QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t'),
        QLatin1Char(' '), QLatin1Char('|') };
    const QChar separator = separators[data[0] % (sizeof separators / sizeof separators[0])];
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), int(size - 1));

    // Names (parted by NUL in the input) survive being joined and split again.
    const QStringList names = text.split(QChar(0));
    bool complete = false;
    const QStringList back =
            splitLines(joinCsvFields(names, separator), separator, 1 << 20, complete);
    check(complete);
    check(back == names);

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
