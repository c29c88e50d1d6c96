#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tool/Sha1.h"

// The two SHA-1 digests the identification service knows a file by: the
// whole file, and for MP3 files the MPEG audio frames alone (so that retagging
// keeps the value). The frame procedure fixes the values the service holds:
// its block size and its quirks are part of the format.

// Digest results: bit 0 the file digest is valid, bit 1 the audio digest.
inline constexpr int kNoDigest = 0;
inline constexpr int kFileDigestValid = 1;
inline constexpr int kBothDigestsValid = 3;

// 0 when the file cannot be opened or is no regular file (a FIFO, a
// device; only the bytes of its size at open are read); 1 for the whole-file digest; 3 when a
// ".mp3" file also held MPEG audio frames.
int fileDigests(const std::wstring& path, uint8_t fileDigest[20], uint8_t audioDigest[20]);
// The same on the given SHA-1 block function (the one above takes the fastest).
int fileDigests(const std::wstring& path, uint8_t fileDigest[20], uint8_t audioDigest[20],
                Sha1BlockFunction blocks);
// As fileDigests; for ".m4a" the audio digest covers the file from `offset`
// to its end and the result is 3.
int fileDigestsWithOffset(const std::wstring& path, uint8_t fileDigest[20], uint8_t audioDigest[20],
                          int offset);

// An MPEG-1/2 Layer III frame header starts at bytes[position] and fits
// before end.
bool isFrameHeader(const uint8_t* bytes, int position, int end);
// Frame size in bytes for a valid header (0 for one that is not).
int frameLength(const uint8_t* header);

// The read call of the digest pass (null: read(2)); tests make reads short
// or interrupted through it.
using DigestRead = ssize_t (*)(int fd, void* buffer, size_t n);
extern DigestRead digestReadFunction;
