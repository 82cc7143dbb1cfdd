/*
 * Decodes the slot mask and the old combined mask, and follows the page offsets linked through the
 * first int of each page.
 */
#include "core/album_page_format.h"

#include <unordered_set>

#include "core/album_format.h"

QByteArray SlotFlagsFromMask(int32_t mask) {
    QByteArray flags(kPageSlots, '0');
    // Kept 64-bit, so a negative mask stays below every power and yields nine '0's. Mask 5 takes 4
    // and then 1, giving "101000000".
    int64_t rest = mask;
    for (int bit = 10; bit >= 0; --bit) {
        const int64_t power = int64_t(1) << bit;
        if (power > rest) continue;
        rest -= power;
        if (bit < kPageSlots) flags[bit] = '1';
    }
    return flags;
}

OldMask DecodeOldMask(int32_t combined) {
    if (combined >= 1024) return {'R', combined - 1024};
    if (combined >= 512) return {'G', combined - 512};
    return {'M', combined};
}

void WalkPageChain(QIODevice& file, int intSize, int32_t firstPageOff, size_t want, std::vector<int>& offs) {
    if (offs.size() >= want) return;
    if (offs.empty()) {
        if (firstPageOff == 0) return;
        offs.push_back(firstPageOff);
    }
    // Seeded with every known offset, so a next pointer back to any earlier page ends the walk.
    std::unordered_set<int> known(offs.begin(), offs.end());
    AlbumReader in(file, intSize);
    while (offs.size() < want) {
        const int at = offs.back();
        if (at < 0 || !file.seek(at) || file.pos() != at) return;
        int32_t next = 0;
        if (!in.Int(next) || next == 0 || !known.insert(next).second) return;
        offs.push_back(next);
    }
}
