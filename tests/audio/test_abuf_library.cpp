#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "audio/abuf.h"
#include "audio/abuf_library.h"

namespace {

ZEVA_abuf *tone(int n, int16_t v)
{
    ZEVA_abuf *ab = ZEVA_abuf_new(16000);
    ZEVA_abuf_wav_extend(ab, n);
    for (int i = 0; i < n; i++)
        ab->wav[i] = v;
    ab->wav_sz = n;
    ZEVA_abuf_trans_append(ab, "p11", 3, ZEVA_ABUF_TRANS_PHONE, 0, 0.1f, 0.05f);
    return ab;
}

} // namespace

TEST(AbufLibrary, AddReplacesUnderTheSameName)
{
    ZEVA_abuf_library *lib = ZEVA_abuf_library_new();
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->capacity, 100);
    ZEVA_abuf *a = tone(10, 1), *b = tone(20, 2);
    EXPECT_EQ(ZEVA_abuf_library_insert(lib, a, "beep", 4, "first one", 5), 1);
    // the library holds a copy: the caller's buffer stays the caller's
    a->wav[0] = 99;
    ZEVA_abuf *got = ZEVA_abuf_library_find(lib, "beep", 4);
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got, a);
    EXPECT_EQ(got->wav[0], 1);
    EXPECT_STREQ(ZEVA_abuf_library_description(lib, 0), "first");
    EXPECT_STREQ(got->trans[0].phone, "p11");

    EXPECT_EQ(ZEVA_abuf_library_insert(lib, b, "beep", 4, "second", 6), 1);
    EXPECT_EQ(ZEVA_abuf_library_count(lib), 1);
    got = ZEVA_abuf_library_find(lib, "beep", 4);
    EXPECT_EQ(got->wav_sz, 20);
    EXPECT_STREQ(ZEVA_abuf_library_description(lib, 0), "second");
    EXPECT_STREQ(ZEVA_abuf_library_name(lib, 0), "beep");

    // an empty name adds nothing; absent names and bad indices are neutral
    EXPECT_EQ(ZEVA_abuf_library_insert(lib, b, "", 0, "x", 1), 0);
    EXPECT_EQ(ZEVA_abuf_library_insert(lib, b, "zz", -1, "x", 1), 0);
    EXPECT_EQ(ZEVA_abuf_library_count(lib), 1);
    EXPECT_EQ(ZEVA_abuf_library_find(lib, "boop", 4), nullptr);
    EXPECT_STREQ(ZEVA_abuf_library_name(lib, 1), "");
    EXPECT_STREQ(ZEVA_abuf_library_name(lib, -1), "");
    EXPECT_STREQ(ZEVA_abuf_library_description(lib, 1), "");
    // a missing description is empty
    EXPECT_EQ(ZEVA_abuf_library_insert(lib, b, "nodesc", 6, nullptr, 3), 1);
    EXPECT_STREQ(ZEVA_abuf_library_description(lib, 1), "");

    ZEVA_abuf_delete(a);
    ZEVA_abuf_delete(b);
    ZEVA_abuf_library_delete(lib);
}

TEST(AbufLibrary, GrowsPastTheFirstHundred)
{
    ZEVA_abuf_library *lib = ZEVA_abuf_library_new();
    for (int i = 0; i < 101; i++) {
        ZEVA_abuf *ab = tone(i + 1, (int16_t)i);
        std::string n = "clip" + std::to_string(i), d = "d" + std::to_string(i);
        ASSERT_EQ(ZEVA_abuf_library_insert(lib, ab, n.data(), (int)n.size(), d.data(), (int)d.size()), 1);
        ZEVA_abuf_delete(ab);
    }
    EXPECT_EQ(lib->capacity, 200);
    EXPECT_EQ(ZEVA_abuf_library_count(lib), 101);
    EXPECT_EQ(ZEVA_abuf_library_desc_sz(lib), 4 + 4 * 101);
    for (int i = 0; i < 101; i++) {
        std::string n = "clip" + std::to_string(i);
        ZEVA_abuf *ab = ZEVA_abuf_library_find(lib, n.data(), (int)n.size());
        ASSERT_NE(ab, nullptr) << i;
        EXPECT_EQ(ab->wav_sz, i + 1);
        EXPECT_EQ(ab->wav[i], i);
        EXPECT_EQ(ZEVA_abuf_library_name(lib, i), n);
        EXPECT_EQ(ZEVA_abuf_library_description(lib, i), "d" + std::to_string(i));
    }
    ZEVA_abuf_library_delete(lib);
}

// A library read from a voice image has read-only names: adding is refused
// instead of writing to the slot before the first.
TEST(AbufLibrary, ReadOnlyNamesRefuseAdding)
{
    ZEVA_abuf_library *lib = ZEVA_abuf_library_new();
    ZEVA_abuf *ab = tone(4, 3);
    ASSERT_EQ(ZEVA_abuf_library_insert(lib, ab, "keep", 4, "k", 1), 1);
    lib->names->mode = ZUTA_DICT_CONST;
    EXPECT_EQ(ZEVA_abuf_library_insert(lib, ab, "more", 4, "m", 1), 0);
    EXPECT_EQ(ZEVA_abuf_library_insert(lib, ab, "keep", 4, "m", 1), 0);
    EXPECT_EQ(ZEVA_abuf_library_count(lib), 1);
    EXPECT_NE(ZEVA_abuf_library_find(lib, "keep", 4), nullptr);
    lib->names->mode = ZUTA_DICT_EDIT;
    ZEVA_abuf_delete(ab);
    ZEVA_abuf_library_delete(lib);
    ZEVA_abuf_library_delete(nullptr);
}

namespace {

std::vector<char> image_of(const ZEVA_abuf_library *lib)
{
    std::vector<char> b((size_t)ZEVA_abuf_library_data_sz(lib), 'x');
    EXPECT_EQ(ZEVA_abuf_library_fill_data(lib, b.data()), b.data() + b.size());
    return b;
}

} // namespace

TEST(AbufLibraryImage, EmptyLibraryBlock)
{
    ZEVA_abuf_library *lib = ZEVA_abuf_library_new();
    std::vector<char> b = image_of(lib);
    EXPECT_EQ(b, std::vector<char>(8, 0));
    ZEVA_voice_desc d[4];
    EXPECT_EQ(ZEVA_abuf_library_desc_sz(lib), 4);
    EXPECT_EQ(ZEVA_abuf_library_fill_desc(lib, d), d + 4);
    EXPECT_EQ(d[0].n, 1);
    EXPECT_EQ(d[0].type, ZEVA_INT);
    EXPECT_EQ(d[1].n, 0);
    EXPECT_EQ(d[1].type, ZEVA_CHAR);
    EXPECT_EQ(d[2].type, ZEVA_INT);
    EXPECT_EQ(d[3].type, ZEVA_CHAR);
    ZEVA_abuf_library *v = ZEVA_abuf_library_new_const(b.data());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(ZEVA_abuf_library_count(v), 0);
    ZEVA_abuf_library_delete(v);
    ZEVA_abuf_library_delete(lib);
}

TEST(AbufLibraryImage, RoundTripAndReadOnly)
{
    ZEVA_abuf_library *lib = ZEVA_abuf_library_new();
    const char *names[] = {"door", "bell", "x"};
    const char *descs[] = {"a door closing", "", "odd"};
    for (int i = 0; i < 3; i++) {
        ZEVA_abuf *ab = tone(5 + i, (int16_t)(10 * i));
        ZEVA_abuf_trans_append(ab, names[i], (int)strlen(names[i]), ZEVA_ABUF_TRANS_WORD, 0, 0.1f, 0);
        ZEVA_abuf_library_insert(lib, ab, names[i], (int)strlen(names[i]), descs[i], (int)strlen(descs[i]));
        ZEVA_abuf_delete(ab);
    }
    std::vector<char> b = image_of(lib);
    std::vector<ZEVA_voice_desc> d((size_t)ZEVA_abuf_library_desc_sz(lib));
    ASSERT_EQ(ZEVA_abuf_library_fill_desc(lib, d.data()), d.data() + d.size());
    int64_t covered = 0;
    const int width[4] = {1, 4, 4, 2};
    for (const ZEVA_voice_desc &k : d)
        covered += (int64_t)k.n * width[k.type];
    EXPECT_EQ(covered, (int64_t)b.size());

    ZEVA_abuf_library *v = ZEVA_abuf_library_new_const_sz(b.data(), (int64_t)b.size());
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(ZEVA_abuf_library_count(v), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(ZEVA_abuf_library_name(v, i), names[i]);
        EXPECT_STREQ(ZEVA_abuf_library_description(v, i), descs[i]);
        const ZEVA_abuf *o = ZEVA_abuf_library_find(lib, names[i], (int)strlen(names[i]));
        const ZEVA_abuf *c = ZEVA_abuf_library_find(v, names[i], (int)strlen(names[i]));
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->wav_sz, o->wav_sz);
        EXPECT_EQ(memcmp(c->wav, o->wav, 2 * (size_t)o->wav_sz), 0);
        ASSERT_EQ(c->trans_sz, 2);
        EXPECT_STREQ(c->trans[0].phone, "p11");
        EXPECT_STREQ(c->trans[1].name, names[i]);
        EXPECT_EQ(c->trans[1].end, 0.1f);
    }
    EXPECT_EQ(image_of(v), b);

    // its names are read-only: adding is refused, nothing changes
    ZEVA_abuf *ab = tone(3, 1);
    EXPECT_EQ(ZEVA_abuf_library_insert(v, ab, "new", 3, "n", 1), 0);
    EXPECT_EQ(ZEVA_abuf_library_insert(v, ab, "door", 4, "n", 1), 0);
    EXPECT_EQ(ZEVA_abuf_library_count(v), 3);
    EXPECT_EQ(ZEVA_abuf_library_find(v, "door", 4)->wav_sz, 5);
    ZEVA_abuf_delete(ab);

    // a cut or lying block is refused, never read past
    for (size_t cut = 0; cut < b.size(); cut += 3) {
        std::vector<char> part(b.begin(), b.begin() + (long)cut);
        ZEVA_abuf_library *p = ZEVA_abuf_library_new_const_sz(part.data(), (int64_t)part.size());
        EXPECT_EQ(p, nullptr) << cut;
        ZEVA_abuf_library_delete(p);
    }
    std::vector<char> lying = b;
    int32_t four = 4;
    memcpy(lying.data(), &four, 4);
    EXPECT_EQ(ZEVA_abuf_library_new_const_sz(lying.data(), (int64_t)lying.size()), nullptr);

    ZEVA_abuf_library_delete(v);
    ZEVA_abuf_library_delete(lib);
}
