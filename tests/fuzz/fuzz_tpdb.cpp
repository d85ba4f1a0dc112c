// Feeds arbitrary bytes to the tpdb reader as a database file: header, index,
// search, offsets, extraction, and a modified copy that must read back.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "zuta/tpdb_io.h"

// Writes the input out as a database, queries it with a few of its own keys plus a fixed one, then
// adds and deletes objects in copies and checks the outcome with _check. The input database is
// only read after it is written; changes go to the out and ext files, which later steps overwrite,
// so the order of the steps matters.
static void _check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// The process id keeps parallel fuzzers from sharing files, and /dev/shm is preferred when
// writable.
static std::string _path(const char *what)
{
    static const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return dir + "/fuzz_tpdb_" + std::to_string(getpid()) + "_" + what;
}

static bool _put(const std::string &path, const void *p, size_t n)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(p, 1, n, f) == n;
    // fclose comes first in the condition so that the file is closed even after a short write, and
    // because buffered data can still fail to reach the file at that point.
    return fclose(f) == 0 && ok;
}

static std::string _get(const std::string &path)
{
    std::string s;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return s;
    char b[4096];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0)
        s.append(b, n);
    fclose(f);
    return s;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    static const std::string db = _path("db"), out = _path("out"), obj = _path("obj"), ext = _path("ext");
    // Constructed after the paths, so it is destroyed before them and can still use their names at
    // normal exit.
    static const struct Cleanup {
        ~Cleanup()
        {
            unlink(db.c_str());
            unlink(obj.c_str());
        }
    } cleanup;
    if (!_put(db, data, size))
        return 0;

    ZUTA_fixedbuf_delete(ZUTA_tpdb_io_get_header(db.c_str()));
    ZUTA_fixedbuf_delete(ZUTA_tpdb_io_get_index(db.c_str()));
    ZUTA_fixedbuf *keys = ZUTA_tpdb_io_search(db.c_str(), NULL, NULL, NULL, NULL, NULL);
    ZUTA_fixedbuf_delete(ZUTA_tpdb_io_search(db.c_str(), "T", "v", "1", NULL, ""));
    std::vector<std::string> found;
    if (keys) {
        for (uint32_t i = 0; i < keys->size && found.size() < 8;) {
            const char *k = keys->bytes + i;
            // Keys lie end to end, each closed by a NUL; the bound covers a last key without one.
            // For "a", "bc" in 5 bytes, i goes 0, 2, 5.
            size_t n = strnlen(k, keys->size - i);
            found.emplace_back(k, n);
            i += (uint32_t)n + 1;
        }
        ZUTA_fixedbuf_delete(keys);
    }
    // Keeps the list from being empty, so more than one entry means that found[0] came from the
    // database.
    found.push_back("T:v1");

    FILE *f = fopen(db.c_str(), "rb");
    if (f) {
        for (const std::string &k : found) {
            ZUTA_tpdb_io_offset(f, k.c_str());
            if (ZUTA_tpdb_io_fpseek(f, k.c_str())) {
                int32_t n;
                (void)!fread(&n, 4, 1, f);
            }
        }
        fclose(f);
    }
    for (const std::string &k : found) {
        FILE *g = ZUTA_tpdb_io_fp(db.c_str(), k.c_str());
        if (g)
            fclose(g);
        ZUTA_tpdb_obj_extract(db.c_str(), k.c_str(), ext.c_str());
    }

    // Adding (or replacing) an object must give a file in which it reads back.
    static const char bytes[] = "fuzz object";
    _put(obj, bytes, sizeof bytes);
    if (ZUTA_tpdb_obj_modify(obj.c_str(), "FZ:new", db.c_str(), out.c_str()) == 0) {
        _check(ZUTA_tpdb_obj_extract(out.c_str(), "FZ:new", ext.c_str()) == 0);
        // The size counts the closing NUL, so all 12 bytes must come back.
        _check(_get(ext) == std::string(bytes, sizeof bytes));
        for (const std::string &k : found)
            ZUTA_tpdb_obj_extract(out.c_str(), k.c_str(), ext.c_str());
        if (ZUTA_tpdb_obj_modify(NULL, "FZ:new", out.c_str(), ext.c_str()) == 0) {
            FILE *g = ZUTA_tpdb_io_fp(ext.c_str(), "FZ:new");
            _check(g == NULL);
        }
    }
    // Deleting a found key must leave it absent.
    if (found.size() > 1 && ZUTA_tpdb_obj_modify(NULL, found[0].c_str(), db.c_str(), out.c_str()) == 0) {
        FILE *g = ZUTA_tpdb_io_fp(out.c_str(), found[0].c_str());
        _check(g == NULL);
    }
    unlink(out.c_str());
    unlink(ext.c_str());
    return 0;
}
