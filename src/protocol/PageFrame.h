#pragma once
#include "protocol/BootLoader.h"

#include <array>
#include <cstdint>

// One page as the boot loader takes it, in the order of the line: the page's byte address in the
// image (page index x 512) as 4 bytes, most significant first; the 512 bytes unchanged; and an
// 8-bit checksum, the sum of the 512 bytes modulo 256. The three pieces go out separately, with a
// pause after each.
struct PageFrame {
    std::array<uint8_t, 4> address{};
    std::array<uint8_t, BootLoader::kPageSizeBytes> data{};
    uint8_t checksum = 0;

    // The frame of page pageIndex whose bytes are data (kPageSizeBytes of them).
    static PageFrame Make(uint32_t pageIndex, const std::array<uint8_t, BootLoader::kPageSizeBytes>& data)
    {
        PageFrame frame;
        const uint32_t byteAddress = pageIndex * static_cast<uint32_t>(BootLoader::kPageSizeBytes);
        frame.address = {static_cast<uint8_t>(byteAddress >> 24), static_cast<uint8_t>(byteAddress >> 16),
                         static_cast<uint8_t>(byteAddress >> 8), static_cast<uint8_t>(byteAddress)};
        frame.data = data;
        uint8_t sum = 0;
        for (uint8_t b : data) sum = static_cast<uint8_t>(sum + b);
        frame.checksum = sum;
        return frame;
    }
};
