/* Library of named audio buffers: editable over a names dictionary while
   a voice is built, read-only views over the voice image's block after. */
#include "audio/abuf_library.h"

#include <string.h>

#include "zuta/ZUTA_string.h"
#include "zuta/array.h"

// Two parallel arrays, buffers and descriptions, are indexed by the id the names dictionary gives
// a name, less one, so every lookup goes name to id to slot. The insert path copies what it is
// given and grows the arrays; the block reader fills the same struct with pointers into the block
// instead, and the dictionary's mode later tells delete which of the two it holds. The size,
// descriptor and fill functions must walk the parts in one order (count, descriptions, names,
// buffers), because the reader finds each part only by adding up the sizes before it. The
// functions taking a voice fetch its library and pass the call on.
static const int32_t _SLOT_STEP = 100;

// Both new arrays exist before the library is touched, so a failed growth returns 0 and leaves the
// old slots in use. Fresh slots must be NULL: insert frees whatever its slot holds before storing.
static int _grow_slots(ZEVA_abuf_library *lib)
{
    int32_t cap = lib->capacity + _SLOT_STEP;
    ZEVA_abuf **b = (ZEVA_abuf **)ZUTA_calloc(sizeof(ZEVA_abuf *), cap);
    char **d = (char **)ZUTA_calloc(sizeof(char *), cap);
    if (!b || !d) {
        ZUTA_free(b);
        ZUTA_free(d);
        return 0;
    }
    // On the first growth the capacity is 0 and there are no old arrays to copy from.
    if (lib->capacity) {
        memcpy(b, lib->buffers, sizeof(ZEVA_abuf *) * (size_t)lib->capacity);
        memcpy(d, lib->descriptions, sizeof(char *) * (size_t)lib->capacity);
    }
    ZUTA_free(lib->buffers);
    ZUTA_free(lib->descriptions);
    lib->buffers = b;
    lib->descriptions = d;
    lib->capacity = cap;
    return 1;
}

ZEVA_abuf_library *ZEVA_abuf_library_new(void)
{
    ZEVA_abuf_library *lib = (ZEVA_abuf_library *)ZUTA_calloc(sizeof *lib, 1);
    if (!lib)
        return NULL;
    lib->names = ZUTA_dict_new_empty(100);
    if (!lib->names || !_grow_slots(lib)) {
        // A half-made library can go to delete: count is still 0, so no slot is read even if the
        // arrays are missing.
        ZEVA_abuf_library_delete(lib);
        return NULL;
    }
    return lib;
}

void ZEVA_abuf_library_delete(ZEVA_abuf_library *lib)
{
    if (!lib)
        return;
    /* Descriptions of a library over a voice block point into the block;
       only a library built by adding (editable names) allocated its own. */
    int owned = lib->names && lib->names->mode == ZUTA_DICT_EDIT;
    for (int32_t i = 0; i < lib->count; i++) {
        ZEVA_abuf_delete(lib->buffers[i]);
        if (owned)
            ZUTA_free(lib->descriptions[i]);
    }
    ZUTA_free(lib->buffers);
    ZUTA_free(lib->descriptions);
    ZUTA_dict_delete(lib->names);
    ZUTA_free(lib);
}

int ZEVA_abuf_library_insert(ZEVA_abuf_library *lib, const ZEVA_abuf *ab, const char *name,
                             int name_len, const char *description, int description_len)
{
    if (!lib || !ab || !name || name_len < 1)
        return 0;
    /* A read-only dictionary gives id 0: refused rather than written at -1. */
    int32_t idx = ZUTA_dict_add_entry(lib->names, name, name_len) - 1;
    if (idx < 0)
        return 0;
    // Index 100 in a library of capacity 100 takes one step, to 200.
    while (idx >= lib->capacity)
        if (!_grow_slots(lib))
            return 0;
    if (description_len < 0 || !description)
        description_len = 0;
    // Both copies are made before the old entry is freed, so ab and description may be the very
    // ones this entry already holds, and a failed allocation leaves the old entry intact.
    ZEVA_abuf *copy = ZEVA_abuf_copy(ab);
    char *text = (char *)ZUTA_calloc(1, (int32_t)description_len + 1);
    if (!copy || !text) {
        ZEVA_abuf_delete(copy);
        ZUTA_free(text);
        return 0;
    }
    // Copying stops at the first NUL within description_len: "ab" given with length 5 allocates 6
    // bytes and copies 2, the rest staying zero as terminator.
    if (description_len)
        memcpy(text, description, (size_t)ZUTA_strnlen(description, description_len));
    ZEVA_abuf_delete(lib->buffers[idx]);
    ZUTA_free(lib->descriptions[idx]);
    lib->buffers[idx] = copy;
    lib->descriptions[idx] = text;
    // A replaced name keeps its index and the count; a new third name gets id 3, index 2, and
    // raises the count to 3.
    if (idx >= lib->count)
        lib->count = idx + 1;
    return 1;
}

// The result still belongs to the library: replacing the entry or deleting the library frees it,
// so callers must not keep it beyond that.
ZEVA_abuf *ZEVA_abuf_library_find(const ZEVA_abuf_library *lib, const char *name, int name_len)
{
    if (!lib || !name || name_len < 1)
        return NULL;
    int32_t idx = ZUTA_dict_lookup_word(lib->names, name, name_len) - 1;
    if (idx < 0 || idx >= lib->count)
        return NULL;
    return lib->buffers[idx];
}

int ZEVA_abuf_library_count(const ZEVA_abuf_library *lib) { return lib ? lib->count : 0; }

const char *ZEVA_abuf_library_name(const ZEVA_abuf_library *lib, int i)
{
    if (!lib || i < 0 || i >= lib->count)
        return ZUTA_EMPTY_STRING;
    return ZUTA_dict_lookup_index(lib->names, i + 1);
}

const char *ZEVA_abuf_library_description(const ZEVA_abuf_library *lib, int i)
{
    if (!lib || i < 0 || i >= lib->count || !lib->descriptions[i])
        return ZUTA_EMPTY_STRING;
    return lib->descriptions[i];
}

/* The voice's library. */

int ZEVA_abuf_library_add(ZEVA_voice *voice, const ZEVA_abuf *ab, const char *name, int name_len,
                          const char *description, int description_len)
{
    // Tested before the library is fetched; a voice without a library is then refused by insert's
    // own NULL test.
    if (ZEVA_voice_type(voice) != ZEVA_VOICE_DYNAM)
        return 0;
    return ZEVA_abuf_library_insert(ZEVA_voice_abuf_library(voice), ab, name, name_len, description,
                                    description_len);
}

ZEVA_abuf *ZEVA_abuf_library_get(const ZEVA_voice *voice, const char *name, int name_len)
{
    return ZEVA_abuf_library_find(ZEVA_voice_abuf_library(voice), name, name_len);
}

int ZEVA_abuf_library_size(const ZEVA_voice *voice) { return ZEVA_abuf_library_count(ZEVA_voice_abuf_library(voice)); }

const char *ZEVA_abuf_library_get_name(const ZEVA_voice *voice, int i)
{
    return ZEVA_abuf_library_name(ZEVA_voice_abuf_library(voice), i);
}

const char *ZEVA_abuf_library_get_description(const ZEVA_voice *voice, int i)
{
    return ZEVA_abuf_library_description(ZEVA_voice_abuf_library(voice), i);
}

// Must equal the number of descriptors fill_desc writes: a library of 3 buffers needs 2 + 2 + 12 =
// 16.
int ZEVA_abuf_library_desc_sz(const ZEVA_abuf_library *lib)
{
    return 2 + 2 + 4 * (lib ? lib->count : 0);
}

/* Voice image block. */

static int32_t _desc_bytes(const ZEVA_abuf_library *lib)
{
    int64_t n = 0;
    for (int32_t i = 0; i < lib->count; i++)
        n += (int64_t)strlen(ZEVA_abuf_library_description(lib, i)) + 1;
    return (int32_t)n;
}

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8.
static int32_t _pad4(int32_t n) { return (n + 3) & ~3; }

ZEVA_voice_desc *ZEVA_abuf_library_fill_desc(const ZEVA_abuf_library *lib, ZEVA_voice_desc *desc)
{
    if (!lib || !desc)
        return desc;
    desc[0] = {1, ZEVA_INT};
    desc[1] = {_pad4(_desc_bytes(lib)), ZEVA_CHAR};
    desc = ZUTA_dict_fill_desc(lib->names, desc + 2);
    for (int32_t i = 0; i < lib->count; i++)
        desc = ZEVA_abuf_fill_desc(lib->buffers[i], desc);
    return desc;
}

// The caller sizes the destination of fill_data by this, so a change to one needs the same change
// in the other. Descriptions "ab" and "cde" take 3 + 4 = 7 bytes, padded to 8, so the names start
// at byte 12.
int32_t ZEVA_abuf_library_data_sz(const ZEVA_abuf_library *lib)
{
    if (!lib)
        return 0;
    int32_t n = 4 + _pad4(_desc_bytes(lib)) + ZUTA_dict_data_sz(lib->names);
    for (int32_t i = 0; i < lib->count; i++)
        n += ZEVA_abuf_data_sz(lib->buffers[i]);
    return n;
}

char *ZEVA_abuf_library_fill_data(const ZEVA_abuf_library *lib, char *dst)
{
    if (!lib || !dst)
        return dst;
    int32_t count = lib->count;
    memcpy(dst, &count, 4);
    char *p = dst + 4;
    for (int32_t i = 0; i < count; i++) {
        const char *d = ZEVA_abuf_library_description(lib, i);
        size_t l = strlen(d) + 1;
        memcpy(p, d, l);
        p += l;
    }
    // Padding is measured from dst, not from the address; as the count before the texts takes 4
    // bytes, this adds the same bytes as _pad4 in data_sz.
    while ((p - dst) & 3)
        *p++ = 0;
    p = ZUTA_dict_fill_data(lib->names, p);
    for (int32_t i = 0; i < count; i++)
        p = ZEVA_abuf_fill_data(lib->buffers[i], p);
    return p;
}

ZEVA_abuf_library *ZEVA_abuf_library_new_const_sz(const char *block, int64_t bytes)
{
    if (!block || bytes < 4)
        return NULL;
    int32_t count;
    memcpy(&count, block, 4);
    /* every entry takes at least its description's NUL */
    if (count < 0 || count > bytes - 4)
        return NULL;
    ZEVA_abuf_library *lib = (ZEVA_abuf_library *)ZUTA_calloc(sizeof *lib, 1);
    if (!lib)
        return NULL;
    // At least one slot is requested, so an empty library does not depend on what a zero-size
    // allocation returns.
    int32_t slots = count > 0 ? count : 1;
    lib->buffers = (ZEVA_abuf **)ZUTA_calloc(sizeof(ZEVA_abuf *), slots);
    lib->descriptions = (char **)ZUTA_calloc(sizeof(char *), slots);
    lib->capacity = count;
    bool ok = lib->buffers && lib->descriptions;

    int64_t off = 4;
    for (int32_t i = 0; ok && i < count; i++) {
        int64_t left = bytes - off;
        const char *text = block + off;
        // The length is capped because the parameter is an int: the huge limit passed by new_const
        // would otherwise turn into -1.
        int n = ZUTA_strnlen(text, left > INT32_MAX ? INT32_MAX : (int)left);
        // Also catches a block that ends right here, where left is 0 and n cannot be smaller.
        if (n >= left) {
            ok = false; /* no NUL inside the block */
            break;
        }
        lib->descriptions[i] = (char *)text;
        off += n + 1;
    }
    // Mirrors the writer's padding: texts ending at byte 11 put the names at 12. The rounding can
    // step past the end, hence the test after it.
    off = (off + 3) & ~(int64_t)3;
    if (ok && off > bytes)
        ok = false;
    if (ok) {
        lib->names = ZUTA_dict_new_const_sz(block + off, bytes - off);
        /* the names must be exactly the entries, one id per index */
        ok = lib->names && lib->names->mode == ZUTA_DICT_CONST && ZUTA_dict_size(lib->names) == count;
        if (ok)
            off += ZUTA_dict_data_sz(lib->names);
        ok = ok && off <= bytes;
    }
    /* buffers are counted as they are read, so delete frees what was made */
    for (int32_t i = 0; ok && i < count; i++) {
        int64_t left = bytes - off;
        ZEVA_abuf *ab = ZEVA_abuf_new_const_sz(block + off, left > INT32_MAX ? INT32_MAX : (int32_t)left);
        if (!ab) {
            ok = false;
            break;
        }
        lib->buffers[i] = ab;
        lib->count = i + 1;
        // The view reports its own block's length, which is the only way to find where the next
        // buffer starts.
        off += ZEVA_abuf_data_sz(ab);
    }
    if (!ok) {
        /* names are never editable here, so the descriptions in the block stay */
        ZEVA_abuf_library_delete(lib);
        return NULL;
    }
    lib->count = count;
    return lib;
}

ZEVA_abuf_library *ZEVA_abuf_library_new_const(const char *block)
{
    // With no size to go by, the limit is out of reach and only the block's own rules are tested;
    // the caller must pass a complete block.
    return ZEVA_abuf_library_new_const_sz(block, INT64_MAX / 2);
}
