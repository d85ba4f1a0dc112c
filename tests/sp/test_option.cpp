/*
 * Checks an option table from every side: parsing argv, converting text to typed values, printing
 * usage, and reading and writing setup files. Tool binds the table to its own fields, so a test
 * acts on the table and then looks at the fields. Args and _parse imitate a program's main loop,
 * and SpOption adds a directory for tests that need real files. The changed mark in an option
 * links the parts, since it lets command-line values outrank those of a setup file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sp/option.h"
#include "sp/sp_fixture.h"

using namespace quil;

namespace {

// A tool's option table with one option of every type.
struct Tool {
    int verbose = 0;
    int n = 3;
    short sh = 0;
    long big = 0;
    float gain = 0.25f;
    double rate = 2.0;
    // Heap string that the destructor frees, so a test that sets it directly has to use strdup.
    char *name = nullptr;
    // Eight bytes hold seven characters and the terminator, which is where the cut strings
    // expected below come from.
    char buf[8] = "abc";
    int hidden = 0;
    // The tests address entries by index, so their order matters: 0 is the switch, 1 the int, 2
    // the short, 6 the heap string, 7 the buffer and 8 the option without a flag.
    OPTION_STRUCT opts[9];
    ARGFILE_STRUCT files[2] = {{"infile", nullptr}, {"outfile", nullptr}};
    OPTIONS_STRUCT table;

    Tool()
    {
        OPTION_STRUCT o[9] = {
            {"-v", "-verbose", "verbose mode", "verbose", nullptr, TYPE_BOOLEAN, &verbose, 0, 0},
            {"-n", nullptr, "number of frames", "frames", nullptr, TYPE_INT, &n, 0, 0},
            {"-s", nullptr, "a short", "", nullptr, TYPE_SHORT, &sh, 0, 0},
            {"-l", nullptr, "a long", "big", nullptr, TYPE_LONG, &big, 0, 0},
            {"-g", nullptr, "gain", "gain", nullptr, TYPE_FLOAT, &gain, 0, 0},
            {"-r", nullptr, "rate", "rate", nullptr, TYPE_DOUBLE, &rate, 0, 0},
            {"-o", nullptr, "output name", "name", nullptr, TYPE_STRING, &name, 0, 0},
            {"-b", nullptr, "buffer", "buf", nullptr, TYPE_STRING_S, buf, 0, sizeof buf},
            {"", nullptr, "not on the command line", "hidden", nullptr, TYPE_INT, &hidden, 0, 0},
        };
        std::memcpy(opts, o, sizeof o);
        // The table points into this very object, at opts and files, and the entries point at the
        // fields above.
        table = {"tool", 7, 9, opts, 2, files};
    }
    ~Tool()
    {
        std::free(name);
        for (ARGFILE_STRUCT &f : files)
            std::free(f.name);
    }
    // A copy would keep pointers to the first object's fields, and both destructors would free the
    // same strings.
    Tool(const Tool &) = delete;
    Tool &operator=(const Tool &) = delete;
};

// argv of the words.
struct Args {
    std::vector<std::string> words;
    std::vector<char *> ptrs;
    explicit Args(std::vector<std::string> w) : words(std::move(w))
    {
        // Pointers are taken once words is complete, because adding a string could move the
        // others. The loop variable is a reference so that the stored strings are addressed, not
        // temporaries.
        for (std::string &s : words)
            ptrs.push_back(&s[0]);
        // Closes the list with a null pointer as argv does; argc() leaves it out of the count.
        ptrs.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words.size()); }
    char **argv() { return ptrs.data(); }
};

// The usual loop of a tool over its arguments.
std::vector<int> _parse(Tool &t, Args &a, int *nfiles)
{
    std::vector<int> got;
    *nfiles = 0;
    for (int i = 1; i < a.argc(); i++) {
        // The index goes in by address so that getoption can step over a value it has used. The
        // result is 0 for a switch, 1 for an option with a value and -1 for a word that is not an
        // option, which is then offered as a file name.
        int r = getoption(a.argc(), a.argv(), &i, &t.table);
        got.push_back(r);
        if (r == -1)
            getargfile(a.argv()[i], nfiles, &t.table);
    }
    return got;
}

// One line of the option list: the entry padded to 32 columns.
std::string _entry(const std::string &entry, const std::string &desc)
{
    // The size test comes before the subtraction because the difference is unsigned: an entry
    // longer than 32 would otherwise ask for a huge number of blanks.
    return "\t" + entry + std::string(entry.size() < 32 ? 32 - entry.size() : 0, ' ') + ": " + desc + "\n";
}

class SpOption : public SpTmpDir {
protected:
    void spit(const std::string &name, const std::string &text) const
    {
        // The stream closes at the end of this function, so the text is on disk before a test
        // reads it back. Binary mode keeps line ends as written.
        std::ofstream out(path(name), std::ios::binary);
        out << text;
    }
};

} // namespace

TEST(SpOptionArgs, CommandLine)
{
    Tool t;
    // Mixes both spellings of the switch, values that begin with a dash, and a lone dash, which
    // counts as a file name and not as an option.
    Args a({"tool", "-v", "-n", "5", "in.wav", "-verbose", "-v", "-l", "-12345678901", "-s", "70000", "-g", "1.5",
            "-r", "1e-3", "-o", "out name", "-b", "much too long", "-"});
    int nfiles;
    std::vector<int> got = _parse(t, a, &nfiles);
    // Twelve results for nineteen words after the tool name: seven of those words are values taken
    // together with their option.
    EXPECT_EQ(got, (std::vector<int>{0, 1, -1, 0, 0, 1, 1, 1, 1, 1, 1, -1}));
    EXPECT_EQ(t.verbose, 1);  // on, off by its second spelling, on again
    EXPECT_EQ(t.n, 5);
    EXPECT_EQ(t.big, -12345678901L);
    // 70000 - 65536 = 4464.
    EXPECT_EQ(t.sh, 4464);  // low 16 bits
    EXPECT_EQ(t.gain, 1.5f);
    EXPECT_EQ(t.rate, 1e-3);
    EXPECT_STREQ(t.name, "out name");
    EXPECT_STREQ(t.buf, "much to");  // cut to the buffer
    EXPECT_EQ(nfiles, 2);
    EXPECT_STREQ(t.files[0].name, "in.wav");
    EXPECT_STREQ(t.files[1].name, "-");
    // Switches and valued options alike are marked as changed; the entry without a flag cannot be
    // reached from the command line and stays unmarked.
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(t.opts[k].changed, 1);
    EXPECT_EQ(t.opts[8].changed, 0);

    // A switch given twice is off again.
    Tool u;
    Args twice({"tool", "-v", "-v"});
    _parse(u, twice, &nfiles);
    EXPECT_EQ(u.verbose, 0);

    // The result is an index into the table, and both spellings lead to entry 0. No match gives
    // -1.
    EXPECT_EQ(flageq("-verbose", t.table), 0);
    EXPECT_EQ(flageq("-x", t.table), -1);
    EXPECT_EQ(flageq("", t.table), -1);  // the flagless option is not hit
    EXPECT_EQ(flageq(nullptr, t.table), -1);
    EXPECT_EQ(labeleq("hidden", &t.table), 8);
    // Entry 2 has an empty label, yet searching for an empty label does not find it.
    EXPECT_EQ(labeleq("", &t.table), -1);
    EXPECT_EQ(labeleq(nullptr, &t.table), -1);
}

TEST(SpOptionArgs, Conversions)
{
    Tool t;
    // Setting a switch from text depends on exact case: "On" turns it on while "on" gives 0, as
    // does "1". Starting from 5 shows that both outcomes are really written.
    struct Case {
        const char *text;
        int value;
    } switches[] = {{"True", 1}, {"T", 1}, {"ON", 1}, {"On", 1}, {"on", 0}, {"off", 0}, {"False", 0}, {"1", 0}};
    for (const Case &c : switches) {
        SCOPED_TRACE(c.text);
        t.verbose = 5;
        EXPECT_EQ(convoptvalue(c.text, &t.opts[0]), 0);
        EXPECT_EQ(t.verbose, c.value);
    }
    t.verbose = 5;
    // The field holds 5 here and becomes 1, then 0 on the next call, so toggling gives 0 from 1
    // but not from other nonzero values.
    EXPECT_EQ(setoptvalue("off", &t.opts[0]), 0);  // a switch toggles whatever the text
    EXPECT_EQ(t.verbose, 1);
    EXPECT_EQ(setoptvalue(nullptr, &t.opts[0]), 0);
    EXPECT_EQ(t.verbose, 0);

    t.opts[1].changed = 0;
    // Null and empty text are refused before anything is stored, which is why the changed mark
    // stays clear.
    EXPECT_EQ(convoptvalue(nullptr, &t.opts[1]), -1);
    EXPECT_EQ(convoptvalue("", &t.opts[1]), -1);
    EXPECT_EQ(t.opts[1].changed, 0);
    // Reading stops at the x, so the value is 0, and this still counts as a successful conversion
    // that sets the mark.
    EXPECT_EQ(convoptvalue("0x10", &t.opts[1]), 1);  // base 10
    EXPECT_EQ(t.n, 0);
    EXPECT_EQ(t.opts[1].changed, 1);
    EXPECT_EQ(convoptvalue("-32768", &t.opts[2]), 1);
    EXPECT_EQ(t.sh, -32768);

    // The type-11 buffer is never overrun; without a size it takes nothing.
    EXPECT_EQ(convoptvalue("1234567890", &t.opts[7]), 1);
    EXPECT_STREQ(t.buf, "1234567");
    // Size 1 leaves room for the terminator alone. The '2' from the previous text must survive at
    // index 1, which proves that nothing was written past the stated size.
    t.opts[7].size = 1;
    EXPECT_EQ(convoptvalue("x", &t.opts[7]), 1);
    EXPECT_STREQ(t.buf, "");
    EXPECT_EQ(t.buf[1], '2');
    t.opts[7].size = 0;
    EXPECT_EQ(convoptvalue("x", &t.opts[7]), -1);

    // Type 9 is not one the converters handle: both entry points report it, return -1 and leave
    // the mark clear.
    OPTION_STRUCT odd = {"-q", nullptr, "q", "q", nullptr, 9, &t.n, 0, 0};
    testing::internal::CaptureStderr();
    EXPECT_EQ(convoptvalue("3", &odd), -1);
    EXPECT_EQ(setoptvalue("3", &odd), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unknown option data type\nunknown option data type\n");
    EXPECT_EQ(odd.changed, 0);
}

TEST(SpOptionArgsDeathTest, UsageErrors)
{
    // This style starts the test program afresh for the child instead of continuing from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Tool t;
    // First the index stands on -n with no word after it for the value; then it stands at argc,
    // where there is no word at all. Both end in the usage text.
    Args last({"tool", "-n"});
    int i = 1;
    EXPECT_EXIT(getoption(last.argc(), last.argv(), &i, &t.table), testing::ExitedWithCode(1), "^usage: tool ");
    i = 2;
    EXPECT_EXIT(getoption(last.argc(), last.argv(), &i, &t.table), testing::ExitedWithCode(1), "^usage: tool ");
    // An empty word does not count as a value for -o.
    Args empty({"tool", "-o", ""});
    i = 1;
    EXPECT_EXIT(getoption(empty.argc(), empty.argv(), &i, &t.table), testing::ExitedWithCode(1), "usage:");
    int n = 0;
    // Unknown options are caught at this point: getoption answers -1 for a word it does not know,
    // and the file-name step then rejects the leading dash.
    EXPECT_EXIT(getargfile("-x", &n, &t.table), testing::ExitedWithCode(1), "^tool: unknown option -x\nusage:");
    // Both file slots count as taken, so a third name is one too many.
    n = 2;
    EXPECT_EXIT(getargfile("a", &n, &t.table), testing::ExitedWithCode(1), "^tool: too many files\nusage:");
    EXPECT_EXIT(printerr(t.table, "bad %d", 42), testing::ExitedWithCode(1), "^tool: bad 42\nusage:");
    // The parentheses are escaped because the pattern is a regular expression. "tool (7)" is 8
    // characters, so 16 blanks bring the dash to column 24.
    EXPECT_EXIT(printhelp(t.table, "does %s", "things"), testing::ExitedWithCode(1),
                "^tool \\(7\\)" + std::string(16, ' ') + "- does things\nusage:");
}

TEST_F(SpOption, UsageText)
{
    Tool t;
    std::string out = path("usage");
    // Runs usage in a child whose stderr goes to a file, then returns that file for an exact
    // comparison. The pattern is empty because the parent's pipe receives nothing to match. Mode
    // "w" clears the text of the previous call.
    auto usage_of = [&](OPTIONS_STRUCT table) {
        EXPECT_EXIT(
            {
                std::freopen(out.c_str(), "w", stderr);
                usage(table);
            },
            testing::ExitedWithCode(1), "");
        return slurp(out);
    };
    // Forked, not re-run: the child must see this test's directory.
    GTEST_FLAG_SET(death_test_style, "fast");
    std::string want = std::string("usage: tool [options...] infile outfile\n") + "options:\n"
                       + _entry("-v", "verbose mode")
                       + _entry("-n frames[3]", "number of frames")
                       + _entry("-s ???[0]", "a short")
                       + _entry("-l big[0]", "a long")
                       + _entry("-g gain[0.25]", "gain")
                       + _entry("-r rate[2.0]", "rate")
                       + _entry("-o name", "output name")
                       + _entry("-b buf[abc]", "buffer") + "\n";
    EXPECT_EQ(usage_of(t.table), want);

    t.name = strdup("x.dat");
    // An empty buffer loses its brackets just as a null string does.
    t.buf[0] = '\0';
    t.opts[1].desc = "";  // not listed
    t.rate = -1234.5;
    std::string want2 = std::string("usage: tool [options...] infile outfile\n") + "options:\n"
                       + _entry("-v", "verbose mode")
                       + _entry("-s ???[0]", "a short")
                       + _entry("-l big[0]", "a long")
                       + _entry("-g gain[0.25]", "gain")
                       + _entry("-r rate[-1234.5]", "rate")
                       + _entry("-o name[x.dat]", "output name")
                       + _entry("-b buf", "buffer") + "\n";
    EXPECT_EQ(usage_of(t.table), want2);

    // With no options both the "[options...]" hint and the list vanish, and a file count of 1
    // hides the second name.
    OPTIONS_STRUCT bare = {"plain", 0, 0, nullptr, 1, t.files};
    EXPECT_EQ(usage_of(bare), "usage: plain infile\n\n");

    OPTION_STRUCT odd = {"-q", nullptr, "q", "q", nullptr, 9, &t.n, 0, 0};
    OPTIONS_STRUCT bad = {"odd", 0, 1, &odd, 0, nullptr};
    // The unknown type cuts the listing short after its heading, and the exit status is still 1.
    EXPECT_EQ(usage_of(bad), "usage: odd [options...]\noptions:\nunknown option data type\n");
}

TEST_F(SpOption, SetupFiles)
{
    // Covers comments, blanks, repeated labels and a continued line. In the name line the leading
    // and trailing blanks go while inner ones stay; the backslash at the line end joins "0.5" and
    // "5" into 0.55.
    spit("setup", "# tool setup\n"
                  "frames 7\n"
                  "verbose On\n"
                  "name  a name  with blanks   # note\n"
                  "buf this-is-longer-than-eight\n"
                  "rate\n"  // no value: ignored
                  "big 99\n"
                  "big 100\n"  // the last line wins
                  "unknown 3\n"
                  "hidden 12\n"
                  "gain 0.5\\\n"
                  "5\n");
    std::string name = path("setup");
    {
        Tool t;
        readsetup(name.c_str(), &t.table);
        EXPECT_EQ(t.n, 7);
        EXPECT_EQ(t.verbose, 1);
        EXPECT_STREQ(t.name, "a name  with blanks");
        EXPECT_STREQ(t.buf, "this-is");
        EXPECT_EQ(t.rate, 2.0);
        EXPECT_EQ(t.big, 100);
        EXPECT_EQ(t.hidden, 12);
        EXPECT_EQ(t.gain, 0.55f);
        // Values from a file leave the marks clear, which keeps them distinct from command-line
        // values.
        for (const OPTION_STRUCT &o : t.opts)
            EXPECT_EQ(o.changed, 0);
    }
    {
        // Values from the command line win once setchanged has run.
        Tool t;
        Args a({"tool", "-n", "2", "-verbose"});
        setchanged(a.argc(), a.argv(), &t.table);
        int nfiles;
        _parse(t, a, &nfiles);
        readsetup(name.c_str(), &t.table);
        // The file says 7, but -n was given, so 2 stays; big was not given and takes the file's
        // 100.
        EXPECT_EQ(t.n, 2);
        EXPECT_EQ(t.verbose, 1);
        EXPECT_EQ(t.big, 100);
    }
    {
        Tool t;
        spit("off", "verbose off\n");
        // Starts from 1 so that the 0 below has to come from the file.
        t.verbose = 1;
        readsetup(path("off").c_str(), &t.table);
        EXPECT_EQ(t.verbose, 0);
        readsetup(path("missing").c_str(), &t.table);  // silent
        readsetup("", &t.table);
        readsetup(nullptr, &t.table);
    }
}

TEST_F(SpOption, SetupRoundTrip)
{
    std::string name = path("round");
    Tool t;
    t.verbose = 1;
    t.n = -42;
    t.sh = -7;
    // 2 to the power 40 is 1099511627776, too large for 32 bits, so a narrower conversion on
    // either path would show.
    t.big = 1L << 40;
    t.gain = 0.125f;
    t.rate = -3.5;
    // Holds what the file format treats specially: outer blanks, a hash sign and a backslash. In
    // the file the outer blanks are escaped one by one while the inner ones stay plain.
    t.name = strdup("  lead # not a comment \\ end ");
    std::strcpy(t.buf, "a\\b#c");
    t.hidden = 9;
    writesetup(name.c_str(), t.table);
    EXPECT_EQ(slurp(name), "verbose True\n"
                            "frames -42\n"
                            "big 1099511627776\n"
                            "gain 0.125000\n"
                            "rate -3.500000\n"
                            "name \\ \\ lead \\# not a comment \\\\ end\\ \n"
                            "buf a\\\\b\\#c\n"
                            "hidden 9\n");
    Tool r;
    r.verbose = 0;
    readsetup(name.c_str(), &r.table);
    EXPECT_EQ(r.verbose, 1);
    EXPECT_EQ(r.n, -42);
    EXPECT_EQ(r.sh, 0);  // unlabelled: not in the file
    EXPECT_EQ(r.big, 1L << 40);
    EXPECT_EQ(r.gain, 0.125f);
    EXPECT_EQ(r.rate, -3.5);
    EXPECT_STREQ(r.name, t.name);
    EXPECT_STREQ(r.buf, "a\\b#c");
    EXPECT_EQ(r.hidden, 9);

    t.verbose = 0;
    // With no value pointer the label is still written, followed by a blank. The string itself
    // still belongs to t.name and is freed by the destructor.
    t.opts[6].value = nullptr;
    writesetup(name.c_str(), t.table);
    std::string text = slurp(name);
    EXPECT_EQ(text.substr(0, 14), "verbose False\n");
    EXPECT_NE(text.find("\nname \n"), std::string::npos);

    writesetup("", t.table);  // nothing
    // The parent directory does not exist, so opening fails; the call reports that and returns
    // instead of ending the process.
    std::string bad = path("no/such/dir");
    testing::internal::CaptureStderr();
    writesetup(bad.c_str(), t.table);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't open file: " + bad + "\n");
}

TEST(SpOptionArgs, ArgFiles)
{
    Tool t;
    int n = 0;
    EXPECT_EQ(getargfile("~home/file", &n, &t.table), 1);
    EXPECT_EQ(n, 1);
    EXPECT_STREQ(t.files[0].name, "gomi");
    // Slot 0 is filled again by the next call, so the old string has to be released first.
    std::free(t.files[0].name);
    EXPECT_EQ(getargfile("only", nullptr, &t.table), 1);  // slot 0 without a count
    EXPECT_STREQ(t.files[0].name, "only");
    // The call without a count left n at 1, so this name goes to slot 1.
    EXPECT_EQ(getargfile("-", &n, &t.table), 1);
    EXPECT_STREQ(t.files[1].name, "-");
}
