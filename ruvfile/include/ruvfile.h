/*
 * SPDX-FileCopyrightText: 2026 the ruv authors
 * SPDX-License-Identifier: BSD-3-Clause
 *
 * ruvfile.h: coded ruv streams for hosts. Framing, coding-mode detection,
 * whole-stream decoding, seeking and lost-block concealment over the ruv
 * decoder library (ruv.h), which ruvfile uses through its eight exports only.
 *
 * A ruv stream is a 19-byte header and then blocks. Blocks carry no length
 * and frames no synchronisation pattern: where a block ends follows from its
 * header and from the stream's coding mode. ruvfile knows both, so a host
 * never computes a frame length itself.
 *
 * Calling order
 *   RuvFileOptionsInit(&options)                 defaults, then set fields
 *   RuvFileOpenMemory(data, size, &options, &file, &error)
 *     or RuvFileOpenCallbacks(&callbacks, &options, &file, &error)
 *     or RuvFileOpenBlocks(&options, &file, &error)   bare blocks (packets)
 *   RuvFileInfoGet / RuvFileBlockCount / RuvFileBlockGet   what is in it
 *   RuvFileDecodeNext / RuvFileDecodeAll / RuvFileLoseNext / RuvFileConceal
 *   RuvFileSeek                                  anywhere, at a stated cost
 *   RuvFileClose(file)
 * ruvfile registers itself with the decoder library (RuvDecodeHook) when a
 * file is opened and unregisters when it is closed; the host does not.
 *
 * Threads
 *   Different files are independent and may be used on different threads at
 *   once; calls on one file must not overlap. Opening and closing call the
 *   decoder library's hook and unhook, whose user count is not guarded: do
 *   not open or close files on several threads at once, or register with the
 *   decoder library once before the threads start (RuvDecodeHook) and open
 *   every file with RUVFILE_OPEN_HOOKED_BY_HOST, which leaves the count alone.
 *
 * Errors
 *   Every function that can fail returns an RUVFILE_* status: 0 on success,
 *   RUVFILE_END (1) at the end of the stream, negative on failure. A failed
 *   call writes none of its outputs. The last failure of a file is kept in
 *   an RuvFileError record (RuvFileLastError): its status, the status's name
 *   ("RUVFILE_ERR_TRUNCATED_BLOCK"), a sentence for a person, and the byte
 *   offset in the stream that it concerns. Opening fills the caller's record
 *   instead, since there is no file yet.
 *
 * Memory
 *   ruvfile allocates, through malloc or through the host's allocator
 *   (RuvFileOptions.allocator), exactly these:
 *     - the file record, which holds the decoder's workspace and one block's
 *       output area: RuvFileMemoryNeeded(options, 0, 0), under 80 KiB;
 *     - the block table: RUVFILE_BLOCK_ENTRY_BYTES per block (a block is at
 *       most 240 ms of speech, or one frameless byte), grown by doubling;
 *       none with RUVFILE_OPEN_NO_TABLE;
 *     - for callback input only, a read buffer: the read chunk and one coded
 *       block (RUVFILE_MAX_CODED_BLOCK_BYTES) at least. Bytes already
 *       decoded are dropped once a MiB has piled up (in the host's region,
 *       as soon as the next read would not fit), if the source can seek
 *       back or the file keeps no table; otherwise the buffer keeps the whole
 *       stream so that a seek can go back. A stream whose coding mode must
 *       be found by parsing (or any, with RUVFILE_OPEN_TRY_EVERY_MODE) is
 *       walked in every mode at open, to its end: in constant memory when the
 *       source can seek back (decoding then reads it again) or for a scan
 *       without a table (RUVFILE_OPEN_SCAN_ONLY with RUVFILE_OPEN_NO_TABLE);
 *       otherwise the buffer keeps the whole stream for decoding.
 *   A memory stream is read in place, never copied: its bytes must stay
 *   valid and unchanged until RuvFileClose.
 *   Instead of an allocator a host may hand over one region
 *   (RuvFileOptions.memory, memoryBytes): the record sits at its start, the
 *   table grows up after it and the read buffer down from its end; nothing
 *   else is allocated. RuvFileMemoryNeeded(options, blocks, bufferBytes)
 *   gives the size for a stream of that many blocks (RuvFileProbe counts a
 *   memory stream's) and that much buffered input (0 for a memory stream);
 *   where the table and a buffer that keeps the whole stream both grow, it
 *   counts the next doubling step of each, up to twice their exact sizes.
 *   When the two would meet, the call fails with RUVFILE_ERR_NO_MEMORY.
 * Seeking
 *   The decoder's state after a frame depends on every frame before it, so
 *   only a decode from the start of the stream gives a full decode's samples.
 *   RUVFILE_SEEK_EXACT decodes forward from the start (or from the present
 *   position when the target lies ahead) and throws the samples away: its
 *   cost is that of decoding the skipped time (32 minutes of speech decode in
 *   about 80 ms of one current x86 core at 8000 Hz, some 40 us per second of
 *   speech; more at 11025 and 22050 Hz), and after it every
 *   sample is the one a full decode gives. RUVFILE_SEEK_FAST starts a new
 *   decoder at the target block: constant cost, but the first frames after
 *   it are not a full decode's (the state builds up again from silence, as it
 *   does at the start of a stream). Seeks land on the first sample of the
 *   block that holds the target time.
 *
 * Concealment
 *   A host that knows that a block is lost asks for it to be concealed
 *   (RuvFileLoseNext for a block of the stream, RuvFileConceal for a span of
 *   time). ruvfile then feeds the decoder frames made from the codes of the
 *   last good frame: the same spectral envelope, the same pitch lags, pitch
 *   and codebook gains stepping down with every lost frame, fresh codebook
 *   vectors from a fixed sequence, and the output faded to silence over
 *   RUVFILE_CONCEAL_FADE_MS. The next good block decodes as usual. Everything
 *   is integer arithmetic through the public decoder: the samples are the
 *   same on every platform and every run.
 */
#ifndef RUVFILE_H
#define RUVFILE_H

#include <stddef.h>
#include <stdint.h>

#include "ruv_format.h"

#if defined(_WIN32) && defined(RUVFILE_BUILDING_LIBRARY)
#define RUVFILE_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define RUVFILE_EXPORT __attribute__((visibility("default")))
#else
#define RUVFILE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this header; RuvFileVersion() gives the library's, as
 * (major << 16) | (minor << 8) | patch. Programs built against one major
 * version run with any library of the same major version. */
#define RUVFILE_VERSION_MAJOR 0
#define RUVFILE_VERSION_MINOR 1
#define RUVFILE_VERSION_PATCH 0
#define RUVFILE_VERSION \
  ((RUVFILE_VERSION_MAJOR << 16) | (RUVFILE_VERSION_MINOR << 8) | RUVFILE_VERSION_PATCH)

/* Statuses. */
#define RUVFILE_OK 0
#define RUVFILE_END 1                     /* no more blocks: the stream is over */
#define RUVFILE_ERR_ARGUMENT (-1)         /* a null pointer, an option out of range, an index past the table */
#define RUVFILE_ERR_NO_MEMORY (-2)        /* the allocator refused, or the host's region is too small */
#define RUVFILE_ERR_READ (-3)             /* the read or seek callback failed, or returned more than asked */
#define RUVFILE_ERR_NOT_A_STREAM (-4)     /* neither a stream nor a block: no lead byte 0xF8 */
#define RUVFILE_ERR_BLOCK_NOT_STREAM (-5) /* a bare block where a stream was expected */
#define RUVFILE_ERR_STREAM_NOT_BLOCK (-6) /* a stream header where a bare block was expected */
#define RUVFILE_ERR_SHORT_HEADER (-7)     /* the data ends inside the 19-byte header */
#define RUVFILE_ERR_BAD_RATE (-8)         /* the header's sample rate is not 8000 */
#define RUVFILE_ERR_BAD_VERSION (-9)      /* the header's version is not 1 */
#define RUVFILE_ERR_MODE_AMBIGUOUS (-10)  /* no coding mode reads the stream by a clear margin; say which */
#define RUVFILE_ERR_MODE_UNKNOWN (-11)    /* no coding mode reads the stream to its end; say which */
#define RUVFILE_ERR_INVALID_BLOCK (-12)   /* a block code word that no block type has */
#define RUVFILE_ERR_TRUNCATED_BLOCK (-13) /* the stream ends inside a block */
#define RUVFILE_ERR_DECODER (-14)         /* the decoder library refused a call (a bug: please report) */
#define RUVFILE_ERR_BUFFER_TOO_SMALL (-15) /* the output area cannot hold the samples */
#define RUVFILE_ERR_CANNOT_SEEK (-16)     /* going back needs a seek callback, or the bytes are gone */
#define RUVFILE_ERR_WRONG_SOURCE (-17)    /* a stream call on a block decoder, or the reverse */

/* RuvFileError.byteOffset when the error concerns no place in the stream. */
#define RUVFILE_NO_OFFSET UINT64_MAX

/* The output area that any one block or concealed span of a single call
 * needs at most: 255 frames at 22050 Hz, 16-bit. */
#define RUVFILE_MAX_BLOCK_SAMPLES (RUV_MAX_COUNTED_FRAMES * 662u)
#define RUVFILE_MAX_BLOCK_BYTES (2u * RUVFILE_MAX_BLOCK_SAMPLES)
/* The longest coded block: a counted block of 255 frames of 198 bits. */
#define RUVFILE_MAX_CODED_BLOCK_BYTES ((RUV_BLOCK_HEADER_BITS_COUNTED + RUV_MAX_COUNTED_FRAMES * RUV_FRAME_BITS_MAX + 7u) / 8u)
/* Bytes of the block table per block. */
#define RUVFILE_BLOCK_ENTRY_BYTES 40u
/* Concealment fades to silence over this time after the last good frame. */
#define RUVFILE_CONCEAL_FADE_MS 300u

/* RuvFileOptions.flags */
#define RUVFILE_OPEN_NO_TABLE 0x1u     /* keep no block table: constant memory for endless input, no seeking back */
#define RUVFILE_OPEN_ACCEPT_GUESS 0x2u /* open with the most likely mode where detection has no clear winner */
#define RUVFILE_DECODE_SILENT 0x4u     /* decode the frames of silent blocks instead of writing silence */
#define RUVFILE_DECODE_ENHANCE 0x8u    /* the listener's postfilter (ruv_postfilter.h) on the 8000 Hz speech, before the
                                          rate and width conversion: cleaner to the ear, no longer the decoder's
                                          bit-exact output (but the same on every machine); silence stays silence */
#define RUVFILE_OPEN_SCAN_ONLY 0x10u    /* the host only asks what the stream holds (RuvFileScan, RuvFileInfoGet, the
                                          table): nothing decodes, so callback input with no table kept is read
                                          once in constant memory, every mode walk included */
#define RUVFILE_OPEN_TRY_EVERY_MODE 0x20u /* walk the stream in every coding mode at open also when the mode is given
                                          or tagged, to fill RuvFileDetection.trials and otherMode (a wrong tag) */
#define RUVFILE_OPEN_HOOKED_BY_HOST 0x40u /* the host holds its own registration with the decoder library (RuvDecodeHook)
                                          for the file's life: ruvfile neither hooks nor unhooks (see Threads) */

/* An allocator: alloc returns `bytes` bytes aligned to `alignment` (a power of
 * two, at most 16) or NULL; release takes what alloc gave. */
typedef struct RuvFileAllocator {
  void *(*alloc)(void *user, size_t bytes, size_t alignment);
  void (*release)(void *user, void *block);
  void *user;
} RuvFileAllocator;

typedef struct RuvFileOptions {
  int32_t codingMode;   /* -1 (default): find it; 0, 1 or 2: the stream's coding mode, as the caller knows it */
  uint32_t sampleRate;  /* output rate: 8000 (default), 11025 or 22050 */
  uint32_t sampleBits;  /* 16 (default: signed little-endian) or 8 (unsigned, 128 = silence) */
  uint32_t flags;       /* RUVFILE_OPEN_* and RUVFILE_DECODE_* */
  uint32_t readChunk;   /* callback input: bytes asked per read (default 65536, at least 1) */
  const RuvFileAllocator *allocator; /* NULL: malloc and free */
  void *memory;         /* non-NULL: the host's region for everything (16-byte aligned); allocator unused */
  size_t memoryBytes;
} RuvFileOptions;

/* Callback input. read copies up to `bytes` bytes to `buffer` and returns how
 * many (0 at the end of the input, negative on an error; more than `bytes` is
 * an error too). seek, if not NULL, moves to `offset` bytes from the start of
 * the stream and returns 0, or non-zero when it cannot; without it the input
 * is read once, front to back. */
typedef struct RuvFileCallbacks {
  int64_t (*read)(void *user, void *buffer, size_t bytes);
  int32_t (*seek)(void *user, uint64_t offset);
  void *user;
} RuvFileCallbacks;

/* How the coding mode was settled (RuvFileDetection.source). Parsing takes a
 * mode only by a clear margin: it alone reads the stream whole to an
 * end-of-stream block (or, when no mode reaches one, to the end of the data
 * while every other mode meets an invalid code word), its walk holds no block
 * that no encoder writes (RuvFileModeTrial.irregularBlocks), and every other
 * mode's walk has shown itself wrong (an irregular block, an invalid code
 * word, or the end of the data inside a counted block of more than eight
 * frames). Anything less asks for the mode: a wrong one decodes to noise. */
#define RUVFILE_MODE_GIVEN 0      /* RuvFileOptions.codingMode */
#define RUVFILE_MODE_TAG 1        /* the tag that ruv's encoder writes into the header */
#define RUVFILE_MODE_PARSE 2      /* only this mode reads the stream to its end, by a clear margin */
#define RUVFILE_MODE_NO_FRAMES 3  /* the stream has no frames: every mode reads it alike (0 reported) */
#define RUVFILE_MODE_GUESSED 4    /* no clear winner; the most likely mode (RUVFILE_OPEN_ACCEPT_GUESS) */
#define RUVFILE_MODE_AMBIGUOUS 5  /* modes read the stream, but none by a clear margin: mode is -1 */
#define RUVFILE_MODE_NONE 6       /* no mode reads the stream to its end: mode is -1 */

/* Stream problems (RuvFileModeTrial.problem, RuvFileInfo.problem). The first
 * two lose speech; the last two only leave the stream untidy. */
#define RUVFILE_PROBLEM_NONE 0
#define RUVFILE_PROBLEM_INVALID_BLOCK 1  /* nothing after it can be read */
#define RUVFILE_PROBLEM_TRUNCATED_BLOCK 2
#define RUVFILE_PROBLEM_TRAILING_DATA 3  /* bytes after the end-of-stream block */
#define RUVFILE_PROBLEM_NO_END 4         /* the data ends at a block boundary, without an end-of-stream block */

/* One coding mode tried on the stream: its walk from the header on. */
typedef struct RuvFileModeTrial {
  uint32_t clean;        /* no problem but perhaps RUVFILE_PROBLEM_NO_END */
  uint32_t endOfStream;  /* reached an end-of-stream block */
  uint64_t frames;       /* frames announced by the blocks read completely */
  uint64_t blocks;       /* blocks read completely, the end-of-stream block included */
  int32_t problem;       /* RUVFILE_PROBLEM_*: the one that ended the walk */
  uint32_t problemCode;  /* INVALID_BLOCK: the byte that starts no block; TRUNCATED_BLOCK: frames the cut block announces */
  uint64_t problemOffset; /* where it starts; RUVFILE_NO_OFFSET with no problem */
  uint64_t problemBytes;  /* bytes it concerns: unread after an invalid code word, present of a cut block, trailing */
  uint64_t irregularBlocks; /* blocks read that no encoder writes: of a frameless type, or with bits set in the
                               padding after the frames or in a silent block's skipped bits. A wrong mode's walk
                               through the bits of frames meets them in most blocks. */
} RuvFileModeTrial;

typedef struct RuvFileDetection {
  int32_t mode;            /* 0, 1, 2, or -1 when not settled */
  int32_t source;          /* RUVFILE_MODE_* */
  uint32_t candidates;     /* trials filled: bit m set when mode m reads the stream cleanly */
  uint32_t tried;          /* trials[] were filled: the stream was walked in every mode */
  int32_t otherMode;       /* trials filled and the mode given or tagged: when that mode does not read the stream
                              cleanly to an end-of-stream block, the only other mode that does (with no
                              irregular block), else -1. A stream damaged in its tagged mode that another mode
                              reads whole is most likely mistagged. */
  uint32_t reserved;
  RuvFileModeTrial trials[RUV_CODING_MODES];
} RuvFileDetection;

/* The tag that ruv's encoder writes into the header's extra fields:
 * extra[0] = RUVFILE_TAG_MAGIC ("RV"), extra[1] = the coding mode, extra[2] =
 * RUVFILE_TAG_REVISION, the rest 0. Other encoders may write anything there:
 * a tag counts only when the first three fields are all as described. */
#define RUVFILE_TAG_MAGIC 0x5256u
#define RUVFILE_TAG_REVISION 1u

/* The kinds of data RuvFileProbe tells apart. */
#define RUVFILE_PROBE_STREAM 0 /* a stream header (complete or cut short) */
#define RUVFILE_PROBE_BLOCK 1  /* a bare block, as a packet carries it */
#define RUVFILE_PROBE_OTHER 2  /* neither: no lead byte 0xF8 and no valid block code, or empty */

typedef struct RuvFileProbeResult {
  int32_t kind;            /* RUVFILE_PROBE_* */
  int32_t headerStatus;    /* stream: RUVFILE_OK, or why its header is refused (RUVFILE_ERR_SHORT_HEADER ...) */
  int32_t taggedMode;      /* stream of 19 bytes at least: the mode in the encoder's header tag, or -1 */
  uint32_t blockType;      /* block: RUV_BLOCK_TYPE_* of its header */
  uint32_t frames;         /* block: frames its header announces */
  uint32_t blockModes;     /* block: bit m set when the block is exactly `size` bytes in coding mode m */
  uint64_t blocks;         /* stream: blocks until the first problem, in the detected mode (0 if unsettled) */
  uint32_t sampleRate;     /* stream of 19 bytes at least: the header's fields, also when they are refused */
  uint32_t version;
  uint32_t extra[7];
  uint32_t reserved;
} RuvFileProbeResult;

/* Where a block ends (RuvFileBlockLength). */
typedef struct RuvFileBlockExtent {
  uint32_t type;           /* RUV_BLOCK_TYPE_* of its header, or another frameless type */
  uint32_t frames;         /* frames its header announces (0 while a counted block's count has not come) */
  uint32_t completeFrames; /* frames whose bits all lie in the bytes given */
  uint32_t whole;          /* 1: the block lies whole in the bytes given */
  uint32_t bytes;          /* whole: its length, header, frames and padding to a byte; else the bytes given */
  uint32_t reserved;
} RuvFileBlockExtent;

/* One block of the stream. */
typedef struct RuvFileBlock {
  uint64_t byteOffset;   /* its first byte, from the start of the stream */
  uint64_t startMs;      /* playing time before it */
  uint64_t startFrame;   /* frames before it */
  uint32_t bytes;        /* bytes it occupies (those present, when truncated) */
  uint32_t type;         /* RUV_BLOCK_TYPE_*, or another frameless type */
  uint32_t frames;       /* complete frames (all that the header announces, unless truncated) */
  uint32_t durationMs;   /* frames * 30 */
  uint32_t samples[3];   /* output samples it decodes to at 8000, 11025 and 22050 Hz, with this file's
                            silent-block choice (0 for a truncated silent block written as silence) */
  uint32_t flags;        /* RUVFILE_BLOCK_* */
} RuvFileBlock;

#define RUVFILE_BLOCK_TRUNCATED 0x1u  /* the stream ends inside it: only its complete frames decode */
#define RUVFILE_BLOCK_SILENCE 0x2u    /* a silent block that this file writes as silence */
#define RUVFILE_BLOCK_END 0x4u        /* the end-of-stream block */

/* The blocks that parsed completely (those RuvFileInfo.soundBytes covers), by kind. */
typedef struct RuvFileBlockCounts {
  uint64_t eightFrames;  /* RUV_BLOCK_TYPE_FRAMES8 */
  uint64_t counted;      /* RUV_BLOCK_TYPE_COUNTED */
  uint64_t silent;       /* RUV_BLOCK_TYPE_SILENT */
  uint64_t frameless;    /* the other types without frames (2, 4, 0x100 ... 0x500) */
  uint64_t endOfStream;  /* RUV_BLOCK_TYPE_END: 0 or 1 */
  uint64_t frames;       /* frames they hold */
  uint64_t frameBits;    /* bits of those frames, without block headers and padding */
  uint64_t longBlocks;   /* blocks longer than a decoder call takes (RUV_MAX_BLOCK_INPUT_BYTES); ruvfile splits them */
} RuvFileBlockCounts;

typedef struct RuvFileInfo {
  uint32_t sampleRate;       /* the header's fields: 8000 */
  uint32_t version;          /* 1 */
  uint32_t extra[7];         /* the header's other fields (ruv's encoder tags the mode there) */
  int32_t codingMode;        /* the mode the file decodes in */
  RuvFileDetection detection;
  uint32_t outputRate;       /* as opened */
  uint32_t sampleBits;
  uint32_t tableComplete;    /* the whole stream has been read: the counts below are final */
  uint32_t endOfStream;      /* an end-of-stream block was reached */
  uint64_t blocks;           /* blocks known, the end-of-stream block included */
  uint64_t frames;           /* frames in them */
  uint64_t durationMs;       /* their playing time */
  uint64_t samples;          /* output samples they decode to at outputRate */
  uint64_t soundBytes;       /* the header and the blocks that parsed completely */
  int32_t problem;           /* RUVFILE_PROBLEM_* found so far */
  uint32_t problemCode;      /* as in RuvFileModeTrial */
  uint64_t problemOffset;
  uint64_t problemBytes;     /* bytes concerned: unread, present of the truncated block, trailing */
  int32_t taggedMode;        /* the mode in the encoder's header tag, or -1 */
  uint32_t reserved;
  RuvFileBlockCounts counts; /* so far, like the counts above */
} RuvFileInfo;

typedef struct RuvFileError {
  int32_t status;            /* RUVFILE_ERR_* */
  uint32_t decoderStatus;    /* RUVFILE_ERR_DECODER: the decoder library's status */
  uint64_t byteOffset;       /* where in the stream, or RUVFILE_NO_OFFSET */
  const char *name;          /* the status's name, e.g. "RUVFILE_ERR_INVALID_BLOCK"; static storage */
  char message[200];         /* one sentence, NUL-terminated */
} RuvFileError;

/* What RuvFileSeek did. */
typedef struct RuvFileSeekResult {
  uint64_t block;            /* index of the block it landed on */
  uint64_t landedMs;         /* that block's start time (<= the target) */
  uint64_t decodedFrames;    /* frames decoded to get there: the cost */
  uint32_t exact;            /* 1: what follows is exactly what a full decode gives */
  uint32_t reserved;
} RuvFileSeekResult;

/* RuvFileSeek flags */
#define RUVFILE_SEEK_EXACT 0u /* decode forward to the target: a full decode's samples */
#define RUVFILE_SEEK_FAST 1u  /* a new decoder at the target block: constant cost, not a full decode's samples at first */

typedef struct RuvFile RuvFile;

/* The library's version, RUVFILE_VERSION as it was built. */
RUVFILE_EXPORT uint32_t RuvFileVersion(void);

/* "RUVFILE_ERR_INVALID_BLOCK" etc.; "RUVFILE_UNKNOWN" for a value that is not a status. */
RUVFILE_EXPORT const char *RuvFileStatusName(int32_t status);

/* Fills the defaults: codingMode -1, 8000 Hz, 16 bits, no flags, malloc. */
RUVFILE_EXPORT void RuvFileOptionsInit(RuvFileOptions *options);

/* Bytes of the host's region (RuvFileOptions.memory) for a file with these
 * options, a table of `blocks` blocks and `bufferBytes` of buffered callback
 * input (0 for a memory stream; for callback input at least readChunk +
 * RUVFILE_MAX_CODED_BLOCK_BYTES, plus the stream's size when it is read whole);
 * 0 for invalid options. */
RUVFILE_EXPORT size_t RuvFileMemoryNeeded(const RuvFileOptions *options, uint64_t blocks, uint64_t bufferBytes);

/* What `size` bytes at `data` are: a stream, a bare block or other. Needs no
 * file and allocates nothing. A stream's block count is filled when its mode
 * is tagged or found by parsing. Returns RUVFILE_OK or RUVFILE_ERR_ARGUMENT. */
RUVFILE_EXPORT int32_t RuvFileProbe(const void *data, size_t size, RuvFileProbeResult *result);

/* Where the block at the start of `size` bytes at `data` ends in coding mode
 * `codingMode` (0 to 2), from its header and the frame lengths of the mode:
 * for a host that frames a stream arriving in pieces, or checks a packet.
 * RUVFILE_OK with `extent` filled, `whole` 0 when the bytes end inside the
 * block (more must come, or it was cut short; RUVFILE_MAX_CODED_BLOCK_BYTES
 * always hold a block); RUVFILE_ERR_INVALID_BLOCK when no block type starts
 * with the first byte (the block is that one byte, `extent` untouched);
 * RUVFILE_ERR_ARGUMENT. No bytes: whole 0, bytes 0. Needs no file and
 * allocates nothing. */
RUVFILE_EXPORT int32_t RuvFileBlockLength(const void *data, size_t size, int32_t codingMode,
                                          RuvFileBlockExtent *extent);

/* Settles the coding mode of the stream in `size` bytes at `data`: `givenMode`
 * (0 to 2) if not -1, else the header tag, else by parsing. Walks the stream
 * in every mode whatever settles it, so the trials and otherMode are always
 * filled. Allocates nothing. RUVFILE_OK with the record filled, also when the
 * mode stays unsettled (mode -1, source AMBIGUOUS or NONE); a refused header
 * gives its error status and leaves the record untouched. */
RUVFILE_EXPORT int32_t RuvFileDetectMode(const void *data, size_t size, int32_t givenMode,
                                         RuvFileDetection *detection);

/* Opens the stream in `size` bytes at `data`, read in place. Checks the
 * header, settles the coding mode and builds the block table up to the end
 * or the first problem (a damaged stream opens: the problem is reported when
 * decoding reaches it, and in RuvFileInfo). `options` may be NULL for the
 * defaults. On failure *file is untouched and *error (if not NULL) says why. */
RUVFILE_EXPORT int32_t RuvFileOpenMemory(const void *data, size_t size, const RuvFileOptions *options,
                                         RuvFile **file, RuvFileError *error);

/* Opens a stream read through callbacks (copied; callbacks->user must stay
 * valid until RuvFileClose). Reads the header (refusing a wrong lead byte as
 * soon as it comes) and, unless the mode is given or tagged (or with
 * RUVFILE_OPEN_TRY_EVERY_MODE), the whole stream, to walk it in every mode.
 * The block table grows as blocks are read; RuvFileScan completes it. A read
 * callback may block; one that fails (an interrupted host, say) makes the
 * call fail with RUVFILE_ERR_READ, and the host knows why. */
RUVFILE_EXPORT int32_t RuvFileOpenCallbacks(const RuvFileCallbacks *callbacks, const RuvFileOptions *options,
                                            RuvFile **file, RuvFileError *error);

/* Opens a decoder of bare blocks, as packets carry them: options->codingMode
 * must be 0, 1 or 2. Use RuvFileDecodeBlock and RuvFileConceal on it. */
RUVFILE_EXPORT int32_t RuvFileOpenBlocks(const RuvFileOptions *options, RuvFile **file, RuvFileError *error);

/* Frees everything; NULL is allowed. */
RUVFILE_EXPORT void RuvFileClose(RuvFile *file);

/* The last failure of `file` (status RUVFILE_OK when none yet). Valid until
 * the next call on the file. */
RUVFILE_EXPORT const RuvFileError *RuvFileLastError(const RuvFile *file);

RUVFILE_EXPORT int32_t RuvFileInfoGet(const RuvFile *file, RuvFileInfo *info);

/* Reads callback input to its end to complete the block table (a memory
 * stream's is complete at open). The bytes are kept or dropped as the Memory
 * notes say; decoding after a scan that dropped them needs the seek callback
 * (else RUVFILE_ERR_CANNOT_SEEK). */
RUVFILE_EXPORT int32_t RuvFileScan(RuvFile *file);

/* Blocks in the table so far (all of them once RuvFileInfo.tableComplete). */
RUVFILE_EXPORT int32_t RuvFileBlockCount(const RuvFile *file, uint64_t *count);

/* Block `index` of the table; RUVFILE_ERR_ARGUMENT past its end or with
 * RUVFILE_OPEN_NO_TABLE. */
RUVFILE_EXPORT int32_t RuvFileBlockGet(const RuvFile *file, uint64_t index, RuvFileBlock *block);

/* Decodes the next block to `pcm` (capacity `capacityBytes`; the block's
 * samples * sampleBits / 8 are enough, and RUVFILE_MAX_BLOCK_BYTES always is;
 * after a concealment or a fast seek an 11025 or 22050 Hz block may need one
 * sample more than the table says, as the resampler's phase moved),
 * writes the byte count to *writtenBytes and, if `block` is not NULL, the
 * block's table entry. RUVFILE_END after the last block; at a damaged place,
 * after the complete frames before it, RUVFILE_ERR_INVALID_BLOCK or
 * RUVFILE_ERR_TRUNCATED_BLOCK (then RUVFILE_END). */
RUVFILE_EXPORT int32_t RuvFileDecodeNext(RuvFile *file, void *pcm, size_t capacityBytes, size_t *writtenBytes,
                                         RuvFileBlock *block);

/* Decodes from the present position to the end into `pcm`. RuvFileInfo's
 * samples (of a complete table) tell the size. RUVFILE_OK at the end; else
 * the error of RuvFileDecodeNext, with *writtenBytes set to what was decoded
 * before it (the one call that writes output as it fails): at damage, the
 * sound part; at RUVFILE_ERR_BUFFER_TOO_SMALL, the blocks that fitted, with
 * the position at the one that did not, so that a host can go on decoding
 * into a larger area from there. */
RUVFILE_EXPORT int32_t RuvFileDecodeAll(RuvFile *file, void *pcm, size_t capacityBytes, size_t *writtenBytes);

/* Treats the next block as lost: writes its duration concealed (`conceal` 1)
 * or as silence (`conceal` 0, as a host without concealment plays it; the
 * decoder then does not see the block at all), and moves past it. */
RUVFILE_EXPORT int32_t RuvFileLoseNext(RuvFile *file, uint32_t conceal, void *pcm, size_t capacityBytes,
                                       size_t *writtenBytes, RuvFileBlock *block);

/* Conceals `durationMs` of lost speech (rounded up to whole frames of 30 ms,
 * at most 255 frames a call) at the present position, for a host that lost
 * blocks it cannot name; the stream position does not move. */
RUVFILE_EXPORT int32_t RuvFileConceal(RuvFile *file, uint32_t durationMs, void *pcm, size_t capacityBytes,
                                      size_t *writtenBytes);

/* Decodes one bare block (a file from RuvFileOpenBlocks). A stream header
 * gives RUVFILE_ERR_STREAM_NOT_BLOCK; a block longer than `size` in the
 * file's mode RUVFILE_ERR_TRUNCATED_BLOCK (its complete frames are written). */
RUVFILE_EXPORT int32_t RuvFileDecodeBlock(RuvFile *file, const void *data, size_t size, void *pcm,
                                          size_t capacityBytes, size_t *writtenBytes);

/* Moves to the block that holds `timeMs` (past the end: to the end), by
 * RUVFILE_SEEK_EXACT or RUVFILE_SEEK_FAST; `result` may be NULL. */
RUVFILE_EXPORT int32_t RuvFileSeek(RuvFile *file, uint64_t timeMs, uint32_t how, RuvFileSeekResult *result);

/* The index of the next block to decode and its start time. */
RUVFILE_EXPORT int32_t RuvFileTell(const RuvFile *file, uint64_t *block, uint64_t *timeMs);

#ifdef __cplusplus
}
#endif

#endif /* RUVFILE_H */
