/*
 * Reads truth values from a settings store, first by stored type and then by text, with a fallback
 * to the caller's value.
 */
#include "storedvalue.h"

bool readBool(const QSettings *settings, const char *key, bool *value)
{
    const QVariant stored = settings->value(key);
    if (stored.userType() == QMetaType::Bool) {
        *value = stored.toBool();
        return true;
    }
    // A missing key gives an empty text, which matches none of the words below; a stored number 1
    // becomes "1" and matches.
    const QString text = stored.toString();
    for (const char *truth : { "true", "1" }) {
        if (text.compare(QLatin1String(truth), Qt::CaseInsensitive) == 0) {
            *value = true;
            return true;
        }
    }
    for (const char *falsehood : { "false", "0" }) {
        if (text.compare(QLatin1String(falsehood), Qt::CaseInsensitive) == 0) {
            *value = false;
            return true;
        }
    }
    return false;
}

bool storedBool(const QSettings *settings, const char *key, bool current)
{
    bool value = current;
    readBool(settings, key, &value);
    return value;
}
