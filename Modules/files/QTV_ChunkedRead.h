// Reads a large array of fixed-size elements in pieces of at most 1 MiB.
#pragma once

#include <cstdint>
#include <cstdio>

// Reads size x count bytes from a file opened with QTV_fopen into destination.
// Answers count when every byte was read, else 0 (a short file, a read error,
// a zero size or count, or a product that does not fit 64 bits); the bytes
// read stay in destination.
uint64_t QTV_fread(void* destination, uint64_t size, uint64_t count, FILE* file);

constexpr uint64_t kChunkedReadPiece = 1048576;
