#include "toolkit/ids.h"

namespace toolkit {

namespace {

// Two blocks of the system's high ids, each moved down into a free block of wx ids (wx's stock ids
// are 4999..5999 and its automatic ids are negative).
struct Block {
    int systemFirst;
    int wxFirst;
    int count;
};
constexpr Block kBlocks[] = {
    {0x8000, 0x4000, 0x1000},  // menu commands (32768..36863)
    {0xE800, 0x5800, 0x0100},  // the toolkit's control bars (status bar 0xE801)
};

}  // namespace

int ToWxId(int systemId) {
    for (const Block& b : kBlocks)
        if (systemId >= b.systemFirst && systemId < b.systemFirst + b.count)
            return systemId - b.systemFirst + b.wxFirst;
    return systemId;
}

int FromWxId(int wxId) {
    for (const Block& b : kBlocks)
        if (wxId >= b.wxFirst && wxId < b.wxFirst + b.count) return wxId - b.wxFirst + b.systemFirst;
    return wxId;
}

}  // namespace toolkit
