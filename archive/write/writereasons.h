// The reasons a save gives in its result box, beside the result code's own
// text (writeresult.h), in one place for every stage.
#pragma once

#include <QString>

#include <cstdint>

// The largest file an entry can describe: sizes are 32-bit.
constexpr uint64_t kMaxSourceFileSize = 0xFFFFFFFFu;

// "N bytes".
QString bytesText(uint64_t n);
// A work buffer of n bytes could not be had.
QString bufferFailure(uint64_t n);
// A file was read in full, but its size is not the one it had when it was
// opened: it grew or shrank while the save read it.
QString sizeChangedReason(uint64_t sizeOpened, uint64_t sizeNow);
// A file ended after read of the size bytes it had when it was opened.
QString endedEarlyReason(uint64_t read, uint64_t size);
// A texture's header read now does not give the plan the first pass sized
// its entry for.
QString textureChangedReason();
// A texture file's bytes after its last mip level, left out of the archive.
QString trailingBytesNote(const QString &file, uint64_t bytes);
