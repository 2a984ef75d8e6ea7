// How many of the files an extraction would write are there already, for
// the question the window asks before it writes any ("N files already
// exist in FOLDER.").
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class Ba2Archive;

// The chosen entries (as extractEntries takes them: repeats and numbers past
// the last entry do not count) whose output file below outputDir exists. A
// folder where the file would go is not counted, nor is a name that leads
// outside the folder. Only reads the file system.
uint64_t countExistingOutputs(const Ba2Archive &archive, const QString &outputDir,
                              const std::vector<uint32_t> &selection);
