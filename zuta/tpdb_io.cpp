/* tpdb files: reading the header and index, finding and extracting objects,
   and writing a modified copy. Every length and offset read from a file is
   checked against the file's size before it is used, and keys are matched
   as whole index keys ("T:v1" never finds "T:v10"). */
#include "zuta/tpdb_io.h"

#include "zuta/oswrappers.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

// Reads a database by loading its header and index into a _dbinfo, then looks keys up in the index
// text to reach objects by absolute offset. The path and stream functions all begin with _load,
// directly or through a helper, and nothing is cached between calls. Changes are made by streaming
// the old object area into a new file around the altered object, with the header size and index
// offsets recomputed beforehand. Small owner structs close streams on every return and remove an
// output that was not finished.
const char *TPDBNAME = "TARNWICK TPDATABASE v 1.0";

static const int _magic_len = 25;
// 25 magic bytes plus two int32 fields. The header text starts here, and adding H gives the start
// of the object area.
static const int _hdr_pos = 33; /* magic, marker, H */
static const int _max_key = 100;
static const char _size_key[] = "MAINDB_SIZE = ";
static const char _sep[] = " = ";

namespace {

// Owns its stream, so each early return closes it. Copying is disabled because two owners would
// close the same stream twice.
struct _infile {
    FILE *f = nullptr;
    explicit _infile(FILE *p = nullptr) : f(p) {}
    ~_infile()
    {
        if (f)
            fclose(f);
    }
    _infile(const _infile &) = delete;
    _infile &operator=(const _infile &) = delete;
};

/* What the readers learn from the first bytes and the two texts. */
struct _dbinfo {
    bool native = false; /* marker was 1 in this machine's order */
    int64_t fsize = 0;
    // The object area runs from _hdr_pos + H up to P and is S bytes long; L is the byte length of
    // the index text that follows its own int32 at P.
    int64_t H = 0, S = 0, P = 0, L = 0; /* P: position of the index length */
    std::string header, index;
    // Kept so that ZUTA_tpdb_obj_modify can splice in a new number and carry the other header text
    // over unchanged.
    size_t size_at = 0, size_len = 0; /* the MAINDB_SIZE value in the header */
};

/* One line of the index; entries are lines holding " = ". */
struct _line {
    // The views point into the string given to _lines, which must outlive them and stay unchanged
    // meanwhile.
    std::string_view text; /* without its '\n' */
    bool nl = false;
    bool entry = false;
    std::string_view key, value;
};

} // namespace

static uint32_t _bswap(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

static bool _read_i32(FILE *f, bool swap, int32_t *out)
{
    uint32_t v;
    if (ZUTA_fread(&v, 4, 1, f) != 1)
        return false;
    if (swap)
        v = _bswap(v);
    memcpy(out, &v, 4);
    return true;
}

// The string is allocated at full length before anything is read, so n must already be known to be
// non-negative and plausible; _load compares it with the file size first.
static bool _read_text(FILE *f, int64_t n, std::string *out)
{
    out->assign((size_t)n, '\0');
    return n == 0 || ZUTA_fread(&(*out)[0], 1, (size_t)n, f) == (size_t)n;
}

/* A key that no index line can hold whole is refused; the writers (and the
   extractor) also keep to the 100-byte limit, the readers take any key that
   a file made elsewhere may hold. */
static bool _key_ok(const char *key, bool limit)
{
    if (!key)
        return false;
    size_t n = strlen(key);
    // _lines splits at the first " = " and at each newline, so a key containing either could never
    // be found again.
    return n >= 1 && (!limit || n <= (size_t)_max_key) && !strchr(key, '\n') && !strstr(key, _sep);
}

/* Decimal text with optional surrounding whitespace, 0 .. INT32_MAX. */
static bool _parse_dec(std::string_view t, int64_t *out)
{
    size_t i = 0, n = t.size();
    while (i < n && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r'))
        i++;
    size_t s = i;
    int64_t v = 0;
    for (; i < n && t[i] >= '0' && t[i] <= '9'; i++) {
        v = v * 10 + (t[i] - '0');
        // Testing after each digit means v is at most 2147483647 before the next step, so the
        // int64 cannot overflow however long the text is.
        if (v > INT32_MAX)
            return false;
    }
    if (i == s)
        return false;
    while (i < n && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r'))
        i++;
    if (i != n)
        return false;
    *out = v;
    return true;
}

static std::vector<_line> _lines(const std::string &text)
{
    std::vector<_line> out;
    std::string_view all(text);
    size_t i = 0;
    while (i < all.size()) {
        size_t e = all.find('\n', i);
        _line ln;
        // Text after the last '\n' still becomes a line, with nl false, so a rewrite can reproduce
        // the index without adding a newline there.
        ln.nl = e != std::string_view::npos;
        if (!ln.nl)
            e = all.size();
        ln.text = all.substr(i, e - i);
        size_t eq = ln.text.find(_sep);
        if (eq != std::string_view::npos) {
            // The first separator decides: "T:v1 = 40" gives key "T:v1" and value "40". A line
            // without one, such as the entry count, stays a non-entry.
            ln.entry = true;
            ln.key = ln.text.substr(0, eq);
            ln.value = ln.text.substr(eq + 3);
        }
        out.push_back(ln);
        i = e + 1;
    }
    return out;
}

/* Reads magic, marker, header and index of the database open in f.
   Returns 0, 5 (not a tpdb file) or 8 (a length runs past the file). */
static int _load(FILE *f, _dbinfo *db)
{
    if (fseek(f, 0, SEEK_END) != 0)
        return ZUTA_TPDB_EREAD;
    long fs = ftell(f);
    if (fs < 0 || fseek(f, 0, SEEK_SET) != 0)
        return ZUTA_TPDB_EREAD;
    db->fsize = fs;
    char magic[_magic_len];
    if (ZUTA_fread(magic, 1, _magic_len, f) != (size_t)_magic_len || memcmp(magic, TPDBNAME, _magic_len) != 0)
        return ZUTA_TPDB_EMAGIC;
    int32_t marker, v;
    if (!_read_i32(f, false, &marker))
        return ZUTA_TPDB_EMAGIC;
    // Any marker other than 1 is taken to mean the other byte order, and H and L are then reversed
    // as they are read. S is decimal text and needs no swap.
    db->native = marker == 1;
    bool swap = !db->native;
    if (!_read_i32(f, swap, &v))
        return ZUTA_TPDB_EMAGIC;
    db->H = v;
    if (db->H < 0 || _hdr_pos + db->H > db->fsize || !_read_text(f, db->H, &db->header))
        return ZUTA_TPDB_EREAD;

    /* MAINDB_SIZE is taken from the start of a header line only. */
    const std::string &h = db->header;
    size_t at = std::string::npos;
    for (size_t p = 0; p < h.size();) {
        if (h.compare(p, sizeof _size_key - 1, _size_key) == 0) {
            at = p + sizeof _size_key - 1;
            break;
        }
        size_t e = h.find('\n', p);
        if (e == std::string::npos)
            break;
        p = e + 1;
    }
    if (at == std::string::npos)
        return ZUTA_TPDB_EMAGIC;
    size_t e = h.find('\n', at);
    size_t n = (e == std::string::npos ? h.size() : e) - at;
    int64_t S;
    if (n >= 256 || !_parse_dec(std::string_view(h).substr(at, n), &S))
        return ZUTA_TPDB_EMAGIC;
    db->size_at = at;
    db->size_len = n;
    db->S = S;
    // With H = 17 and S = 98, P is 33 + 17 + 98 = 148: the index length sits there and the index
    // text starts at 152.
    db->P = _hdr_pos + db->H + S;
    if (db->P + 4 > db->fsize || fseek(f, (long)db->P, SEEK_SET) != 0 || !_read_i32(f, swap, &v))
        return ZUTA_TPDB_EREAD;
    db->L = v;
    if (db->L < 0 || db->P + 4 + db->L > db->fsize || !_read_text(f, db->L, &db->index))
        return ZUTA_TPDB_EREAD;
    return ZUTA_TPDB_OK;
}

static int _load_path(const char *path, _infile *file, _dbinfo *db)
{
    if (!path)
        return ZUTA_TPDB_EOPEN;
    file->f = fopen(path, "rb");
    if (!file->f)
        return ZUTA_TPDB_EOPEN;
    return _load(file->f, db);
}

/* Offset recorded for key: 0 absent, -1 unusable number. */
static int64_t _find(const _dbinfo &db, const char *key)
{
    std::string_view k(key);
    // The first line with an equal key settles the result. Comparing whole views is what keeps
    // "T:v1" from matching "T:v10".
    for (const _line &ln : _lines(db.index)) {
        if (!ln.entry || ln.key != k)
            continue;
        int64_t v;
        if (ln.value.size() > 255 || !_parse_dec(ln.value, &v))
            return -1;
        return v;
    }
    return 0;
}

/* An object's count field must lie inside the object area. */
static bool _in_area(const _dbinfo &db, int64_t off)
{
    // The 4 keeps the count field itself inside the area; an offset equal to P would read the
    // index length as a count.
    return off >= _hdr_pos + db.H && off + 4 <= db.P;
}

ZUTA_fixedbuf *ZUTA_tpdb_io_get_header(const char *path)
{
    _infile f;
    _dbinfo db;
    if (_load_path(path, &f, &db) != ZUTA_TPDB_OK)
        return NULL;
    return ZUTA_fixedbuf_frombytes(db.header.data(), (uint32_t)db.header.size());
}

ZUTA_fixedbuf *ZUTA_tpdb_io_get_index(const char *path)
{
    _infile f;
    _dbinfo db;
    if (_load_path(path, &f, &db) != ZUTA_TPDB_OK)
        return NULL;
    return ZUTA_fixedbuf_frombytes(db.index.data(), (uint32_t)db.index.size());
}

ZUTA_fixedbuf *ZUTA_tpdb_io_search(const char *path, const char *a, const char *b,
                                   const char *c, const char *d, const char *e)
{
    _infile f;
    _dbinfo db;
    if (_load_path(path, &f, &db) != ZUTA_TPDB_OK)
        return NULL;
    auto has = [](std::string_view part, const char *want) {
        return !want || part.find(want) != std::string_view::npos;
    };
    std::string out;
    for (const _line &ln : _lines(db.index)) {
        if (!ln.entry)
            continue;
        // Only the first colon splits: "T:a:b" has type "T" and name "a:b". A key without a colon
        // is all type, and its empty name passes only NULL or empty name criteria.
        size_t colon = ln.key.find(':');
        std::string_view type = ln.key.substr(0, colon);
        std::string_view name = colon == std::string_view::npos ? std::string_view() : ln.key.substr(colon + 1);
        if (has(type, a) && has(name, b) && has(name, c) && has(name, d) && has(name, e)) {
            out.append(ln.key);
            // The NUL separates keys within one buffer, so a reader walks it by size and not by
            // the first NUL.
            out.push_back('\0');
        }
    }
    return ZUTA_fixedbuf_frombytes(out.data(), (uint32_t)out.size());
}

int ZUTA_tpdb_io_offset(FILE *stream, const char *key)
{
    _dbinfo db;
    if (!stream || !_key_ok(key, false) || _load(stream, &db) != ZUTA_TPDB_OK)
        return 0;
    // Recorded offsets are capped at INT32_MAX by _parse_dec, so the narrowing loses nothing.
    return (int)_find(db, key);
}

static FILE *_seek_key(FILE *stream, const char *key)
{
    _dbinfo db;
    if (!stream || !_key_ok(key, false) || _load(stream, &db) != ZUTA_TPDB_OK)
        return NULL;
    int64_t off = _find(db, key);
    // The test for off <= 0 covers both an absent key and an unusable number. The area test then
    // comes before the seek, so a refused offset never becomes the stream position.
    if (off <= 0 || !_in_area(db, off) || fseek(stream, (long)off, SEEK_SET) != 0)
        return NULL;
    return stream;
}

FILE *ZUTA_tpdb_io_fpseek(FILE *stream, const char *key)
{
    return _seek_key(stream, key);
}

FILE *ZUTA_tpdb_io_fp(const char *path, const char *key)
{
    if (!path)
        return NULL;
    FILE *f = fopen(path, "rb");
    if (!f)
        return NULL;
    _dbinfo db;
    // The caller reads the count straight from the returned stream and is not told its byte order,
    // hence the demand for native. _seek_key loads the file again and sets the position itself, so
    // where _load stopped does not matter.
    if (_load(f, &db) != ZUTA_TPDB_OK || !db.native || !_seek_key(f, key)) {
        fclose(f);
        return NULL;
    }
    return f;
}

/* ---- writing ---- */

namespace {

/* An output file; over the input itself it is written to a temporary file
   beside it and renamed into place only once complete. */
struct _outfile {
    FILE *f = nullptr;
    std::string path, tmp;
    // Stays false until the output is complete; while it is false the destructor deletes the
    // partial file, which is the temporary when there is one.
    bool done = false;
    ~_outfile()
    {
        if (f)
            fclose(f);
        if (!done)
            unlink(tmp.empty() ? path.c_str() : tmp.c_str());
    }
};

} // namespace

static bool _same_file(const char *a, const char *b)
{
    if (strcmp(a, b) == 0)
        return true;
    struct stat sa, sb;
    // Comparing device and inode also catches the same file reached through a link or another
    // spelling of its path. Missing that would truncate the input before it was copied.
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

static bool _open_out(_outfile *o, const char *outpath, const char *inpath)
{
    if (!outpath)
        return false;
    o->path = outpath;
    if (!_same_file(outpath, inpath)) {
        o->f = fopen(outpath, "wb");
        if (!o->f)
            o->done = true; /* nothing of ours to remove */
        return o->f != nullptr;
    }
    // The temporary shares the target's directory, so the final rename stays within one file
    // system. mkstemp overwrites the six X characters in t with the name it chose.
    std::string t = o->path + ".XXXXXX";
    int fd = mkstemp(&t[0]);
    if (fd < 0) {
        o->done = true;
        return false;
    }
    o->tmp = t;
    struct stat st;
    // mkstemp creates the file for its owner only, so the database's permission bits are copied
    // over; otherwise the rename would change who may open it.
    if (stat(inpath, &st) == 0)
        fchmod(fd, st.st_mode & 07777);
    o->f = fdopen(fd, "wb");
    if (!o->f) {
        // No FILE owns the descriptor yet, so it is closed by hand; the destructor removes the
        // temporary by name.
        close(fd);
        return false;
    }
    return true;
}

/* Closes the output and, for a temporary, renames it into place. */
static int _close_out(_outfile *o)
{
    bool ok = fflush(o->f) == 0 && !ferror(o->f);
    // The data is forced to disk before the rename, so the new name does not come to stand for
    // contents still waiting to be written.
    if (ok && !o->tmp.empty())
        ok = fsync(fileno(o->f)) == 0;
    ok = fclose(o->f) == 0 && ok;
    // fclose has released the stream even if it failed, and clearing f keeps the destructor from
    // closing it again.
    o->f = nullptr;
    if (!ok)
        return ZUTA_TPDB_EWRITE;
    if (!o->tmp.empty() && rename(o->tmp.c_str(), o->path.c_str()) != 0)
        return ZUTA_TPDB_EWRITE;
    o->done = true;
    return ZUTA_TPDB_OK;
}

static bool _write(FILE *f, const void *p, size_t n)
{
    return n == 0 || fwrite(p, 1, n, f) == n;
}

static bool _write_i32(FILE *f, int32_t v)
{
    return _write(f, &v, 4);
}

/* Copies n bytes from the current position of in to out. */
static int _copy(FILE *in, FILE *out, int64_t n)
{
    char buf[65536];
    while (n > 0) {
        size_t want = n < (int64_t)sizeof buf ? (size_t)n : sizeof buf;
        size_t got = ZUTA_fread(buf, 1, want, in);
        // The callers computed n from checked lengths, so fewer bytes than wanted is a read
        // failure and not a normal end.
        if (got != want)
            return ZUTA_TPDB_EREAD;
        if (!_write(out, buf, got))
            return ZUTA_TPDB_EWRITE;
        n -= (int64_t)got;
    }
    return ZUTA_TPDB_OK;
}

/* Opens a database for writing a changed copy: native order only. */
static int _open_db(const char *dbpath, _infile *f, _dbinfo *db)
{
    int rc = _load_path(dbpath, f, db);
    if (rc != ZUTA_TPDB_OK)
        return rc;
    return db->native ? ZUTA_TPDB_OK : ZUTA_TPDB_EORDER;
}

/* The count of the object at off, checked to fit in the object area. */
static int _object_count(FILE *f, const _dbinfo &db, int64_t off, int64_t *n)
{
    int32_t v;
    if (!_in_area(db, off) || fseek(f, (long)off, SEEK_SET) != 0 || !_read_i32(f, false, &v))
        return ZUTA_TPDB_EREAD;
    // The sum may equal P, which is the last object ending exactly where the index length begins.
    // On success the stream is left at the object's first byte.
    if (v < 0 || off + 4 + v > db.P)
        return ZUTA_TPDB_EREAD;
    *n = v;
    return ZUTA_TPDB_OK;
}

int ZUTA_tpdb_obj_extract(const char *dbpath, const char *key, const char *outpath)
{
    if (!_key_ok(key, true))
        return ZUTA_TPDB_EOPEN;
    _infile f;
    _dbinfo db;
    int rc = _open_db(dbpath, &f, &db);
    if (rc != ZUTA_TPDB_OK)
        return rc;
    int64_t off = _find(db, key), n = 0;
    if (off == 0)
        return ZUTA_TPDB_EABSENT;
    // An unusable offset of -1 from _find is not tested separately: it fails the area check in
    // here and comes back as a read error.
    if ((rc = _object_count(f.f, db, off, &n)) != ZUTA_TPDB_OK)
        return rc;
    _outfile out;
    // The output is opened only after key and count have passed, so a refused request leaves an
    // existing file at outpath alone. The copy then continues from where _object_count left the
    // input.
    if (!_open_out(&out, outpath, dbpath))
        return ZUTA_TPDB_EEXTRACT;
    if ((rc = _copy(f.f, out.f, n)) != ZUTA_TPDB_OK)
        return rc;
    return _close_out(&out);
}

static bool _read_object(const char *objpath, std::string *bytes)
{
    _infile f(fopen(objpath, "rb"));
    if (!f.f || fseek(f.f, 0, SEEK_END) != 0)
        return false;
    long n = ftell(f.f);
    if (n < 0 || n > INT32_MAX || fseek(f.f, 0, SEEK_SET) != 0)
        return false;
    return _read_text(f.f, n, bytes);
}

int ZUTA_tpdb_obj_modify(const char *objpath, const char *key, const char *dbpath,
                         const char *outpath)
{
    if (!_key_ok(key, true))
        return ZUTA_TPDB_EOPEN;
    std::string obj;
    // The object is held in memory before any output is opened, so outpath may even name the
    // object file.
    if (objpath && !_read_object(objpath, &obj))
        return ZUTA_TPDB_EOBJECT;
    _infile f;
    _dbinfo db;
    int rc = _open_db(dbpath, &f, &db);
    if (rc != ZUTA_TPDB_OK)
        return rc;

    int64_t O = _find(db, key);
    if (O < 0)
        return ZUTA_TPDB_EREAD;
    bool present = O > 0, del = !objpath;
    int64_t n_old = 0;
    if (present && (rc = _object_count(f.f, db, O, &n_old)) != ZUTA_TPDB_OK)
        return rc;
    // A new object goes at the end of the area. With O at P the copy before it takes in the whole
    // old area, and no recorded offset inside the area lies beyond O.
    if (!present)
        O = db.P;
    if (del && n_old == 0)
        return ZUTA_TPDB_EABSENT;

    int64_t n_new = (int64_t)obj.size();
    // d is the change in the object area, count fields included: replacing 40 bytes with 46 gives
    // 6, adding 46 gives 50, deleting 40 gives -44.
    int64_t d = n_new - n_old + (!present ? 4 : 0) - (del ? 4 : 0);
    int64_t S2 = db.S + d;
    if (S2 < 0 || S2 > INT32_MAX)
        return ZUTA_TPDB_EWRITE;

    std::string header = db.header.substr(0, db.size_at) + std::to_string(S2) + "\n";
    // Skips the old number and its newline, since the line above has already written both anew.
    size_t rest = db.size_at + db.size_len + 1;
    if (rest < db.header.size())
        header.append(db.header, rest, std::string::npos);
    // The header can change length with the digits of S, and that moves every object: going from
    // 98 to 104 makes g = 1.
    int64_t g = (int64_t)header.size() - db.H;

    std::string index;
    bool counted = false;
    std::string_view k(key);
    for (const _line &ln : _lines(db.index)) {
        int64_t v;
        if (ln.entry) {
            if (del && ln.key == k)
                continue;
            if (_parse_dec(ln.value, &v)) {
                // Each offset moves by g, and those behind the changed object by d as well. With A
                // at 50 (40 bytes) and B at 94, growing A to 46 gives d = 6 and g = 1: A moves to
                // 51 and B to 101, which is 51 + 4 + 46.
                v += g + (v > O ? d : 0);
                index.append(ln.key).append(_sep).append(std::to_string(v));
            } else {
                // A value that is not a usable number is carried over as it stands, so one odd
                // line does not stop the rewrite.
                index.append(ln.text);
            }
        } else if (!counted && _parse_dec(ln.text, &v)) {
            // Only the first purely numeric line is the entry count; later ones are copied as
            // plain text.
            counted = true;
            v += del ? -1 : (present ? 0 : 1);
            index.append(std::to_string(v < 0 ? 0 : v));
        } else {
            index.append(ln.text);
        }
        if (ln.nl)
            index.push_back('\n');
    }
    if (!present) {
        // Without this newline the new entry would run on from an unterminated last line and be
        // lost as a key.
        if (!index.empty() && index.back() != '\n')
            index.push_back('\n');
        index.append(k).append(_sep).append(std::to_string(O + g)).push_back('\n');
    }
    // The sum is the size of the finished file, so offsets and lengths in it stay within int32. It
    // is checked before the output is opened.
    if (db.P + 4 + (int64_t)index.size() + g + d > INT32_MAX)
        return ZUTA_TPDB_EWRITE;

    _outfile out;
    if (!_open_out(&out, outpath, dbpath))
        return ZUTA_TPDB_EOUTPUT;
    int32_t one = 1;
    if (!_write(out.f, TPDBNAME, _magic_len) || !_write_i32(out.f, one) ||
        !_write_i32(out.f, (int32_t)header.size()) || !_write(out.f, header.data(), header.size()))
        return ZUTA_TPDB_EWRITE;
    int64_t area = _hdr_pos + db.H;
    if (fseek(f.f, (long)area, SEEK_SET) != 0)
        return ZUTA_TPDB_EREAD;
    // Copies the objects in front of the changed one; their bytes stay the same and only their
    // offsets shift by g.
    if ((rc = _copy(f.f, out.f, O - area)) != ZUTA_TPDB_OK)
        return rc;
    if (!del && (!_write_i32(out.f, (int32_t)n_new) || !_write(out.f, obj.data(), obj.size())))
        return ZUTA_TPDB_EWRITE;
    if (present) {
        // Steps over the old count and bytes, so the rest of the area follows directly on the new
        // object, or closes the gap after a deletion.
        int64_t after = O + 4 + n_old;
        if (fseek(f.f, (long)after, SEEK_SET) != 0)
            return ZUTA_TPDB_EREAD;
        if ((rc = _copy(f.f, out.f, db.P - after)) != ZUTA_TPDB_OK)
            return rc;
    }
    if (!_write_i32(out.f, (int32_t)index.size()) || !_write(out.f, index.data(), index.size()))
        return ZUTA_TPDB_EWRITE;
    // Only a successful close marks the output as finished; each earlier return leaves the
    // destructor to delete it.
    return _close_out(&out);
}
