#pragma once

#include <functional>

class QSettings;

// Loading and saving a whole settings store (the native store or an INI file) past values that
// Qt cannot decode. Such a value throws while it is decoded, and Qt then fails again on every
// use of its group, writing the file included; so the groups are tried one by one first.

/// Calls `load` with the groups of the store under `settings` that can be read, its fallback
/// files' included (the organisation-wide and system-wide files of a store with an organisation
/// name). Each group that cannot be read is left out with a critical message naming its file;
/// with `keepDamagedFile` the store's own file with such groups is first moved aside
/// ("<file>.damaged"), since it is written again later. Fallback files are only read.
void loadSettingsStore(
        QSettings *settings, bool keepDamagedFile, const std::function<void(QSettings *)> &load);

/// Calls `save` to write into the store under `settings` and writes the store's own file, which
/// the fallback files do not enter. A file with groups that cannot be read is moved aside first,
/// and not written when it has to stay. A store that could not be written is a critical message.
void saveSettingsStore(QSettings *settings, const std::function<void(QSettings *)> &save);
