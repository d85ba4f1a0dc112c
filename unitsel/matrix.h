/* Named cost matrices: for each of x sub-matrices, a cost between two of n
   classes of a categorical feature (phone classes, say). A pair's cost is
   symmetric and 0 on the diagonal, so only the strict lower triangle is
   kept, as bytes in hundredths (0..100). The cost architecture owns the
   manager; its block follows the architecture's in a voice image. */
#ifndef ZEVA_MATRIX_H
#define ZEVA_MATRIX_H

#include <stdint.h>

#include "front/ZEVA_buf.h"
#include "voice/voice_desc.h"
#include "zuta/dict.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_cmtx {
    int32_t x;              /* sub-matrices */
    int32_t n;              /* classes */
    int32_t tri;            /* n(n-1)/2 entries per sub-matrix */
    unsigned char *bytes;   /* x * tri */
} ZEVA_cmtx;

typedef struct ZEVA_cmtxmgr {
    int32_t owns;           /* 1: built in memory; 0: viewing a block */
    ZUTA_dict *names;       /* matrix with name id k is matrices[k-1] */
    ZEVA_cmtx *matrices;
    int32_t count;
    int32_t capacity;
} ZEVA_cmtxmgr;

enum { ZEVA_CMTX_MAX_CELLS = 5000000 }; /* n * n * x */

ZEVA_cmtxmgr *ZEVA_cmtxmgr_new(int32_t capacity);
void ZEVA_cmtxmgr_delete(ZEVA_cmtxmgr *mgr);

/* Builders over a manager, logging refusals ("Cf: ...") to err (which may
   be NULL); 1 on success, 0 with the manager unchanged. The voice-based
   forms ZEVA_cmtxmgr_add_cmtx / ZEVA_cmtxmgr_set_cost (unitsel/cf.h) call
   them with the voice's manager and error buffer. */
int ZEVA_cmtxmgr_add_cmtx_in(ZEVA_cmtxmgr *mgr, ZEVA_buf *err, const char *name, int32_t x, int32_t n);
int ZEVA_cmtxmgr_set_cost_in(ZEVA_cmtxmgr *mgr, ZEVA_buf *err, const char *name, int32_t s, int32_t c1,
                             int32_t c2, float value);

/* NULL for an unknown name or a NULL manager. */
ZEVA_cmtx *ZEVA_cmtx_get(const ZEVA_cmtxmgr *mgr, const char *name);
/* The matrix of index i (name id - 1), NULL outside 0..count-1. */
ZEVA_cmtx *ZEVA_cmtxmgr_at(const ZEVA_cmtxmgr *mgr, int32_t i);
/* Cost of classes c1, c2 in sub-matrix s: 0 when they are equal, and also
   for a NULL matrix or a cell outside it (costs come from outside input
   and must never read out of bounds). */
float ZEVA_cmtx_cost(const ZEVA_cmtx *m, int32_t s, int32_t c1, int32_t c2);
/* The same, but -1.0 for a cell outside the matrix. */
float ZEVA_cmtx_cost_check(const ZEVA_cmtx *m, int32_t s, int32_t c1, int32_t c2);

/* Block: u32 count m; m names with their NULs; zero bytes to 4; m pairs
   (n, x); each matrix's bytes; zero bytes to 4. */
int32_t ZEVA_cmtxmgr_data_sz(const ZEVA_cmtxmgr *mgr);
int32_t ZEVA_cmtxmgr_desc_sz(const ZEVA_cmtxmgr *mgr);
ZEVA_voice_desc *ZEVA_cmtxmgr_fill_desc(const ZEVA_cmtxmgr *mgr, ZEVA_voice_desc *desc);
/* out is 4-aligned; returns the end of the block. */
char *ZEVA_cmtxmgr_fill_data(const ZEVA_cmtxmgr *mgr, char *out);
/* A read-only manager viewing the block (which must outlive it); NULL for
   a block that does not fit in avail bytes or does not hold together. */
ZEVA_cmtxmgr *ZEVA_cmtxmgr_new_const_sz(const char *block, int64_t avail);
ZEVA_cmtxmgr *ZEVA_cmtxmgr_new_const(const char *block);

#ifdef __cplusplus
}
#endif

#endif
