// A fast inflater of zlib streams (RFC 1950 framing around RFC 1951 deflate
// blocks) into a buffer of known size, for arrays whose inflated size is
// written beside them. It accepts and rejects exactly the streams zlib's
// inflate accepts and rejects when it inflates into a buffer of that size.
#pragma once

#include <cstddef>
#include <cstdint>

// True exactly when `in` begins with a whole, valid zlib stream (no preset
// dictionary, a window of at most 32 KiB, a matching Adler-32 trailer) that
// inflates to exactly `outSize` bytes, which are then in `out`. Bytes after
// the stream's end are not looked at. A damaged or cut stream, or one that
// gives fewer or more bytes, answers false; nothing is ever read before `in`
// or past `in + inSize`, nor written past `out + outSize` (on false the
// contents of `out` are unspecified).
bool QTV_InflateExact(const void* in, size_t inSize, void* out, size_t outSize);

// The same with the decoder every x86-64 processor runs, whatever this one
// has (QTV_InflateExact may choose one that uses newer instructions); the
// tests check that both answer alike.
bool QTV_InflateExactPortable(const void* in, size_t inSize, void* out, size_t outSize);

// Whether QTV_InflateExact would answer true for an output of `outSize`
// bytes, found without room for the output: the stream inflates through a
// small window of this thread's, used again and again, and its length and
// Adler-32 are checked; nothing of the output is kept. For a reader that
// must refuse a damaged array it does not convert now.
bool QTV_InflateCheck(const void* in, size_t inSize, size_t outSize);
// The same with the decoder every x86-64 processor runs.
bool QTV_InflateCheckPortable(const void* in, size_t inSize, size_t outSize);

// What QTV_InflateHanded hands the output to: `count` bytes of it from
// `bytes`, which stay valid only during the call.
using QTV_InflatedBytesTaker = void (*)(void* context, const void* bytes, size_t count);

// Inflates as QTV_InflateCheck does, through this thread's small window,
// and hands every byte of the output once, in order, to hand(context, ...)
// in runs (of up to about 64 KiB, of any length) as it is made: for a
// reader that turns the output into a form of its own without room for the
// output as it is. Answers as QTV_InflateExact would for an output of
// `outSize` bytes; the runs never come to more than `outSize` bytes, and
// on false those handed are no whole stream's output (the reader drops what
// it made of them).
bool QTV_InflateHanded(const void* in, size_t inSize, size_t outSize, QTV_InflatedBytesTaker hand, void* context);
// The same with the decoder every x86-64 processor runs.
bool QTV_InflateHandedPortable(const void* in, size_t inSize, size_t outSize, QTV_InflatedBytesTaker hand,
                               void* context);

// For the tests: whether the decoding tables of a dynamic block whose code
// lengths are `lens` (`nlen` literal/length ones, then `ndist` distance
// ones) come out alike from the decoders' way of making their joined
// entries (only at the codes that make them) and from the plain one that
// scans every entry; false as well when the lengths make no code a decoder
// takes. With null `lens`, the same for the fixed codes' tables.
bool QTV_InflaterTablesEqualPlainBuild(const uint8_t* lens, unsigned nlen, unsigned ndist);

// The Adler-32 checksum of `size` bytes, continuing from `adler` (1 to start),
// as zlib's adler32 answers it; with the widest vector steps this processor
// has (the decoders above sum their output so, but for the portable ones).
uint32_t QTV_Adler32(uint32_t adler, const void* data, size_t size);
// The same with the steps every x86-64 processor runs.
uint32_t QTV_Adler32Portable(uint32_t adler, const void* data, size_t size);
