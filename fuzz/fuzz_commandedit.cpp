// Drives CommandEdit's conversions, its validator and typing with arbitrary text; checks that
// bytes survive both conversions, that the escapes round-trip, and that typed hexadecimal
// digits land where they were typed, with the cursor after them.
#include "commandedit.h"
#include "fuzzsupport.h"

#include <QKeyEvent>
#include <QRegExp>

namespace {

// Digit pairs with single spaces between them, as the validator leaves typed text.
QString spaced(const QString &digits)
{
    QString text;
    for (int i = 0; i < digits.size(); i++) {
        if (i > 0 && i % 2 == 0)
            text += QLatin1Char(' ');
        text += digits[i];
    }
    return text;
}

QString withoutSpaces(QString text)
{
    return text.remove(QLatin1Char(' '));
}

void typeCharacter(CommandEdit &edit, QChar c)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&edit, &press);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString latin1 = QString::fromLatin1(bytes.constData(), bytes.size());
    const QString utf16 =
            QString::fromUtf16(reinterpret_cast<const char16_t *>(data), int(size / 2));

    // The escapes round-trip for any text.
    check(unEscape(escape(latin1)) == latin1);
    check(unEscape(escape(utf16)) == utf16);

    // Every byte survives hexadecimal -> ASCII -> hexadecimal.
    CommandEdit edit;
    edit.setMode(false);
    edit.setText(QString::fromLatin1(bytes.toHex(' ')));
    edit.setMode(true);
    check(edit.unEscapedText() == latin1);
    edit.setMode(false);
    check(QByteArray::fromHex(edit.text().toLatin1()) == bytes);

    // ASCII -> hexadecimal -> ASCII keeps what the text stands for.
    CommandEdit ascii;
    ascii.setText(latin1);
    ascii.setMode(false);
    ascii.setMode(true);
    check(ascii.unEscapedText() == unEscape(latin1));

    // The validator never leaves the cursor outside the text, and what it accepts is exact.
    const QRegExp pairs(QStringLiteral("[0-9A-F]{2}( [0-9A-F]{2})*"));
    HexCommandValidator validator;
    for (const QString &sample : { latin1, utf16 }) {
        QString text = sample;
        int pos = size ? data[0] % (text.size() + 1) : 0;
        const QValidator::State state = validator.validate(text, pos);
        check(pos >= 0 && pos <= text.size());
        if (state == QValidator::Acceptable)
            check(pairs.exactMatch(text));
    }

    // Typing: each byte is a cursor position and a character.
    CommandEdit hex;
    hex.setMode(false);
    for (size_t i = 0; i + 1 < size && i < 64; i += 2) {
        const QString before = hex.text();
        const QString digits = withoutSpaces(before);
        hex.setCursorPosition(data[i] % (before.size() + 1));
        const int cursor = hex.cursorPosition();
        const int digitsBefore = withoutSpaces(before.left(cursor)).size();
        const QChar c = QLatin1Char(char(data[i + 1]));
        typeCharacter(hex, c);

        const QString after = hex.text();
        check(after == spaced(withoutSpaces(after)));
        if (QString(QStringLiteral("0123456789abcdefABCDEF")).contains(c)) {
            check(withoutSpaces(after) == QString(digits).insert(digitsBefore, c.toUpper()));
            const int expectedCursor = withoutSpaces(after.left(hex.cursorPosition())).size();
            check(expectedCursor == digitsBefore + 1);
            check(hex.cursorPosition() == 0 || after[hex.cursorPosition() - 1] != ' ');
        } else {
            check(withoutSpaces(after) == digits);
        }
    }
    return 0;
}
