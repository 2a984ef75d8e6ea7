// One entry's bytes as extraction would write them to its file (a
// texture's rebuilt DDS header, then its decoded items in order), handed to
// a sink instead: korvo-cli extract --to-stdout. Memory is the decoding
// window of the buffers, whatever the entry's size.
#pragma once

#include "codec/itemdecode.h"
#include "read/ba2archive.h"

// Streams entry index of a read archive into sink. The result is Complete,
// or the first failure: WriteError when the sink refused bytes (no detail:
// the sink knows why), ReadError, Lz4Error, ZlibError, UnsupportedFormat
// for a texture format no DDS header describes, NoMemory, NoArchive; the detail says where ("chunk 2: ..." for
// a texture's chunk). Bytes handed over before a failure stay handed over.
ExtractResult streamEntry(Ba2Archive &archive, uint32_t index, Ba2ItemBuffers &buffers, const ByteSink &sink);
