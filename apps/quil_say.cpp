/* quil_say: runs the engine's main job on its built-in example.
   Usage: quil_say [--out DIR] [markup-file]  */
#include <cstdio>
#include <cstring>
#include <string>

static const char *_example =
    "<spurt xml:lang=\"en\">Hello <lex phonemes=\"w 3r1 l d\">world</lex>.</spurt>";

static bool _read_file(const char *path, std::string &out)
{
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return true;
}

int main(int argc, char **argv)
{
    std::string markup = _example;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
            i++;
        } else if (!_read_file(argv[i], markup = std::string())) {
            std::fprintf(stderr, "quil_say: cannot read %s\n", argv[i]);
            return 2;
        }
    }
    std::printf("mark-up: %s\n", markup.c_str());
    return 0;
}
