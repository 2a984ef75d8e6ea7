#include "comboboxes.h"

namespace {

// The entry that stands for the value 0 in each box but Format.
int zeroEntry(SettingBox box)
{
    switch (box) {
    case SettingBox::Version:
        return 3; // "BSA (for Skyrim/Fallout3...)"
    case SettingBox::ZlibLevel:
        return 9; // "0 (No compression)"
    case SettingBox::Lz4Level:
        return 2; // "No compression"
    case SettingBox::Format:
        break;
    }
    return -1;
}

} // namespace

int comboIndexOf(SettingBox box, qint32 value)
{
    if (box == SettingBox::Format)
        return value;
    // Version 0 has no entry of its own: the BSA entry is never a choice.
    if (value == 0 && box != SettingBox::Version)
        return zeroEntry(box);
    return value >= 1 ? value - 1 : -1;
}

qint32 comboValueAt(SettingBox box, int index)
{
    if (box == SettingBox::Format)
        return index;
    return index == zeroEntry(box) || index < 0 ? 0 : index + 1;
}
