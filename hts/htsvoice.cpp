// Loading of a parametric voice from a model directory or a tpdb object,
// and the readers of its configuration text.
//
// A tpdb voice object is read into memory whole and split into its 17
// blocks by their stored lengths before anything is parsed, so every reader
// sees exactly its own block: a short or odd-sized block can neither make a
// reader run into the next block nor shift where the next one starts.
#include "hts/htsvoice.h"

#include <dirent.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zuta/ZUTA_string.h"
#include "zuta/misc.h"
#include "zuta/tpdb_io.h"

using namespace quil;

// The position in this table is the number that ZEVA_htsvoice_f0transform returns and that
// globalP.f0transform holds, so reordering the names would change the meaning of both.
extern "C" const char *const ZEVA_HTSVOICE_F0TRANS_LBL[4] = {"log", "genlog", "mel", "vq"};

// Indexed by the stream constants (LF0, MCP, AP) in messages, so the order must follow theirs.
static const char *const _STREAM_NAME[4] = {"dur", "lf0", "mcep", "ap"};
enum { _NBLOCKS = 17 };

static char *_dup(const std::string &s)
{
    return memdupn(s.data(), s.size());
}

// ---- release ----

static void _free_delta(_deltafiles **d)
{
    if (*d) {
        for (int i = 0; i < (*d)->num; i++)
            free((*d)->fn[i]);
        free((*d)->fn);
        free(*d);
        *d = nullptr;
    }
}

// Takes the address of the owner's pointer and nulls it. A second release then does nothing, and a
// record only half filled by _make_gv is released the same way, since its unset pointers are zero.
static void _free_gv(_gvfiles **g)
{
    if (*g) {
        free((*g)->fn);
        free((*g)->mean);
        free((*g)->var);
        free(*g);
        *g = nullptr;
    }
}

// Releases what the window record holds but keeps the record itself, zeroed. _dir_windows calls
// this on a failed window file and _unload calls it again later, which works because the second
// call finds an empty record.
static void _free_dwin(DWin *dw)
{
    FreeDWin(dw);
    free(dw->fn);  // the names belong to the window-file lists
    memset(dw, 0, sizeof *dw);
}

// Nulling the slots lets this run twice: _load_models closes the streams after parsing, and
// _unload closes whatever an earlier failure left open.
static void _close_files(ZEVA_htsvoice *hv)
{
    for (int k = 0; k < 4; k++) {
        if (hv->ts->fp[k])
            fclose(hv->ts->fp[k]);
        if (hv->ms->fp[k])
            fclose(hv->ms->fp[k]);
        hv->ts->fp[k] = hv->ms->fp[k] = nullptr;
    }
}

// Everything a load may have made; the records themselves stay.
static void _unload(ZEVA_htsvoice *hv)
{
    // Runs after a failed load at whatever point it stopped, and again from ZEVA_htsvoice_delete.
    // Every pointer freed here is therefore reset, and hv->ts, hv->ms and the window records must
    // exist.
    _close_files(hv);
    for (int k = 0; k < 4; k++)
        FreeTreesFile(hv->ts, k);
    FreeModelFiles(hv->ms);
    _free_dwin(hv->lf0dw);
    _free_dwin(hv->mcepdw);
    _free_dwin(hv->apdw);
    _free_delta(&hv->lf0delta);
    _free_delta(&hv->mcepdelta);
    _free_delta(&hv->apdelta);
    _free_gv(&hv->lf0gv);
    _free_gv(&hv->mcepgv);
    _free_gv(&hv->apgv);
    free(hv->modeldir);
    free(hv->config);
    free(hv->fmap);
    free(hv->table_vals);
    free(hv->table_list);
    hv->modeldir = hv->config = hv->fmap = nullptr;
    hv->table_vals = hv->table_list = nullptr;
    hv->table_rows = hv->table_cols = hv->table_count = 0;
    hv->loaded = 0;
}

// ---- shared checks ----

static int _refuse(std::string *err, const std::string &msg)
{
    if (err)
        *err = msg;
    // 0 means the voice is refused and the process may go on; compare _malformed, whose -1 makes
    // _report exit. An empty message refuses without printing anything.
    return 0;
}

// For model data that cannot be parsed or does not fit together. The -1 travels unchanged through
// _finish to the caller, and the C entry points end the process on it.
static int _malformed(std::string *err, const std::string &msg)
{
    if (err)
        *err = msg;
    return -1;
}

// Trees, then distributions, then the trees against the distributions.
// The streams are in the file slots; they are closed here.
static int _load_models(ZEVA_htsvoice *hv, int mcepdim, int apdim, int lf0dim, std::string *err)
{
    std::string msg;
    // An early return here leaves streams open in the slots; _finish then calls _unload, which
    // closes them.
    for (int k = 0; k < 4; k++)
        if (!TryLoadTreesFile(hv->ts, k, &msg))
            return _malformed(err, msg);
    bool ok;
    // The directory load passes 0 for all three window counts and takes the vectors as they are
    // stored. The tpdb load passes counts of 1 to 3 and loads each stream with its own count.
    if (mcepdim == 0) {
        ok = TryLoadModelFiles(hv->ms, &msg);
    } else {
        ok = TryLoadModelFilesDur(hv->ms, &msg) && TryLoadModelFilesMcep(hv->ms, mcepdim, &msg) &&
             TryLoadModelFilesLf0(hv->ms, lf0dim, &msg) && TryLoadModelFilesAp(hv->ms, apdim, &msg);
    }
    _close_files(hv);
    if (!ok)
        return _malformed(err, msg);
    // A tree past the model's states would serve a state that has no slot.
    for (int k = LF0; k <= AP; k++)
        if (NthTree(hv->ts, k, hv->ms->nstate))
            return _refuse(err, std::string("LoadTreesFile : more trees than states for ") +
                                    _STREAM_NAME[k] + " !\n");
    // Needs both the trees and the distributions in memory, so it comes last.
    if (!TryCheckTreeLeaves(hv->ts, hv->ms, &msg))
        return _malformed(err, msg);
    return 1;
}

// The parameter streams are split by window: log F0 has one stream per
// window, the vectors one block of order + 1 per window.
static int _check_windows(const ZEVA_htsvoice *hv, std::string *err)
{
    const ModelSet *ms = hv->ms;
    const char *bad = nullptr;
    // The divisions below cannot meet a zero: num is 1 plus the number of window files, or a count
    // already checked to lie in 1..3. Later code relies on the exact fit, as vector size / num - 1
    // is taken as the order; 75 values over 3 windows give order 24.
    if (ms->lf0stream != hv->lf0dw->num)
        bad = "lf0";
    else if (ms->mcepvsize % hv->mcepdw->num != 0)
        bad = "mcep";
    else if (ms->apvsize % hv->apdw->num != 0)
        bad = "ap";
    if (bad)
        return _refuse(err, std::string("LoadWindows : the number of windows does not fit the "
                                        "vector size of ") +
                                bad + " !\n");
    return 1;
}

// A GV record from order + 1 means and variances: 1 made, 0 none (short, or
// a variance not > 0: the stream goes without GV), -1 a mean that is not
// positive and finite (GV means are variances), which refuses the voice.
static int _make_gv(const unsigned char *p, size_t n, int order, _gvfiles **out)
{
    *out = nullptr;
    if (order < 0)
        return 0;
    size_t k = (size_t)order + 1;
    // The means come first, then as many variances, all doubles. Order 24 gives k = 25 and needs 2
    // * 25 * 8 = 400 bytes; bytes beyond that are ignored.
    if (n < 2 * k * sizeof(double))
        return 0;
    _gvfiles *g = (_gvfiles *)memcalloc(1, sizeof(_gvfiles));
    g->order = order;
    g->mean = (double *)memcalloc(k, sizeof(double));
    g->var = (double *)memcalloc(k, sizeof(double));
    memcpy(g->mean, p, k * sizeof(double));
    memcpy(g->var, p + k * sizeof(double), k * sizeof(double));
    // All means are checked before any variance, so a bad mean refuses the voice even if a bad
    // variance would have dropped the record. The negated comparison also catches NaN.
    for (size_t i = 0; i < k; i++)
        if (!(g->mean[i] > 0.0) || !std::isfinite(g->mean[i])) {
            _free_gv(&g);
            return -1;
        }
    for (size_t i = 0; i < k; i++) {
        if (!(g->var[i] > 0.0)) {
            _free_gv(&g);
            return 0;
        }
        // The record keeps the inverse variance, not the stored one: a stored 4.0 becomes 0.25.
        // Users of var must not invert it again.
        g->var[i] = 1.0 / g->var[i];
    }
    *out = g;
    return 1;
}

static int _bad_gv(std::string *err, int stream)
{
    return _refuse(err, std::string("LoadGV : a GV mean of ") + _STREAM_NAME[stream] +
                            " is not positive and finite !\n");
}

// The GV file at path into *out; -1 for a file that is there but holds a
// bad mean.
static int _gv_file(const std::string &path, int order, _gvfiles **out)
{
    std::vector<unsigned char> b;
    *out = nullptr;
    // A file that cannot be read gives 0, the same as one too short or with an unusable variance:
    // the stream simply has no GV.
    if (!readfile(path.c_str(), &b))
        return 0;
    int r = _make_gv(b.data(), b.size(), order, out);
    if (r == 1)
        (*out)->fn = _dup(path);
    return r;
}

// Window coefficients that are not finite make every frame they reach NaN.
static int _check_coefs(const DWin *dw, const char *name, std::string *err)
{
    // Starts at 1 because window 0 is the static one and has no stored coefficients. The bounds in
    // width are inclusive offsets.
    for (int i = 1; i < dw->num; i++)
        for (int j = dw->width[i][0]; j <= dw->width[i][1]; j++)
            if (!std::isfinite(dw->coef[i][j]))
                return _refuse(err, std::string("LoadWindows : a window coefficient of ") + name +
                                        " is not finite !\n");
    return 1;
}

// ---- directory load ----

static const char *const _TREE_FILES[4] = {"tree-duration.inf", "tree-logF0.inf", "tree-mcep.inf",
                                           "tree-bndap.inf"};
static const char *const _PDF_FILES[4] = {"duration.pdf", "logF0.pdf", "mcep.pdf", "bndap.pdf"};

// Keeps the order of names, which scandir has sorted, so the file names decide the window numbers:
// logF0_d1 comes before logF0_d2. The list owns its copies of the paths. Its array has room for
// all n entries and one more, which stays null.
static _deltafiles *_list_windows(const std::string &dir, struct dirent **names, int n,
                                  const char *prefix)
{
    _deltafiles *d = (_deltafiles *)memcalloc(1, sizeof(_deltafiles));
    size_t plen = strlen(prefix);
    d->fn = (char **)memcalloc((size_t)n + 1, sizeof(char *));
    for (int i = 0; i < n; i++)
        if (strncmp(names[i]->d_name, prefix, plen) == 0)
            d->fn[d->num++] = _dup(dir + "/" + names[i]->d_name);
    return d;
}

static int _dir_windows(ZEVA_htsvoice *hv, const std::string &dir, std::string *err)
{
    struct dirent **names = nullptr;
    int n = scandir(dir.c_str(), &names, nullptr, alphasort);
    if (n < 0)
        return _refuse(err, "");
    // The lists are stored in the voice at once, so that _unload finds and frees them if a window
    // fails below.
    hv->lf0delta = _list_windows(dir, names, n, "logF0_d");
    hv->mcepdelta = _list_windows(dir, names, n, "mcep_d");
    hv->apdelta = _list_windows(dir, names, n, "bndap_d");
    for (int i = 0; i < n; i++)
        free(names[i]);
    free(names);
    _deltafiles *lists[3] = {hv->lf0delta, hv->mcepdelta, hv->apdelta};
    DWin *wins[3] = {hv->lf0dw, hv->mcepdw, hv->apdw};
    for (int s = 0; s < 3; s++) {
        DWin *dw = wins[s];
        // One more than the files, for the static window 0, which has no file. Two files give num
        // = 3 and fill fn[1] and fn[2]; fn[0] stays null. The names are borrowed from the list, so
        // only the array is freed with the window.
        dw->num = lists[s]->num + 1;
        dw->fn = (char **)memcalloc((size_t)dw->num, sizeof(char *));
        for (int i = 1; i < dw->num; i++)
            dw->fn[i] = lists[s]->fn[i - 1];
        std::string msg;
        if (!TryInitDWin(dw, &msg)) {
            _free_dwin(dw);
            return _malformed(err, msg);
        }
    }
    return 1;
}

static int _dir_gv(ZEVA_htsvoice *hv, const std::string &dir, std::string *err)
{
    const ModelSet *ms = hv->ms;
    if (_gv_file(dir + "/gv-lf0.pdf", 0, &hv->lf0gv) < 0)
        return _bad_gv(err, LF0);
    // The order is part of the preferred file name: a vector of 75 over 3 windows gives 24 and
    // gv-mcep24.pdf. The plain gv-mcep.pdf is tried only when that gives no record; a bad mean
    // (-1) is not covered up by the fallback.
    int order = ms->mcepvsize / hv->mcepdw->num - 1;
    int r = _gv_file(dir + "/gv-mcep" + std::to_string(order) + ".pdf", order, &hv->mcepgv);
    if (r == 0)
        r = _gv_file(dir + "/gv-mcep.pdf", order, &hv->mcepgv);
    if (r < 0)
        return _bad_gv(err, MCP);
    if (_gv_file(dir + "/gv-bndap.pdf", ms->apvsize / hv->apdw->num - 1, &hv->apgv) < 0)
        return _bad_gv(err, AP);
    return 1;
}

static int _load_dir(ZEVA_htsvoice *hv, const char *dirname, int len, std::string *err)
{
    if (!dirname || len < 0)
        return _refuse(err, "");
    std::string dir(dirname, (size_t)ZUTA_strnlen(dirname, len));
    hv->modeldir = _dup(dir);
    // All eight files are opened into their slots before any is tested, so one missing file needs
    // no cleanup here: _unload closes the others.
    for (int k = 0; k < 4; k++) {
        hv->ts->fp[k] = fopen((dir + "/" + _TREE_FILES[k]).c_str(), "rb");
        hv->ms->fp[k] = fopen((dir + "/" + _PDF_FILES[k]).c_str(), "rb");
    }
    for (int k = 0; k < 4; k++)
        if (!hv->ts->fp[k] || !hv->ms->fp[k])
            return _refuse(err, "");
    // The models come first because the window check needs their vector sizes, and the GV orders
    // are computed only after that check has shown that the sizes divide evenly.
    int r = _load_models(hv, 0, 0, 0, err);
    if (r != 1)
        return r;
    if ((r = _dir_windows(hv, dir, err)) != 1)
        return r;
    if ((r = _check_windows(hv, err)) != 1)
        return r;
    return _dir_gv(hv, dir, err);
}

// ---- database-file load ----

namespace {
// A view into the object's bytes, not a copy, so it must not outlive the vector. present tells a
// stored block of length 0 from one that was never reached.
struct _Block {
    const unsigned char *p = nullptr;
    size_t n = 0;
    bool present = false;
};
}  // namespace

// The voice object's bytes (after its count field), or false.
static bool _read_object(const char *path, std::vector<unsigned char> *obj)
{
    // Looks up a key by object type, then opens the object under that key. The key is copied into
    // a string before the buffer that holds it is deleted.
    ZUTA_fixedbuf *keys = ZUTA_tpdb_io_search(path, "TPOBJ_HTSVOICE", nullptr, nullptr, nullptr, nullptr);
    if (!keys)
        return false;
    std::string key;
    if (keys->size > 0)
        key.assign(keys->bytes, (size_t)ZUTA_strnlen(keys->bytes, (int)keys->size));
    ZUTA_fixedbuf_delete(keys);
    if (key.empty())
        return false;
    FILE *fp = ZUTA_tpdb_io_fp(path, key.c_str());
    if (!fp)
        return false;
    bool ok = false;
    long at = ftell(fp);
    unsigned char cnt[4];
    if (at >= 0 && fread(cnt, 1, 4, fp) == 4 && fseek(fp, 0, SEEK_END) == 0) {
        long end = ftell(fp);
        int32_t n;
        memcpy(&n, cnt, 4);
        // The stored count is tested against the bytes left in the file before anything is
        // allocated, so a damaged count cannot ask for a huge buffer. With the object at 100 and
        // the file ending at 1000, n may be at most 1000 - 100 - 4 = 896.
        if (n >= 0 && end >= at + 4 && (int64_t)n <= (int64_t)end - at - 4 &&
            fseek(fp, at + 4, SEEK_SET) == 0) {
            obj->resize((size_t)n);
            ok = n == 0 || fread(obj->data(), 1, (size_t)n, fp) == (size_t)n;
        }
    }
    fclose(fp);
    return ok;
}

// Each block is a 4-byte length followed by that many bytes. A length of 6 at offset 0 puts the
// block at 4 to 9 and the next length at 10. The walk stops at the first block that does not fit,
// leaving it and all later ones not present.
static void _split_blocks(const std::vector<unsigned char> &obj, _Block *blocks)
{
    size_t at = 0;
    for (int k = 0; k < _NBLOCKS; k++) {
        uint32_t len;
        // at never passes obj.size(), so the unsigned subtraction cannot wrap. Testing what is
        // left, instead of at + len, also avoids an overflowing sum.
        if (obj.size() - at < 4)
            return;
        memcpy(&len, obj.data() + at, 4);
        at += 4;
        if (obj.size() - at < len)
            return;
        blocks[k].p = obj.data() + at;
        blocks[k].n = len;
        blocks[k].present = true;
        at += len;
    }
}

static FILE *_open_block(const _Block &b)
{
    // Gives an empty block a valid address to pass. The stream is opened for reading only, so the
    // cast that drops const leads to no write.
    static char none[1];
    return fmemopen(b.n ? (void *)b.p : (void *)none, b.n, "rb");
}

// The first integer of a block without consuming it, or -1 when the block is too short to hold
// one.
static int32_t _peek_int(const _Block &b)
{
    int32_t v = -1;
    if (b.n >= 4)
        memcpy(&v, b.p, 4);
    return v;
}

// Window block of two stored dynamic windows of w = length / 8 floats;
// the first d windows are kept.
static int _block_windows(DWin *dw, const _Block &b, int d, const char *name, std::string *err)
{
    // Two windows of 4-byte floats make 8 bytes per coefficient position. A block of 24 bytes
    // gives w = 3, with window 1 in bytes 0 to 11 and window 2 in bytes 12 to 23. d must be at
    // most 3, or the copy below would read past the block.
    size_t w = b.n / 8;
    if (d > 1 && w == 0)
        return _refuse(err, std::string("LoadWindows : no window coefficients for ") + name + " !\n");
    // The number of windows must be set before AllocDWin, and the maximum width is computed only
    // once all coefficients are in place.
    dw->num = d;
    AllocDWin(dw);
    std::vector<float> coef(w);
    for (int i = 1; i < d; i++) {
        memcpy(coef.data(), b.p + (size_t)(i - 1) * w * 4, w * 4);
        SetDWinCoef(dw, i, coef.data(), (int)w);
    }
    CalcDWinMaxL(dw);
    return _check_coefs(dw, name, err);
}

// Layout: rows, columns, rows * columns values, a count, then that many entries, all 4 bytes wide.
// A 2 x 3 table has its count at 8 + 24 = 32 and its list at 36. A block that does not fit leaves
// the table empty without refusing the voice, so every check comes before the first field is set.
static void _block_table(ZEVA_htsvoice *hv, const _Block &b)
{
    if (!b.present || b.n < 8)
        return;
    int32_t a, c;
    memcpy(&a, b.p, 4);
    int32_t cols;
    memcpy(&cols, b.p + 4, 4);
    if (a < 0 || cols < 0)
        return;
    uint64_t nv = (uint64_t)a * (uint64_t)cols;
    // Dividing the block size instead of multiplying nv keeps the first test free of overflow;
    // only then is nv * 4 small enough for the second, which asks for room for the count.
    if (nv > (b.n - 8) / 4 || b.n - 8 - nv * 4 < 4)
        return;
    size_t at = 8 + (size_t)nv * 4;
    memcpy(&c, b.p + at, 4);
    at += 4;
    if (c < 0 || (uint64_t)c > (b.n - at) / 4)
        return;
    hv->table_rows = a;
    hv->table_cols = cols;
    hv->table_vals = (int32_t *)memcalloc((size_t)nv, 4);
    if (nv)
        memcpy(hv->table_vals, b.p + 8, (size_t)nv * 4);
    hv->table_count = c;
    hv->table_list = (int32_t *)memcalloc((size_t)c, 4);
    if (c)
        memcpy(hv->table_list, b.p + at, (size_t)c * 4);
}

// Blocks 0 to 3 are the trees and 4 to 7 the distributions, both in stream order; 8 to 10 are the
// windows, 11 to 13 the GV records, 14 the configuration text, 15 the fmap and 16 the table.
static int _load_tpdb(ZEVA_htsvoice *hv, const char *path, int mcepdim, int apdim, int lf0dim,
                      std::string *err)
{
    if (mcepdim < 1 || mcepdim > 3 || apdim < 1 || apdim > 3 || lf0dim < 1 || lf0dim > 3)
        return _refuse(err, "htsvoice : window counts must lie in 1..3\n");
    if (!path)
        return _refuse(err, "");
    std::vector<unsigned char> obj;
    if (!_read_object(path, &obj))
        return _refuse(err, "");
    _Block b[_NBLOCKS];
    _split_blocks(obj, b);
    // A damaged length or count would otherwise drop the configuration
    // blocks without a word (rate and all-pass constant silently -1).
    for (int k = 0; k < _NBLOCKS; k++)
        if (!b[k].present)
            return _refuse(err, "htsvoice : block " + std::to_string(k) +
                                    " of the voice object does not read back whole\n");
    // Stored vectors hold three windows; log F0 one stream per window.
    int32_t mv = _peek_int(b[6]), av = _peek_int(b[7]), ls = _peek_int(b[5]);
    // Only sizes that could be read are judged here: the -1 of a short block passes and is left to
    // the model loader. Fewer windows than stored may be asked for, but not more log F0 streams
    // than the block has.
    if ((mv > 0 && mv % 3 != 0) || (av > 0 && av % 3 != 0) || (ls >= 0 && ls < lf0dim))
        return _refuse(err, "LoadWindows : the number of windows does not fit the vector sizes !\n");
    for (int k = 0; k < 4; k++) {
        hv->ts->fp[k] = _open_block(b[k]);
        hv->ms->fp[k] = _open_block(b[4 + k]);
        if (!hv->ts->fp[k] || !hv->ms->fp[k])
            return _refuse(err, "");
    }
    int r = _load_models(hv, mcepdim, apdim, lf0dim, err);
    if (r != 1)
        return r;
    // Stops at the first window block that fails, with its result in r.
    if ((r = _block_windows(hv->lf0dw, b[8], lf0dim, "lf0", err)) != 1 ||
        (r = _block_windows(hv->mcepdw, b[9], mcepdim, "mcep", err)) != 1 ||
        (r = _block_windows(hv->apdw, b[10], apdim, "ap", err)) != 1)
        return r;
    if ((r = _check_windows(hv, err)) != 1)
        return r;
    const ModelSet *ms = hv->ms;
    // Only a negative result refuses; 0 leaves the stream without GV.
    if (_make_gv(b[11].p, b[11].n, 0, &hv->lf0gv) < 0)
        return _bad_gv(err, LF0);
    if (_make_gv(b[12].p, b[12].n, ms->mcepvsize / mcepdim - 1, &hv->mcepgv) < 0)
        return _bad_gv(err, MCP);
    if (_make_gv(b[13].p, b[13].n, ms->apvsize / apdim - 1, &hv->apgv) < 0)
        return _bad_gv(err, AP);
    // Copied, because the object's bytes are gone when this function returns.
    hv->config = memdupn((const char *)b[14].p, b[14].n);
    hv->fmap = memdupn((const char *)b[15].p, b[15].n);
    _block_table(hv, b[16]);
    return 1;
}

// ---- entry points ----

static int _finish(ZEVA_htsvoice *hv, int r)
{
    // The single place where a load is committed or undone, so the loaders can return at any step
    // without cleaning up.
    if (r == 1)
        hv->loaded = 1;
    else
        _unload(hv);
    return r;
}

int quil::TryHtsvoiceLoad(ZEVA_htsvoice *hv, const char *dirname, int dirname_length, std::string *err)
{
    if (err)
        err->clear();
    if (!hv)
        return 0;
    // Returns directly instead of through _finish, which would unload the voice already in use.
    if (hv->loaded)
        return _refuse(err, "htsvoice : the voice is loaded already\n");
    return _finish(hv, _load_dir(hv, dirname, dirname_length, err));
}

int quil::TryHtsvoiceLoadTpdb(ZEVA_htsvoice *hv, const char *tpdb, int mcepdim, int apdim, int lf0dim,
                              std::string *err)
{
    if (err)
        err->clear();
    if (!hv)
        return 0;
    if (hv->loaded)
        return _refuse(err, "htsvoice : the voice is loaded already\n");
    return _finish(hv, _load_tpdb(hv, tpdb, mcepdim, apdim, lf0dim, err));
}

// Only the C entry points go through here. A caller that must survive malformed data uses the
// quil::Try functions, which return -1 with the message instead of ending the process.
static int _report(int r, const std::string &err)
{
    if (!err.empty())
        fputs(err.c_str(), stderr);
    if (r < 0)
        exit(1);
    return r;
}

extern "C" {

// The records made here last until ZEVA_htsvoice_delete; loading and unloading change only their
// contents.
ZEVA_htsvoice *ZEVA_htsvoice_new_empty(void)
{
    ZEVA_htsvoice *hv = (ZEVA_htsvoice *)memcalloc(1, sizeof(ZEVA_htsvoice));
    hv->ts = (TreeSet *)memcalloc(1, sizeof(TreeSet));
    InitTreeSet(hv->ts);
    hv->ms = (ModelSet *)memcalloc(1, sizeof(ModelSet));
    InitModelSet(hv->ms);
    hv->lf0dw = (DWin *)memcalloc(1, sizeof(DWin));
    hv->mcepdw = (DWin *)memcalloc(1, sizeof(DWin));
    hv->apdw = (DWin *)memcalloc(1, sizeof(DWin));
    return hv;
}

int ZEVA_htsvoice_load(ZEVA_htsvoice *hv, const char *dirname, int dirname_length)
{
    std::string err;
    int r = TryHtsvoiceLoad(hv, dirname, dirname_length, &err);
    return _report(r, err);
}

int ZEVA_htsvoice_load_tpdb(ZEVA_htsvoice *hv, const char *tpdb)
{
    return ZEVA_htsvoice_load_tpdb_dim(hv, tpdb, 3, 3, 3);
}

int ZEVA_htsvoice_load_tpdb_dim(ZEVA_htsvoice *hv, const char *tpdb, int mcepdim, int apdim,
                                int lf0dim)
{
    std::string err;
    int r = TryHtsvoiceLoadTpdb(hv, tpdb, mcepdim, apdim, lf0dim, &err);
    return _report(r, err);
}

// Utterances borrow their voice, so none may still use it at this point.
void ZEVA_htsvoice_delete(ZEVA_htsvoice *hv)
{
    if (!hv)
        return;
    _unload(hv);
    free(hv->ts);
    free(hv->ms);
    free(hv->lf0dw);
    free(hv->mcepdw);
    free(hv->apdw);
    free(hv);
}

// ---- configuration ----

// The value after the first occurrence of key, up to the line feed or the
// end of the text.
static const char *_value(const ZEVA_htsvoice *hv, const char *key, int *len)
{
    if (!hv || !hv->config)
        return nullptr;
    // Matches anywhere in the text, even at the end of a longer name. The " = " within the keys is
    // what keeps "straight = " from finding the straight_fft line. *len is set only when a value
    // is returned.
    const char *k = strstr(hv->config, key);
    if (!k)
        return nullptr;
    const char *v = k + strlen(key);
    const char *e = strchr(v, '\n');
    *len = e ? (int)(e - v) : (int)strlen(v);
    return v;
}

// def is also what a voice loaded from a directory gives, since that load sets no configuration
// text.
static int _int_value(const ZEVA_htsvoice *hv, const char *key, int def)
{
    int n;
    const char *v = _value(hv, key, &n);
    return v ? ZUTA_atoi(v, n) : def;
}

static float _float_value(const ZEVA_htsvoice *hv, const char *key, float def)
{
    int n;
    const char *v = _value(hv, key, &n);
    return v ? ZUTA_atof(v, n) : def;
}

int ZEVA_htsvoice_gv(const ZEVA_htsvoice *hv)
{
    return _int_value(hv, "gv = ", 1);
}

int ZEVA_htsvoice_straight_fft(const ZEVA_htsvoice *hv)
{
    return _int_value(hv, "straight_fft = ", 512);
}

int ZEVA_htsvoice_straight(const ZEVA_htsvoice *hv)
{
    return _int_value(hv, "straight = ", 0);
}

// The -1 cannot be a real rate, so a caller can tell that none was configured.
int ZEVA_htsvoice_srate(const ZEVA_htsvoice *hv)
{
    return _int_value(hv, "SAMPLINGRATE = ", -1);
}

int ZEVA_htsvoice_f0transform(const ZEVA_htsvoice *hv)
{
    int n;
    const char *v = _value(hv, "transform = ", &n);
    if (!v)
        return 0;
    // Compares only the n characters of the value, so a shortened name matches the first label it
    // begins: "gen" gives 1. An empty value matches at 0, and an unknown name or one with a
    // trailing space falls through to 0 as well.
    for (int i = 0; i < 4; i++)
        if (strncmp(v, ZEVA_HTSVOICE_F0TRANS_LBL[i], (size_t)n) == 0)
            return i;
    return 0;
}

float ZEVA_htsvoice_f0mean(const ZEVA_htsvoice *hv)
{
    return _float_value(hv, "f0mean = ", 0.0f);
}

float ZEVA_htsvoice_rho(const ZEVA_htsvoice *hv)
{
    return _float_value(hv, "rho = ", 0.0f);
}

float ZEVA_htsvoice_lambda(const ZEVA_htsvoice *hv)
{
    return _float_value(hv, "lambda = ", -1.0f);
}

float ZEVA_htsvoice_alpha(const ZEVA_htsvoice *hv)
{
    return _float_value(hv, "ALPHA = ", -1.0f);
}

// The text stays owned by the voice and is freed with it; null when the voice came from a
// directory.
const char *ZEVA_htsvoice_fmap(const ZEVA_htsvoice *hv)
{
    return hv ? hv->fmap : nullptr;
}

}  // extern "C"
