#pragma once
// What a call's media sender makes, read closely enough that random bytes
// almost never pass: the receive gate's form for MEDIA_PACKET (217).
//
// A sender bundles its audio packets with a video frame (datatypes 100 and
// 101), or sends a frame alone when no audio waits (50 and 51); older
// senders send the legacy forms, which the receiver takes too: audio packets
// with a 3-byte header (5), their video payload (7) and the bundle of both
// (9), and an audio packet alone (10). An audio packet holds 2 frames of 50
// bytes (30 ms) or 38 bytes (20 ms) and at most one redundancy block of the
// previous packet's 2 frames, and its length says exactly that. A video frame
// has a size that the codec encodes (multiples of 16 up to 1920 x 1088; a
// legacy payload any size up to that) and an H.264 access unit that opens
// with an Annex-B start code and a NAL header.
//
// What random bytes reach, for a payload of n bytes under 2^31: a frame sent
// alone needs its width and height (2^-16; a legacy one's 2^-11) and start
// code (2^-24 for the 3-byte form) and a clear forbidden bit: below 2^-35. A
// bundle needs the same of its frame and, for each audio packet, its count,
// frame length and redundancy (2^-8 * 2^-7 * 2^-7): below 2^-57. An audio
// packet alone needs those three and its length: 2^-22, and a forged one is
// at most 60 ms of noise.

#include <cstddef>
#include <cstdint>

bool IsCallMediaPayload(uint8_t datatype, const uint8_t* data, size_t length);

// The end of a current bundle (100, 101) whose beginning was lost, under
// message number `number`: it holds audio packets whole (BundleTail.h).
bool IsCallMediaTail(uint8_t datatype, const uint8_t* data, size_t length, uint32_t number);

// An audio packet of the datatype (5 or 10) laid out as its senders build it,
// its length included.
bool IsSentAudioPacket(uint8_t datatype, const uint8_t* data, size_t length);
