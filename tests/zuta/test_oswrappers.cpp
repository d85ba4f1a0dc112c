/*
 * Checks the ZUTA_ file and date wrappers on small temporary files, above all where they go beyond
 * the C library: a read at end of file leaves an empty string, and asking for a file's size moves
 * the stream to its start.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "zuta/oswrappers.h"

TEST(ZutaOsFiles, FgetsReadsLineByLine)
{
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    fputs("ab\ncd", f);
    rewind(f);
    char buf[10];
    EXPECT_EQ(ZUTA_fgets(buf, 10, f), buf);
    EXPECT_STREQ(buf, "ab\n");
    ZUTA_fgets(buf, 10, f);
    EXPECT_STREQ(buf, "cd");
    ZUTA_fgets(buf, 10, f);
    EXPECT_STREQ(buf, "");

    // A line longer than the buffer comes in pieces; nothing is lost.
    rewind(f);
    fputs("abcdef\ng\n", f);
    rewind(f);
    std::string all;
    // Four calls give "abc", "def", "\n" and "g\n"; the other six append nothing, because the
    // wrapper empties buf at end of file.
    for (int i = 0; i < 10; i++) {
        ZUTA_fgets(buf, 4, f);
        all += buf;
    }
    EXPECT_EQ(all, "abcdef\ng\n");
    ZUTA_fgets(buf, 1, f);
    EXPECT_STREQ(buf, "");
    fclose(f);
}

TEST(ZutaOsFiles, SizeAndExistence)
{
    const char *path = "zuta_os_size.tmp";
    FILE *f = fopen(path, "wb+");
    ASSERT_NE(f, nullptr);
    fwrite("0123456789", 1, 10, f);
    EXPECT_EQ(ZUTA_filesize(f), 10);
    EXPECT_EQ(ftell(f), 0L);
    fclose(f);
    EXPECT_EQ(ZUTA_fileexists(path), 1);
    remove(path);
    EXPECT_EQ(ZUTA_fileexists(path), 0);
    EXPECT_EQ(ZUTA_fileexists(NULL), 0);

    char b[4];
    f = tmpfile();
    fwrite("xyz", 1, 3, f);
    rewind(f);
    EXPECT_EQ(ZUTA_fread(b, 1, 4, f), 3u);
    fclose(f);
}

TEST(ZutaOsFiles, DateStamp)
{
    char d[20];
    memset(d, '#', sizeof d);
    EXPECT_EQ(ZUTA_date(d, 20), 14);
    EXPECT_EQ(strlen(d), 14u);
    for (int i = 0; i < 14; i++)
        EXPECT_TRUE(d[i] >= '0' && d[i] <= '9');
    EXPECT_EQ(std::string(d, 2), "20");

    memset(d, '#', sizeof d);
    // Seven digits and a NUL fill the eight bytes, yet the result is still the full length, 14.
    EXPECT_EQ(ZUTA_date(d, 8), 14);
    EXPECT_EQ(strlen(d), 7u);
    EXPECT_EQ(d[8], '#');
    EXPECT_EQ(ZUTA_date(d, 0), 0);
    EXPECT_EQ(ZUTA_date(NULL, 8), 0);
}
