#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// The frames the boot loader receives: a page frame is the page's byte address (4 bytes, most
// significant first), the 512 page bytes and their 8-bit sum; the end marker is four 0xFF bytes
// where the next address would start. Plain functions on memory, so they are tested without a line.
namespace BootFrame {

constexpr size_t kAddressBytes = 4;
constexpr size_t kPageBytes = 512;
constexpr size_t kFrameBytes = kAddressBytes + kPageBytes + 1;
constexpr std::array<uint8_t, kAddressBytes> kEndMarker{0xFF, 0xFF, 0xFF, 0xFF};

// The 512 page bytes added together, modulo 256.
inline uint8_t PageChecksum(const uint8_t* page)
{
    unsigned sum = 0;
    for (size_t i = 0; i < kPageBytes; ++i) sum += page[i];
    return static_cast<uint8_t>(sum);
}

// The big-endian address at the start of a frame.
inline uint32_t FrameAddress(const uint8_t* frame)
{
    return (uint32_t{frame[0]} << 24) | (uint32_t{frame[1]} << 16) | (uint32_t{frame[2]} << 8) |
           uint32_t{frame[3]};
}

// Four bytes 0xFF where an address would start. 0xFFFFFFFF is never a page address (a page starts
// at a multiple of 512), so the marker cannot be mistaken for one.
inline bool IsEndMarker(const uint8_t* start)
{
    for (size_t i = 0; i < kAddressBytes; ++i)
        if (start[i] != 0xFF) return false;
    return true;
}

enum class Verdict {
    Good,           // the address of the expected page and a matching checksum
    WrongAddress,   // any address other than expectedPage * 512
    BadChecksum,    // the right address, but the last byte is not the sum of the page bytes
};

// Judges one whole frame of kFrameBytes bytes received when page expectedPage (0-based) is due.
inline Verdict CheckFrame(const uint8_t* frame, uint32_t expectedPage)
{
    if (FrameAddress(frame) != expectedPage * kPageBytes) return Verdict::WrongAddress;
    if (PageChecksum(frame + kAddressBytes) != frame[kFrameBytes - 1]) return Verdict::BadChecksum;
    return Verdict::Good;
}

}  // namespace BootFrame
