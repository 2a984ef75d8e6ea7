// The failure codes that extraction and writing share: each names the same
// kind of failure in both operations (see extractresult.h, writeresult.h).
#pragma once

namespace resultcode {
constexpr int kOpenError = -2; // a file cannot be opened or created
constexpr int kWriteError = -3; // a write is short
constexpr int kReadError = -4; // a read is short or fails
constexpr int kLz4Error = -5; // LZ4 coding fails
constexpr int kZlibError = -6; // zlib coding fails
} // namespace resultcode
