// The four archive-setting combo boxes of the form and the settings values
// their entries stand for, in one place: refreshControls shows the settings
// through comboIndexOf, and the activated slots and the save command store
// the user's choice through comboValueAt.
#pragma once

#include <QtGlobal>

enum class SettingBox { Format, Version, ZlibLevel, Lz4Level };

// The entry that shows a setting's value; -1 (or any index outside the box)
// leaves the box with no current entry.
//   Format:  the value itself (0 general, 1 textures).
//   Version: value - 1, so 1..3 are the three versions, 4 the disabled BSA
//            entry, and 0 (an empty settings file) shows no entry.
//   Levels:  value - 1, except level 0 ("No compression"), the last entry.
int comboIndexOf(SettingBox box, qint32 value);

// The value an entry stands for: the index plus one, except that the last
// entry of the version and level boxes (the BSA entry, "No compression")
// stands for 0, and so does no entry (-1). Format entries stand for their
// index.
qint32 comboValueAt(SettingBox box, int index);
