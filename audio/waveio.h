/* Audio buffers to and from files: 16-bit PCM RIFF/WAVE (mono, or stereo
   from two buffers), G.711 u-law and A-law RIFF, 16-bit mono AIFF,
   appending to an existing WAVE or AIFF file, reading WAVE files, and the
   ".lab", ".wrd" and ".mrk" transcription side files of a wave file.
   Only the canonical layout is read or appended to (44-byte WAVE header,
   54-byte AIFF header); anything else is refused with a message on
   standard output. */
#ifndef ZEVA_WAVEIO_H
#define ZEVA_WAVEIO_H

#include "audio/abuf.h"
#include "zuta/misc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The complete WAVE file in a new buffer; right may be NULL. */
ZUTA_fixedbuf *ZEVA_riff_buffer_stereo(const ZEVA_abuf *left, const ZEVA_abuf *right);
ZUTA_fixedbuf *ZEVA_riff_buffer(const ZEVA_abuf *ab);

/* Writers: 1, or 0 when the file could not be written. */
int ZEVA_riff_save_stereo(const ZEVA_abuf *left, const ZEVA_abuf *right, const char *path);
int ZEVA_riff_save(const ZEVA_abuf *ab, const char *path);
int ZEVA_riff_law_save(const ZEVA_abuf *ab, const char *path, int ulaw);
int ZEVA_aiff_save(const ZEVA_abuf *ab, const char *path);

/* Append the buffer's samples to a mono 16-bit file of its rate; a file
   that does not exist is written as new. 1, or 0 on refusal. */
int ZEVA_riff_append(const ZEVA_abuf *ab, const char *path);
int ZEVA_aiff_append(const ZEVA_abuf *ab, const char *path);

/* Reads a mono or stereo 16-bit WAVE file into new buffers for the outputs
   given (left and/or right may be NULL, not both); with left only, mix
   non-zero averages a stereo file's channels. 1 or 0. */
int ZEVA_riff_load_stereo(const char *path, ZEVA_abuf **left, ZEVA_abuf **right, int mix);
ZEVA_abuf *ZEVA_riff_load(const char *path);       /* stereo mixed to mono */
ZEVA_abuf *ZEVA_riff_load_left(const char *path);
ZEVA_abuf *ZEVA_riff_load_right(const char *path);

/* Rates a wave file may have to be read, in Hz. */
enum { ZEVA_WAVE_MIN_RATE = 1000, ZEVA_WAVE_MAX_RATE = 384000 };

/* Writes path (ending in ".wav") and its .lab, .wrd and .mrk files. */
int ZEVA_riff_save_trans(const ZEVA_abuf *ab, const char *path);
/* Appends the lines "start end label" of a transcription file as phone
   entries; 1 when the whole file was read. */
int ZEVA_abuf_load_trans(ZEVA_abuf *ab, const char *path);
/* A wave file with its phones, words and marks merged in time order; the
   side-file paths may be NULL. */
ZEVA_abuf *ZEVA_riff_load_trans(const char *wavpath, const char *labpath, const char *wrdpath,
                                const char *mrkpath);

#ifdef __cplusplus
}
#endif

#endif
