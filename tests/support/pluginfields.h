// Reads a plugin file's TES4 header record back field by field, for the
// tests of the light plugin: every field of the record header and every
// subrecord in order, with the sizes as the file states them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <cstdint>

struct PluginFields {
    bool complete = false; // the record and its subrecords fill the file exactly
    QByteArray type;
    uint32_t dataSize = 0;
    uint32_t flags = 0;
    uint32_t formId = 0;
    uint32_t versionControl = 0;
    uint16_t formVersion = 0;
    uint16_t unknown = 0;
    QList<QPair<QByteArray, QByteArray>> subrecords; // type, data
};

PluginFields readPluginFields(const QByteArray &file);
