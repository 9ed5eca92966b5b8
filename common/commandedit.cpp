#include "commandedit.h"

#include <QKeyEvent>
#include <QRegExp>
#include <QtDebug>

#include <limits>

HexCommandValidator::HexCommandValidator(QObject *parent) : QRegExpValidator(parent)
{
    QRegExp regExp(QStringLiteral("^(?:(?:[0-9A-F]{2}[ ])+(?:[0-9A-F]{2}))|(?:[0-9A-F]{2})$"));
    setRegExp(regExp);
}

// Position just after the `count`th character that is not a space (0 for none).
static int positionAfterDigits(const QString &text, int count)
{
    int pos = 0;
    while (count > 0 && pos < text.size()) {
        if (text[pos] != QLatin1Char(' '))
            count--;
        pos++;
    }
    return pos;
}

QValidator::State HexCommandValidator::validate(QString &input, int &pos) const
{
    input = input.toUpper();

    int basePos = pos;
    if (QRegExpValidator::validate(input, basePos) == Acceptable)
        return Acceptable;

    // The cursor stays after the same digit while the spaces are rearranged, so that typing
    // in the middle of the text goes on after the digit just typed.
    const int cursor = qBound(0, pos, input.size());
    const int digitsBefore = cursor - input.left(cursor).count(QLatin1Char(' '));

    input.remove(QLatin1Char(' '));
    input.replace(QRegExp(QStringLiteral("([0-9A-F]{2}(?!$))")), QStringLiteral("\\1 "));
    pos = positionAfterDigits(input, digitsBefore);

    return QRegExpValidator::validate(input, pos);
}

CommandEdit::CommandEdit(QWidget *parent)
    : QLineEdit(parent),
      m_hexValidator(new HexCommandValidator(this)),
      // Every Latin-1 character: that is what an ASCII command is sent as.
      m_asciiValidator(new QRegExpValidator(QRegExp(QStringLiteral("[\\x0000-\\x00FF]+")), this))
{
    // A line edit cuts its text at 32767 characters by default, and the spaced hexadecimal
    // form of a command takes three characters a byte: a long command would lose its end.
    setMaxLength(std::numeric_limits<int>::max());
    setValidator(m_asciiValidator);
}

void CommandEdit::setMode(bool ascii)
{
    m_ascii = ascii;
    if (ascii) {
        setValidator(m_asciiValidator);

        QString hexText = text().remove(QLatin1Char(' '));
        if (hexText.size() % 2 == 1) {
            hexText.replace(hexText.size() - 1, 1, QStringLiteral("3F"));
            qWarning() << "Broken byte in hex command is replaced. Check your command!";
        }
        // Latin-1 both ways, so that every byte survives a switch to ASCII and back.
        const QByteArray bytes = QByteArray::fromHex(hexText.toLatin1());
        setText(escape(QString::fromLatin1(bytes.constData(), bytes.size())));
    } else {
        setValidator(m_hexValidator);
        setText(QString::fromLatin1(unEscape(text()).toLatin1().toHex()));
    }
}

QString CommandEdit::unEscapedText()
{
    return unEscape(text());
}

void CommandEdit::keyPressEvent(QKeyEvent *event)
{
    // Backspace right after a separating space deletes the digit before it: the validator
    // would only put a deleted space back.
    if (!m_ascii && event->key() == Qt::Key_Backspace && !hasSelectedText()) {
        const int pos = cursorPosition();
        if (pos > 0 && text()[pos - 1] == QLatin1Char(' '))
            cursorBackward(false);
    }
    QLineEdit::keyPressEvent(event);
}

QString escape(QString str)
{
    str.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    str.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    str.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    str.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return str;
}

QString unEscape(QString str)
{
    QString result;
    result.reserve(str.size());
    int i = 0;
    while (i < str.size()) {
        if (str[i] == QLatin1Char('\\') && i + 1 < str.size()) {
            const QChar next = str[i + 1];
            QChar replacement;
            if (next == QLatin1Char('\\'))
                replacement = QLatin1Char('\\');
            else if (next == QLatin1Char('n'))
                replacement = QLatin1Char('\n');
            else if (next == QLatin1Char('r'))
                replacement = QLatin1Char('\r');
            else if (next == QLatin1Char('t'))
                replacement = QLatin1Char('\t');
            if (!replacement.isNull()) {
                result += replacement;
                i += 2;
                continue;
            }
        }
        result += str[i];
        i++;
    }
    return result;
}
