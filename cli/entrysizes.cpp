/*
 * Adds up an entry's items and, for a texture, builds the DDS header in a scratch buffer just to
 * learn its length.
 */
#include "entrysizes.h"

#include "codec/itemdecode.h"
#include "format/ddsheader.h"

EntrySizes entrySizes(const Ba2Archive &archive, uint32_t index)
{
    EntrySizes sizes;
    for (int k = 0; k < archive.itemCount(index); ++k) {
        const Ba2Item item = archive.item(index, k);
        sizes.unpacked += item.unpackedSize;
        sizes.packed += storedSize(item);
    }
    if (archive.isTexture) {
        uint8_t header[kDdsHeaderDx10Size];
        prepareDdsHeader(header);
        const int n = buildDdsHeader(archive.entries[index], header);
        // Any result of zero or less becomes -1, which extracted() counts as no bytes.
        sizes.headerSize = n > 0 ? n : -1;
    }
    return sizes;
}
