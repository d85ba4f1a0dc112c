/* tpdb: one file of named objects of arbitrary bytes with a readable header
   and index. Layout (int32 in the writer's order, little-endian here):
     magic (25 bytes, TPDBNAME, no NUL) | marker 1 | H | header text (H) |
     object area (S, the header's "MAINDB_SIZE = S\n"; each object an int32
     count n and n bytes) | L | index text (L): lines "type:name = offset\n",
     offset being the absolute position of the object's count field, and one
     line holding only the number of entries.
   A key is "type:name" without a newline or " = " (at most 100 bytes for
   the writer and the extractor), and is always matched whole. There is no handle: files are named by path or
   passed as open streams. Every change writes a complete new file. */
#ifndef ZUTA_TPDB_IO_H
#define ZUTA_TPDB_IO_H

#include <stdio.h>

#include "zuta/misc.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const char *TPDBNAME;

/* Result codes of the path operations. */
enum {
    ZUTA_TPDB_OK = 0,
    ZUTA_TPDB_EOPEN = 1,     /* database cannot be opened, or the key is refused */
    ZUTA_TPDB_EOUTPUT = 2,   /* output database cannot be opened */
    ZUTA_TPDB_EOBJECT = 3,   /* object file cannot be opened or read */
    ZUTA_TPDB_EEXTRACT = 4,  /* extraction output cannot be opened */
    ZUTA_TPDB_EMAGIC = 5,    /* not a tpdb file (magic or header) */
    ZUTA_TPDB_EABSENT = 6,   /* no such object (or an empty one to delete) */
    ZUTA_TPDB_EORDER = 7,    /* written in the other byte order */
    ZUTA_TPDB_EREAD = 8,     /* short read: the file is shorter than it says */
    ZUTA_TPDB_EWRITE = 9     /* short write */
};

/* Readers accept either byte order. NULL when the file cannot be read. */
ZUTA_fixedbuf *ZUTA_tpdb_io_get_header(const char *path);
ZUTA_fixedbuf *ZUTA_tpdb_io_get_index(const char *path);
/* Keys (each NUL-terminated, in index order) whose type part contains a and
   whose name part contains b, c, d and e; NULL criteria match everything.
   The buffer's size is the bytes used, 0 when nothing matched. */
ZUTA_fixedbuf *ZUTA_tpdb_io_search(const char *path, const char *a, const char *b,
                                   const char *c, const char *d, const char *e);
/* Offset of key's object in an open database: 0 when absent (or the stream
   is no database), -1 when its recorded number is unusable. */
int ZUTA_tpdb_io_offset(FILE *stream, const char *key);
/* Positions the stream at key's count field and returns it; NULL when key is
   absent or its offset lies outside the object area (the stream stays open). */
FILE *ZUTA_tpdb_io_fpseek(FILE *stream, const char *key);
/* Opens the database at key's count field; the caller closes it. NULL when
   the file cannot be read, is in the other byte order or lacks the key. */
FILE *ZUTA_tpdb_io_fp(const char *path, const char *key);

/* Writes key's object bytes (without the count) to outpath; a result code. */
int ZUTA_tpdb_obj_extract(const char *dbpath, const char *key, const char *outpath);
/* With objpath, that file's content becomes object key (added or replaced);
   with objpath NULL, key is deleted. The new database goes to outpath; when
   outpath is dbpath itself it is written beside it and renamed over it, so a
   failure leaves the old file whole. A result code. */
int ZUTA_tpdb_obj_modify(const char *objpath, const char *key, const char *dbpath,
                         const char *outpath);

#ifdef __cplusplus
}
#endif

#endif
