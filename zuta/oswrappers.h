/* Thin file and clock conveniences of the utility library. */
#ifndef ZUTA_OSWRAPPERS_H
#define ZUTA_OSWRAPPERS_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The one block read that the library reads through. */
size_t ZUTA_fread(void *buf, size_t size, size_t n, FILE *stream);
/* One line of at most size - 1 bytes, kept with its '\n'; the stream is left
   just after that '\n'. At the end of the stream buf holds "". */
char *ZUTA_fgets(char *buf, int size, FILE *stream);
int ZUTA_fileexists(const char *path);
/* Length in bytes (-1 when unknown); the stream is left at its start. */
int ZUTA_filesize(FILE *stream);
/* Local time as "%Y%m%d%H%M%S" in at most n - 1 characters of the n cleared
   bytes of dst; returns the length of the whole stamp (14), 0 on failure. */
int ZUTA_date(char *dst, int n);

#ifdef __cplusplus
}
#endif

#endif
