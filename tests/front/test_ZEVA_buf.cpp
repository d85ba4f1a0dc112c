#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "front/ZEVA_buf.h"
#include "front/error.h"
#include "zuta/ZUTA_string.h"

TEST(ZevaBuf, WithoutMaximumGrowsAsFarAsTheTextNeeds)
{
    ZEVA_buf *b = ZEVA_buf_new(512, -1);
    std::string t(600, 'a');
    ZEVA_buf_add(b, t.c_str());
    EXPECT_EQ(b->capacity, 1024);
    EXPECT_EQ(ZEVA_buf_get(b), t);
    ZEVA_buf_delete(b);

    /* a step far smaller than the text: whole steps until it fits */
    b = ZEVA_buf_new(64, -1);
    std::string all;
    for (int len : {50, 1000, 3, 5000}) {
        std::string piece(len, (char)('a' + len % 26));
        ZEVA_buf_add(b, piece.c_str());
        all += piece;
        EXPECT_EQ(ZEVA_buf_get(b), all) << len;
        EXPECT_EQ(b->capacity % 64, 0);
    }
    ZEVA_buf_delete(b);
}

TEST(ZevaBuf, WithMaximumResetsOrReplacesTheText)
{
    ZEVA_buf *b = ZEVA_buf_new(512, 512);
    std::string more(100, 'm');
    for (int i = 0; i < 5; i++) /* 500 held; one piece of 500 would pass the margin */
        ZEVA_buf_add(b, std::string(100, 'h').c_str());
    ASSERT_EQ(strlen(ZEVA_buf_get(b)), 500u);
    ZEVA_buf_add(b, more.c_str());
    EXPECT_EQ(b->capacity, 512);
    EXPECT_EQ(ZEVA_buf_get(b), "Buffer Reset\n" + more);
    ZEVA_buf_delete(b);

    b = ZEVA_buf_new(64, 64);
    ZEVA_buf_add(b, std::string(50, 'x').c_str());
    EXPECT_STREQ(ZEVA_buf_get(b), "Buf string too big for buffer\n");
    ZEVA_buf_delete(b);

    /* one growth by the step while the maximum allows it */
    b = ZEVA_buf_new(100, 300);
    ZEVA_buf_add(b, std::string(70, 'a').c_str());
    ZEVA_buf_add(b, std::string(50, 'b').c_str());
    EXPECT_EQ(b->capacity, 200);
    EXPECT_EQ(ZEVA_buf_get(b), std::string(70, 'a') + std::string(50, 'b'));
    /* one growth may still be too small: reset */
    ZEVA_buf_add(b, std::string(250, 'c').c_str());
    EXPECT_EQ(b->capacity, 300);
    EXPECT_EQ(ZEVA_buf_get(b), "Buffer Reset\n" + std::string(250, 'c'));
    ZEVA_buf_add(b, std::string(100, 'd').c_str()); /* a growth would pass the maximum */
    EXPECT_EQ(b->capacity, 300);
    EXPECT_EQ(ZEVA_buf_get(b), "Buffer Reset\n" + std::string(100, 'd'));
    /* the margin of 21: a text that would fit alone still becomes the notice */
    ZEVA_buf_clear(b);
    ZEVA_buf_add(b, std::string(280, 'e').c_str());
    EXPECT_STREQ(ZEVA_buf_get(b), "Buf string too big for buffer\n");
    ZEVA_buf_delete(b);
}

TEST(ZevaBuf, SmallAndNullBuffers)
{
    ZEVA_buf *b = ZEVA_buf_new(32, -1);
    ZEVA_buf_add(b, "dropped");
    EXPECT_STREQ(ZEVA_buf_get(b), "");
    ZEVA_buf_delete(b);
    b = ZEVA_buf_new(0, -1);
    EXPECT_EQ(b->step, 1);
    EXPECT_EQ(b->capacity, 1);
    ZEVA_buf_delete(b);
    EXPECT_EQ(ZEVA_buf_get(NULL), ZUTA_EMPTY_STRING);
    ZEVA_buf_add(NULL, "x");
    ZEVA_buf_delete(NULL);
}

TEST(ZevaBuf, ErrorEntryPoints)
{
    ZEVA_buf *b = ZEVA_buf_new(512, -1);
    ZEVA_error_log(b, "SYL: ");
    ZEVA_error_log3(b, "a", "b", "c\n");
    EXPECT_STREQ(ZEVA_error_get(b), "SYL: abc\n");
    const char *t = ZEVA_error_clear(b);
    EXPECT_EQ(t, b->text);
    EXPECT_STREQ(ZEVA_error_get(b), "");
    ZEVA_error_log(NULL, "dropped");
    ZEVA_error_log3(NULL, "a", "b", "c");
    EXPECT_EQ(ZEVA_error_get(NULL), ZUTA_EMPTY_STRING);
    ZEVA_buf_delete(b);
}

/* Many small appends, as the info log of a long utterance gets: the text
   is kept whole, the capacity keeps its whole steps, and clearing or a
   reset starts the length over. */
TEST(ZevaBuf, ManyAppendsKeepTextAndStepsAndRestartCleanly)
{
    ZEVA_buf *b = ZEVA_buf_new(512, -1);
    std::string all;
    for (int i = 0; i < 20000; i++) {
        std::string line = "word " + std::to_string(i) + " went to letter-to-sound rules\n";
        ZEVA_buf_add(b, line.c_str());
        all += line;
    }
    EXPECT_EQ(ZEVA_buf_get(b), all);
    EXPECT_EQ(b->capacity % 512, 0);
    EXPECT_LT(b->capacity - (int32_t)all.size() - 1, 512);
    ZEVA_buf_clear(b);
    ZEVA_buf_add(b, "after clear\n");
    EXPECT_STREQ(ZEVA_buf_get(b), "after clear\n");
    ZEVA_buf_delete(b);

    b = ZEVA_buf_new(64, 128);
    for (int i = 0; i < 10; i++)
        ZEVA_buf_add(b, "0123456789abcdef\n");
    std::string t = ZEVA_buf_get(b);
    ASSERT_EQ(t.rfind("Buffer Reset\n", 0), 0u);
    ZEVA_buf_add(b, "z");
    EXPECT_EQ(ZEVA_buf_get(b), t + "z");
    EXPECT_LE(strlen(ZEVA_buf_get(b)) + 1, (size_t)b->capacity);
    ZEVA_buf_delete(b);
}
