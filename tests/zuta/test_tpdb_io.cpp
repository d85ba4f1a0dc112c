/*
 * Tests reading, searching, extracting and editing tpdb files on small databases built byte by
 * byte. make_db lays out a file, put stores it, the ZUTA_tpdb_ calls work on it, and parse reads
 * edited files back on its own, failing the test when sizes and offsets do not add up. Binary
 * counts are in host byte order unless Layout swaps them, while offsets and MAINDB_SIZE are
 * decimal text. The ZutaTpdb fixture gives each test a new directory and database. Many expected
 * numbers follow from the fixture's object sizes and the default header, so changing either shifts
 * them.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "zuta/tpdb_io.h"

namespace {

struct Obj {
    std::string key, bytes;
};

// Gives the four raw bytes of v in host order, or reversed to imitate a file from a machine of the
// other byte order.
std::string i32(int32_t v, bool swap = false)
{
    uint32_t u;
    memcpy(&u, &v, 4);
    if (swap)
        u = __builtin_bswap32(u);
    return std::string((const char *)&u, 4);
}

// pre and post are the header text around the MAINDB_SIZE line. count_first places the index's
// count line, and final_nl keeps or drops the newline after the index's last line.
struct Layout {
    std::string pre = "NAME = test\n", post = "VERSION = 1\n";
    bool swap = false, count_first = true, final_nl = true;
};

/* A database as the packing tools write it (there is no create operation). */
std::string make_db(const std::vector<Obj> &objs, const Layout &lay = Layout())
{
    std::string area;
    // An object is a four-byte count and then its bytes, so an empty one still takes four. The
    // fixture's objects make 9 + 14 + 7 + 4 = 34.
    for (const Obj &o : objs)
        area += i32((int32_t)o.bytes.size(), lay.swap) + o.bytes;
    std::string header = lay.pre + "MAINDB_SIZE = " + std::to_string(area.size()) + "\n" + lay.post;
    std::string index;
    if (lay.count_first)
        index += std::to_string(objs.size()) + "\n";
    // Offsets count from the start of the file and point at an object's count, not its bytes. The
    // fixed part is 25 + 4 + 4 = 33 and the fixture's header 41, so its objects start at 74, 83,
    // 97 and 104. The header must be complete first, as its length depends on the digits of
    // MAINDB_SIZE.
    size_t off = 33 + header.size();
    for (const Obj &o : objs) {
        index += o.key + " = " + std::to_string(off) + "\n";
        off += 4 + o.bytes.size();
    }
    if (!lay.count_first)
        index += std::to_string(objs.size()) + "\n";
    if (!lay.final_nl)
        index.pop_back();
    return std::string(TPDBNAME, 25) + i32(1, lay.swap) + i32((int32_t)header.size(), lay.swap) + header + area +
           i32((int32_t)index.size(), lay.swap) + index;
}

void put(const std::string &path, const std::string &bytes)
{
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a caller opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string get(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

int32_t rd32(const std::string &s, size_t at)
{
    int32_t v = 0;
    if (at + 4 <= s.size())
        memcpy(&v, s.data() + at, 4);
    return v;
}

/* An independent reading of a native-order file: every entry's object, the
   header, the count line, and a check that the layout adds up. */
struct Parsed {
    // entries keeps the index order, which tests use by position. count is the number the index
    // states, not the number of entries found, and stays -1 without a count line.
    std::string header, index;
    long maindb = -1, count = -1;
    std::vector<std::pair<std::string, long>> entries;
    std::map<std::string, std::string> objects;
};

Parsed parse(const std::string &f)
{
    Parsed p;
    EXPECT_EQ(f.compare(0, 25, TPDBNAME), 0);
    EXPECT_EQ(rd32(f, 25), 1);
    int32_t H = rd32(f, 29);
    p.header = f.substr(33, (size_t)H);
    size_t at = p.header.find("MAINDB_SIZE = ");
    EXPECT_NE(at, std::string::npos);
    p.maindb = atol(p.header.c_str() + at + 14);
    // P is the end of the object area, where the index's own length stands; four bytes and L more
    // must then reach exactly the end of the file.
    size_t P = 33 + (size_t)H + (size_t)p.maindb;
    int32_t L = rd32(f, P);
    EXPECT_EQ(P + 4 + (size_t)L, f.size()) << "file length";
    p.index = f.substr(P + 4, (size_t)L);
    std::istringstream in(p.index);
    std::string line;
    size_t used = 0;
    while (std::getline(in, line)) {
        size_t eq = line.find(" = ");
        // A line without " = " is taken as the count wherever it stands, so both index shapes of
        // make_db can be read.
        if (eq == std::string::npos) {
            p.count = atol(line.c_str());
            continue;
        }
        long off = atol(line.c_str() + eq + 3);
        std::string key = line.substr(0, eq);
        p.entries.emplace_back(key, off);
        int32_t n = rd32(f, (size_t)off);
        EXPECT_LE((size_t)off + 4 + (size_t)n, P) << key;
        p.objects[key] = f.substr((size_t)off + 4, (size_t)n);
        // Summed so that the check after the loop notices room in the object area that no entry
        // accounts for.
        used += 4 + (size_t)n;
    }
    EXPECT_EQ(used, (size_t)p.maindb) << "object area";
    return p;
}

// Takes over fb and frees it. Each key found ends in a NUL, shown here as '|', so a search without
// hits gives "" and a failed one "<null>".
std::string keys_of(ZUTA_fixedbuf *fb)
{
    EXPECT_NE(fb, nullptr);
    if (!fb)
        return "<null>";
    std::string s(fb->bytes, fb->size);
    ZUTA_fixedbuf_delete(fb);
    for (char &c : s)
        if (c == '\0')
            c = '|';
    return s;
}

// Reads from where f stands, so a right answer also proves that the library left the stream on the
// object's count. Failures come back as marker strings, and f stays open for the caller.
std::string read_object(FILE *f)
{
    if (!f)
        return "<null>";
    int32_t n = -1;
    if (fread(&n, 4, 1, f) != 1 || n < 0)
        return "<bad>";
    std::string s((size_t)n, '\0');
    if (n && fread(&s[0], 1, (size_t)n, f) != (size_t)n)
        return "<short>";
    return s;
}

class ZutaTpdb : public ::testing::Test {
protected:
    std::string dir, db, out, obj;
    // The keys are easy to confuse: v1 begins v10 and is part of av1x. One object is empty. Tests
    // rely on this order.
    std::vector<Obj> objs = {
        {"TPOBJ_HTSVOICE:v1", "hello"},
        {"TPOBJ_HTSVOICE:v10", "0123456789"},
        {"TPOBJ_OTHER:av1x", "xyz"},
        {"TPOBJ_HTSVOICE:empty", ""},
    };
    void SetUp() override
    {
        char tmpl[] = "/tmp/zuta_tpdb_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        db = dir + "/a.tpdb";
        out = dir + "/b.tpdb";
        obj = dir + "/obj.bin";
        put(db, make_db(objs));
    }
    void TearDown() override
    {
        // rmdir removes only an empty directory, so a test that leaves a file under another name
        // must add it here.
        for (const char *n : {"a.tpdb", "b.tpdb", "obj.bin", "x.bin", "c.tpdb"})
            unlink((dir + "/" + n).c_str());
        rmdir(dir.c_str());
    }
};

} // namespace

TEST_F(ZutaTpdb, ReadersGiveHeaderIndexAndKeys)
{
    ZUTA_fixedbuf *h = ZUTA_tpdb_io_get_header(db.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(h->bytes, h->size), "NAME = test\nMAINDB_SIZE = 34\nVERSION = 1\n");
    ZUTA_fixedbuf_delete(h);
    ZUTA_fixedbuf *ix = ZUTA_tpdb_io_get_index(db.c_str());
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(std::string(ix->bytes, 6), "4\nTPOB");
    ZUTA_fixedbuf_delete(ix);

    // The second argument is looked for in the part before the colon and the third in the name
    // after it, both as substrings. Hits come in index order.
    EXPECT_EQ(keys_of(ZUTA_tpdb_io_search(db.c_str(), "TPOBJ_HTSVOICE", 0, 0, 0, 0)),
              "TPOBJ_HTSVOICE:v1|TPOBJ_HTSVOICE:v10|TPOBJ_HTSVOICE:empty|");
    EXPECT_EQ(keys_of(ZUTA_tpdb_io_search(db.c_str(), 0, "v1", 0, 0, 0)),
              "TPOBJ_HTSVOICE:v1|TPOBJ_HTSVOICE:v10|TPOBJ_OTHER:av1x|");
    // All criteria must hold together: v1 passes the first three and fails on "0".
    EXPECT_EQ(keys_of(ZUTA_tpdb_io_search(db.c_str(), "HTS", "v", "1", "0", 0)), "TPOBJ_HTSVOICE:v10|");
    // The type criterion looks only at the type part, the others at the name.
    EXPECT_EQ(keys_of(ZUTA_tpdb_io_search(db.c_str(), "v1", 0, 0, 0, 0)), "");
    EXPECT_EQ(keys_of(ZUTA_tpdb_io_search(db.c_str(), 0, "HTS", 0, 0, 0)), "");
    EXPECT_EQ(keys_of(ZUTA_tpdb_io_search(db.c_str(), "", "", "", "", "")),
              keys_of(ZUTA_tpdb_io_search(db.c_str(), 0, 0, 0, 0, 0)));

    EXPECT_EQ(ZUTA_tpdb_io_get_header((dir + "/none").c_str()), nullptr);
    std::string bad = make_db(objs);
    // One wrong byte in the leading name gets the file refused with null, unlike a search without
    // hits, which gives an empty buffer.
    bad[3] = 'x';
    put(out, bad);
    EXPECT_EQ(ZUTA_tpdb_io_get_index(out.c_str()), nullptr);
    EXPECT_EQ(ZUTA_tpdb_io_search(out.c_str(), 0, 0, 0, 0, 0), nullptr);
}

TEST_F(ZutaTpdb, KeysMatchOnlyWhole)
{
    FILE *f = ZUTA_tpdb_io_fp(db.c_str(), "TPOBJ_HTSVOICE:v1");
    EXPECT_EQ(read_object(f), "hello");
    ASSERT_NE(f, nullptr);
    fclose(f);
    f = ZUTA_tpdb_io_fp(db.c_str(), "TPOBJ_HTSVOICE:v10");
    EXPECT_EQ(read_object(f), "0123456789");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ZUTA_tpdb_io_offset(f, "TPOBJ_HTSVOICE:v10"), 33 + 41 + 9);
    // A missing key is a failure, never a stream at the start of the file.
    for (const char *k : {"TPOBJ_HTSVOICE:v", "HTSVOICE:v1", "v1", "TPOBJ_HTSVOICE:v100", "4",
                          "TPOBJ_HTSVOICE:v1 = 42", "a\nb", "", "TPOBJ_OTHER:av1x = 113\nX"}) {
        // The keys tried include parts of a key, a longer one, the count line's text and pieces of
        // index lines. 0 can mean "not found" because no object starts before byte 33.
        EXPECT_EQ(ZUTA_tpdb_io_offset(f, k), 0) << k;
        EXPECT_EQ(ZUTA_tpdb_io_fpseek(f, k), nullptr) << k;
        EXPECT_EQ(ZUTA_tpdb_io_fp(db.c_str(), k), nullptr) << k;
    }
    EXPECT_EQ(ZUTA_tpdb_io_fpseek(f, "TPOBJ_OTHER:av1x"), f);
    EXPECT_EQ(read_object(f), "xyz");
    fclose(f);
    EXPECT_EQ(ZUTA_tpdb_io_fp((dir + "/none").c_str(), "TPOBJ_HTSVOICE:v1"), nullptr);

    // An offset outside the object area is not followed.
    std::string broken = make_db(objs);
    size_t at = broken.find("TPOBJ_HTSVOICE:v1 = ");
    // The key and " = " take 20 characters, so this turns 74 into 10, a place inside the file's
    // leading name. Both have two digits, which keeps the index length right. The offset call
    // still reports what the index says; the seek is what rejects it.
    broken.replace(at + 20, 2, "10");
    put(out, broken);
    f = fopen(out.c_str(), "rb");
    EXPECT_EQ(ZUTA_tpdb_io_offset(f, "TPOBJ_HTSVOICE:v1"), 10);
    EXPECT_EQ(ZUTA_tpdb_io_fpseek(f, "TPOBJ_HTSVOICE:v1"), nullptr);
    fclose(f);
}

TEST_F(ZutaTpdb, OtherByteOrderIsReadButNotWritten)
{
    Layout lay;
    lay.swap = true;
    put(db, make_db(objs, lay));
    EXPECT_EQ(keys_of(ZUTA_tpdb_io_search(db.c_str(), "OTHER", 0, 0, 0, 0)), "TPOBJ_OTHER:av1x|");
    ZUTA_fixedbuf *h = ZUTA_tpdb_io_get_header(db.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->size, 41u);
    ZUTA_fixedbuf_delete(h);
    FILE *f = fopen(db.c_str(), "rb");
    // The offset is decimal text and reads the same in either byte order. Object counts do not, so
    // the calls below that open, extract or edit objects refuse the file.
    EXPECT_EQ(ZUTA_tpdb_io_offset(f, "TPOBJ_HTSVOICE:v1"), 74);
    fclose(f);
    EXPECT_EQ(ZUTA_tpdb_io_fp(db.c_str(), "TPOBJ_HTSVOICE:v1"), nullptr);
    EXPECT_EQ(ZUTA_tpdb_obj_extract(db.c_str(), "TPOBJ_HTSVOICE:v1", out.c_str()), 7);
    EXPECT_EQ(ZUTA_tpdb_obj_modify(NULL, "TPOBJ_HTSVOICE:v1", db.c_str(), out.c_str()), 7);
    EXPECT_FALSE(exists(out));
}

TEST_F(ZutaTpdb, ExtractWritesTheObjectBytes)
{
    EXPECT_EQ(ZUTA_tpdb_obj_extract(db.c_str(), "TPOBJ_HTSVOICE:v10", out.c_str()), 0);
    EXPECT_EQ(get(out), "0123456789");
    EXPECT_EQ(ZUTA_tpdb_obj_extract(db.c_str(), "TPOBJ_HTSVOICE:empty", out.c_str()), 0);
    EXPECT_EQ(get(out), "");
    // Removed first, so that the check after the failed call shows that a missing key, code 6,
    // creates no output.
    unlink(out.c_str());
    EXPECT_EQ(ZUTA_tpdb_obj_extract(db.c_str(), "TPOBJ_HTSVOICE:v", out.c_str()), 6);
    EXPECT_FALSE(exists(out));
    EXPECT_EQ(ZUTA_tpdb_obj_extract(db.c_str(), std::string(101, 'k').c_str(), out.c_str()), 1);
    EXPECT_EQ(ZUTA_tpdb_obj_extract((dir + "/none").c_str(), "TPOBJ_HTSVOICE:v1", out.c_str()), 1);
    EXPECT_EQ(ZUTA_tpdb_obj_extract(db.c_str(), "TPOBJ_HTSVOICE:v1", (dir + "/no/such").c_str()), 4);
    put(out, "not a database at all, certainly not");
    EXPECT_EQ(ZUTA_tpdb_obj_extract(out.c_str(), "TPOBJ_HTSVOICE:v1", obj.c_str()), 5);
    // An object whose count runs past the object area.
    std::string broken = make_db(objs);
    // 33 + 41 + 4 + 5 = 83 is where the count of v10 stands. Raised from 10 to 1000, it reaches
    // far beyond 108, the end of the object area.
    broken.replace(33 + 41 + 4 + 5, 4, i32(1000));
    put(out, broken);
    EXPECT_EQ(ZUTA_tpdb_obj_extract(out.c_str(), "TPOBJ_HTSVOICE:v10", obj.c_str()), 8);
}

TEST_F(ZutaTpdb, AddShiftsByHeaderGrowthAndCounts)
{
    // An object area of 1000 bytes, 100 bytes added.
    std::vector<Obj> big = {{"T:a", std::string(496, 'a')}, {"T:b", std::string(496, 'b')}};
    put(db, make_db(big));
    Parsed before = parse(get(db));
    ASSERT_EQ(before.maindb, 1000);
    put(obj, std::string(100, 'n'));
    ASSERT_EQ(ZUTA_tpdb_obj_modify(obj.c_str(), "T:new", db.c_str(), out.c_str()), 0);
    Parsed after = parse(get(out));
    EXPECT_EQ(after.maindb, 1104);
    EXPECT_EQ(after.count, 3);
    long g = (long)after.header.size() - (long)before.header.size();
    EXPECT_EQ(g, 0); // "1000" and "1104" are equally long
    long old_P = 33 + (long)before.header.size() + 1000;
    ASSERT_EQ(after.entries.size(), 3u);
    // The new object goes to the old end of the area, so the older ones move only by the header's
    // growth g.
    EXPECT_EQ(after.entries[2], std::make_pair(std::string("T:new"), old_P + g));
    EXPECT_EQ(after.entries[0].second, before.entries[0].second + g);
    EXPECT_EQ(after.entries[1].second, before.entries[1].second + g);
    EXPECT_EQ(after.objects["T:new"], std::string(100, 'n'));
    EXPECT_EQ(after.objects["T:b"], std::string(496, 'b'));
    EXPECT_EQ(get(db), make_db(big)); // the input is not changed

    // A header whose MAINDB_SIZE grows from 999 to 1003 grows by one byte.
    big[1].bytes.pop_back();
    put(db, make_db(big));
    put(obj, "");
    ASSERT_EQ(ZUTA_tpdb_obj_modify(obj.c_str(), "T:c", db.c_str(), out.c_str()), 0);
    after = parse(get(out));
    EXPECT_EQ(after.maindb, 1003);
    EXPECT_EQ(after.header.size(), parse(make_db(big)).header.size() + 1);
    EXPECT_EQ(after.objects["T:a"], std::string(496, 'a'));
    EXPECT_EQ(after.objects["T:c"], "");
}

TEST_F(ZutaTpdb, WrittenReopenedEditedAndReadBack)
{
    // Replace by a larger object: later objects shift by the growth, earlier ones
    // only by the header's growth; "v10" is untouched by an edit of "v1".
    Parsed p0 = parse(get(db));
    // 12 bytes replace 5, so the area grows from 34 to 41. That is still two digits, so the header
    // keeps its length and the first entry its offset.
    put(obj, "HELLO, WORLD");
    ASSERT_EQ(ZUTA_tpdb_obj_modify(obj.c_str(), "TPOBJ_HTSVOICE:v1", db.c_str(), out.c_str()), 0);
    Parsed p1 = parse(get(out));
    EXPECT_EQ(p1.count, 4);
    EXPECT_EQ(p1.maindb, p0.maindb + 7);
    EXPECT_EQ(p1.objects["TPOBJ_HTSVOICE:v1"], "HELLO, WORLD");
    EXPECT_EQ(p1.objects["TPOBJ_HTSVOICE:v10"], "0123456789");
    EXPECT_EQ(p1.entries[0].second, p0.entries[0].second);
    EXPECT_EQ(p1.entries[1].second, p0.entries[1].second + 7);
    EXPECT_EQ(p1.entries[3].second, p0.entries[3].second + 7);

    // Reopened through the library and edited again, over itself.
    EXPECT_EQ(ZUTA_tpdb_obj_modify(NULL, "TPOBJ_HTSVOICE:v1", out.c_str(), out.c_str()), 0);
    Parsed p2 = parse(get(out));
    EXPECT_EQ(p2.count, 3);
    EXPECT_EQ(p2.objects.count("TPOBJ_HTSVOICE:v1"), 0u);
    EXPECT_EQ(p2.objects["TPOBJ_HTSVOICE:v10"], "0123456789");
    EXPECT_EQ(p2.maindb, p0.maindb - 9);
    EXPECT_EQ(ZUTA_tpdb_obj_modify(NULL, "TPOBJ_HTSVOICE:v1", out.c_str(), out.c_str()), 6);
    EXPECT_EQ(ZUTA_tpdb_obj_modify(NULL, "TPOBJ_HTSVOICE:empty", out.c_str(), db.c_str()), 6);

    put(obj, "v1 again");
    // v1 was deleted above, so this adds it as a new entry, and the search below lists it last.
    ASSERT_EQ(ZUTA_tpdb_obj_modify(obj.c_str(), "TPOBJ_HTSVOICE:v1", out.c_str(), out.c_str()), 0);
    EXPECT_EQ(ZUTA_tpdb_obj_extract(out.c_str(), "TPOBJ_HTSVOICE:v1", obj.c_str()), 0);
    EXPECT_EQ(get(obj), "v1 again");
    FILE *f = ZUTA_tpdb_io_fp(out.c_str(), "TPOBJ_HTSVOICE:v10");
    EXPECT_EQ(read_object(f), "0123456789");
    if (f)
        fclose(f);
    EXPECT_EQ(keys_of(ZUTA_tpdb_io_search(out.c_str(), "HTSVOICE", 0, 0, 0, 0)),
              "TPOBJ_HTSVOICE:v10|TPOBJ_HTSVOICE:empty|TPOBJ_HTSVOICE:v1|");
    Parsed p3 = parse(get(out));
    EXPECT_EQ(p3.count, 4);
    EXPECT_EQ(p3.header.size(), p0.header.size());

    // Deleting removes the index line and 4 + n bytes of the object area.
    size_t sz = get(out).size();
    ASSERT_EQ(ZUTA_tpdb_obj_modify(NULL, "TPOBJ_OTHER:av1x", out.c_str(), db.c_str()), 0);
    std::string line = "TPOBJ_OTHER:av1x = " + std::to_string(p3.entries[1].second) + "\n";
    // The sum holds because no other number changes its digits: MAINDB_SIZE goes from 37 to 30,
    // the count from 4 to 3 and v1's offset from 99 to 92. Other object sizes could break it.
    EXPECT_EQ(get(db).size(), sz - 7 - line.size());
    EXPECT_EQ(parse(get(db)).objects.size(), 3u);
}

TEST_F(ZutaTpdb, IndexShapesOfOtherTools)
{
    // The count line last, and an index without a final newline.
    Layout lay;
    // Together with the dropped newline this ends the index in a bare "4", which the edit must
    // turn into 5 without running it into the new entry.
    lay.count_first = false;
    lay.final_nl = false;
    lay.pre = "";
    lay.post = "";
    put(db, make_db(objs, lay));
    put(obj, "12");
    ASSERT_EQ(ZUTA_tpdb_obj_modify(obj.c_str(), "T:n", db.c_str(), out.c_str()), 0);
    Parsed p = parse(get(out));
    EXPECT_EQ(p.count, 5);
    EXPECT_EQ(p.objects["T:n"], "12");
    EXPECT_EQ(p.objects["TPOBJ_HTSVOICE:v1"], "hello");
    EXPECT_EQ(p.header, "MAINDB_SIZE = 40\n");

    // A key longer than the writer allows, from a file made elsewhere, still reads.
    std::string longkey = "TPOBJ_HTSVOICE:" + std::string(110, 'l');
    put(db, make_db({{"T:a", "a"}, {longkey, "long"}}));
    FILE *f = ZUTA_tpdb_io_fp(db.c_str(), longkey.c_str());
    EXPECT_EQ(read_object(f), "long");
    if (f)
        fclose(f);
    EXPECT_EQ(ZUTA_tpdb_obj_extract(db.c_str(), longkey.c_str(), out.c_str()), 1);
    ASSERT_EQ(ZUTA_tpdb_obj_modify(NULL, "T:a", db.c_str(), out.c_str()), 0);
    f = ZUTA_tpdb_io_fp(out.c_str(), longkey.c_str());
    EXPECT_EQ(read_object(f), "long");
    if (f)
        fclose(f);
}

TEST_F(ZutaTpdb, RefusedKeysAndMissingFiles)
{
    put(obj, "x");
    std::string k100 = "T:" + std::string(98, 'k');
    EXPECT_EQ(ZUTA_tpdb_obj_modify(obj.c_str(), (k100 + "k").c_str(), db.c_str(), out.c_str()), 1);
    // A newline or " = " inside a key would read as index syntax, so such keys are refused and no
    // output appears.
    for (const char *k : {"T:a\nb", "T:a = 5", "", "T:x\n4 = 3"})
        EXPECT_EQ(ZUTA_tpdb_obj_modify(obj.c_str(), k, db.c_str(), out.c_str()), 1) << k;
    EXPECT_EQ(ZUTA_tpdb_obj_modify(obj.c_str(), NULL, db.c_str(), out.c_str()), 1);
    EXPECT_FALSE(exists(out));
    EXPECT_EQ(ZUTA_tpdb_obj_modify(obj.c_str(), k100.c_str(), db.c_str(), out.c_str()), 0);
    EXPECT_EQ(parse(get(out)).objects[k100], "x");
    EXPECT_EQ(ZUTA_tpdb_obj_modify((dir + "/none").c_str(), "T:a", db.c_str(), out.c_str()), 3);
    EXPECT_EQ(ZUTA_tpdb_obj_modify(obj.c_str(), "T:a", (dir + "/none").c_str(), out.c_str()), 1);
    EXPECT_EQ(ZUTA_tpdb_obj_modify(obj.c_str(), "T:a", db.c_str(), (dir + "/no/such").c_str()), 2);
    // The five header bytes hold no MAINDB_SIZE, and without it the end of the object area, and so
    // the index, cannot be found.
    put(out, std::string(TPDBNAME, 25) + i32(1) + i32(5) + "X = 1");
    EXPECT_EQ(ZUTA_tpdb_obj_modify(obj.c_str(), "T:a", out.c_str(), (dir + "/c.tpdb").c_str()), 5);
    EXPECT_FALSE(exists(dir + "/c.tpdb"));
}

TEST_F(ZutaTpdb, FailedWriteOverItsInputLosesNothing)
{
    std::string before = get(db);
    put(obj, std::string(1 << 16, 'z'));
    // Writes past 16 KiB fail: the new file cannot be completed.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit lim = old;
    lim.rlim_cur = 16384;
    // SIGXFSZ ends the process by default; when it is ignored, a write past the limit fails with
    // an error the library can report.
    void (*prev)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    int rc = ZUTA_tpdb_obj_modify(obj.c_str(), "T:big", db.c_str(), db.c_str());
    // Limit and handler are restored before the first check, since they hold for the whole process
    // and the edit below needs to write more than 16 KiB.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, prev);
    EXPECT_EQ(rc, 9);
    EXPECT_EQ(get(db), before);
    // No temporary file is left beside it.
    FILE *ls = popen(("ls -A " + dir + " | wc -l").c_str(), "r");
    int files = 0;
    ASSERT_EQ(fscanf(ls, "%d", &files), 1);
    pclose(ls);
    EXPECT_EQ(files, 2); // a.tpdb and obj.bin

    // Without the limit the same call succeeds in place, also when the output
    // names the input by another path, and keeps the file's mode.
    chmod(db.c_str(), 0640);
    ASSERT_EQ(ZUTA_tpdb_obj_modify(obj.c_str(), "T:big", db.c_str(), (dir + "/./a.tpdb").c_str()), 0);
    EXPECT_EQ(parse(get(db)).objects["T:big"].size(), 1u << 16);
    struct stat st;
    ASSERT_EQ(stat(db.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(ZutaTpdbFixture, StoredFileReads)
{
    // tests/zuta/data/small.tpdb: two voices and a note, as a packing tool wrote them.
    const char *path = "zuta/data/small.tpdb";
    ASSERT_TRUE(exists(path));
    EXPECT_EQ(keys_of(ZUTA_tpdb_io_search(path, "TPOBJ_HTSVOICE", 0, 0, 0, 0)),
              "TPOBJ_HTSVOICE:voice_a|TPOBJ_HTSVOICE:voice_b|");
    FILE *f = ZUTA_tpdb_io_fp(path, "TPOBJ_NOTE:readme");
    EXPECT_EQ(read_object(f), "a small database for the tests\n");
    if (f)
        fclose(f);
    Parsed p = parse(get(path));
    EXPECT_EQ(p.count, 3);
}
