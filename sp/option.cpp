// Option tables of command-line tools and the path-name helpers of the file
// layer. Options are matched by flag, converted into their bound variables,
// listed in the usage text and kept in setup files (fileio.cpp reads the
// logical lines). Usage errors end the process, as a tool expects.
#include "sp/option.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sp/basic.h"
#include "sp/fileio.h"
#include "sp/memory.h"

namespace quil {

// ---- path names ---------------------------------------------------------

const char *getbasicname(const char *path)
{
    // The result points into path itself, so it lives only as long as path and is not freed
    // separately; xgetbasicname gives an owned copy.
    if (path == nullptr || path[0] == '\0')
        return nullptr;
    const char *slash = std::strrchr(path, '/');
    if (slash == nullptr)
        return path;
    return slash[1] != '\0' ? slash + 1 : nullptr;
}

char *getbasicname(char *path)
{
    return const_cast<char *>(getbasicname(static_cast<const char *>(path)));
}

char *xgetbasicname(const char *path)
{
    return strclone(getbasicname(path));
}

char *xgetexactname(const char *name)
{
    // Only these exact texts are refused; a longer path such as "../x" passes unchanged.
    static const char *const refused[] = {"..", "../", ".", "./", "/"};
    bool bad = name == nullptr || name[0] == '\0' || name[0] == '~';
    for (const char *r : refused)
        if (!bad && std::strcmp(name, r) == 0)
            bad = true;
    // Even the fallback name is cloned, so each caller may cut the result in place, as xgetdirname
    // does, and must free it.
    return strclone(bad ? "gomi" : name);
}

char *xgetdirname(const char *path)
{
    char *dir = xgetexactname(path);
    char *slash = std::strrchr(dir, '/');
    // "a/b/c" gives "a/b". For "/x" the only slash is the first character, and cutting there would
    // leave an empty name, hence "/".
    if (slash == nullptr || slash == dir) {
        std::free(dir);
        return strclone("/");
    }
    *slash = '\0';
    return dir;
}

void check_dir(const char *path)
{
    if (path == nullptr)
        return;
    size_t n = std::strlen(path);
    // Going left to right creates parents before their children. "a/b/c" makes "a/" and then
    // "a/b/"; "c" has no slash after it and is taken as the file name. Starting at 1 skips a
    // leading '/'.
    for (size_t i = 1; i < n; i++) {
        if (path[i] != '/' || path[i - 1] == '/')
            continue;
        std::string prefix(path, i + 1);
        // mkdir on the text itself: no shell ever sees the path.
        if (access(prefix.c_str(), R_OK) != 0)
            mkdir(prefix.c_str(), 0777);
    }
}

// ---- option tables ------------------------------------------------------

static const char *_s(const char *t)
{
    return t != nullptr ? t : "";
}

static bool _empty(const char *t)
{
    return t == nullptr || t[0] == '\0';
}

int flageq(const char *arg, OPTIONS_STRUCT options)
{
    if (arg == nullptr || options.option == nullptr)
        return -1;
    // An option without a flag lives in setup files only; "" must not hit it.
    for (int i = 0; i < options.num_option; i++) {
        // Flag and subflag are tested together per entry, so an earlier option's subflag wins over
        // a later option's identical flag.
        const OPTION_STRUCT &o = options.option[i];
        if ((!_empty(o.flag) && std::strcmp(o.flag, arg) == 0) ||
            (!_empty(o.subflag) && std::strcmp(o.subflag, arg) == 0))
            return i;
    }
    return -1;
}

int labeleq(const char *label, OPTIONS_STRUCT *options)
{
    if (label == nullptr || options == nullptr || options->option == nullptr)
        return -1;
    for (int i = 0; i < options->num_option; i++) {
        const char *l = options->option[i].label;
        if (!_empty(l) && std::strcmp(l, label) == 0)
            return i;
    }
    return -1;
}

void setchanged(int argc, char **argv, OPTIONS_STRUCT *options)
{
    if (argv == nullptr || options == nullptr)
        return;
    // argv[0] is the program name. Marking the options before readsetup runs makes that function
    // leave them alone.
    for (int i = 1; i < argc; i++) {
        int k = flageq(argv[i], *options);
        if (k >= 0)
            options->option[k].changed = 1;
    }
}

static int _switch_value(const char *text)
{
    // Case matters: "True" and "T" switch on through their first letter, while "true", "on" and
    // "1" all give 0.
    return text[0] == 'T' || std::strcmp(text, "ON") == 0 || std::strcmp(text, "On") == 0;
}

// Stores text by the option's type. 1 (value used), 0 (switch), -1 unusable;
// an unknown type gives -2 so that each caller decides on the message.
static int _convert(const char *text, OPTION_STRUCT *o)
{
    // This also catches the null that getoption passes when the option is the last argument. The
    // bound variable keeps its previous value.
    if (_empty(text))
        return -1;
    void *v = o->value;
    switch (o->type) {
    case TYPE_BOOLEAN:
        if (v == nullptr)
            return -1;
        *static_cast<int *>(v) = _switch_value(text);
        return 0;
    case TYPE_STRING:
        if (v == nullptr)
            return -1;
        *static_cast<char **>(v) = strclone(text);
        // The 1 is also the count of arguments used up, which getoption adds to its index; the
        // switch case returns 0 because it takes none.
        return 1;
    case TYPE_INT:
        if (v == nullptr)
            return -1;
        *static_cast<int *>(v) = static_cast<int>(std::strtol(text, nullptr, 10));
        return 1;
    case TYPE_SHORT:
        if (v == nullptr)
            return -1;
        *static_cast<short *>(v) = sp_wrap16(std::strtol(text, nullptr, 10));
        return 1;
    case TYPE_LONG:
        if (v == nullptr)
            return -1;
        *static_cast<long *>(v) = std::strtol(text, nullptr, 10);
        return 1;
    case TYPE_FLOAT:
        if (v == nullptr)
            return -1;
        *static_cast<float *>(v) = static_cast<float>(std::strtod(text, nullptr));
        return 1;
    case TYPE_DOUBLE:
        if (v == nullptr)
            return -1;
        *static_cast<double *>(v) = std::strtod(text, nullptr);
        return 1;
    case TYPE_STRING_S: {
        // A size of 0 has to be refused before the subtraction below, where size - 1 would wrap to
        // a huge length.
        if (v == nullptr || o->size == 0)
            return -1;
        char *buf = static_cast<char *>(v);
        // With size 8, a ten-character text keeps its first 7 characters and the terminator goes
        // into buf[7].
        size_t n = std::min(std::strlen(text), o->size - 1);
        std::memcpy(buf, text, n);
        buf[n] = '\0';
        return 1;
    }
    default:
        return -2;
    }
}

int convoptvalue(const char *text, OPTION_STRUCT *option)
{
    if (option == nullptr)
        return -1;
    int r = _convert(text, option);
    // The message belongs here and not in _convert, because readsetup calls _convert directly and
    // skips unknown types silently.
    if (r == -2) {
        std::fprintf(stderr, "unknown option data type\n");
        return -1;
    }
    // Zero is a success too: it is the result for a switch, so only negative results leave changed
    // untouched.
    if (r >= 0)
        option->changed = 1;
    return r;
}

int setoptvalue(const char *text, OPTION_STRUCT *option)
{
    if (option == nullptr)
        return -1;
    // A switch on the command line has no value of its own, so text is ignored for it and may be
    // null or the next argument.
    if (option->type != TYPE_BOOLEAN)
        return convoptvalue(text, option);
    // Only 1 counts as on: 1 becomes 0, and 0 or a different number becomes 1.
    int *v = static_cast<int *>(option->value);
    if (v == nullptr)
        return -1;
    *v = *v == 1 ? 0 : 1;
    option->changed = 1;
    return 0;
}

int getoption(int argc, char **argv, int *i, OPTIONS_STRUCT *options)
{
    // usage does not return, so argv[*i] below is read only with an index inside 0..argc - 1.
    if (i == nullptr || *i < 0 || *i >= argc)
        usage(*options);
    int k = flageq(argv[*i], *options);
    if (k < 0)
        return -1;
    const char *next = *i + 1 < argc ? argv[*i + 1] : nullptr;
    // For "-n 5" with *i at 1, n is 1 and *i ends at 2, on the value and not past it; the caller's
    // loop still has to step to the next argument. A switch leaves *i where it was.
    int n = setoptvalue(next, &options->option[k]);
    if (n < 0)
        usage(*options);
    *i += n;
    return n;
}

int getargfile(const char *name, int *count, OPTIONS_STRUCT *options)
{
    // A lone "-" is let through as a file name; other names starting with '-' are taken for
    // mistyped options.
    if (name != nullptr && name[0] == '-' && std::strcmp(name, "-") != 0)
        printerr(*options, "unknown option %s", name);
    int slot = 0;
    if (count != nullptr)
        slot = (*count)++;
    // The slot is checked before the table is indexed, and printerr ends the process, so the store
    // below runs only for a slot in 0..num_file - 1.
    if (slot < 0 || slot >= options->num_file || options->file == nullptr)
        printerr(*options, "too many files");
    // The slot receives its own copy, so it does not depend on argv, and a null or refused name is
    // stored as "gomi".
    options->file[slot].name = xgetexactname(name);
    return 1;
}

// ---- usage text ---------------------------------------------------------

static std::string _vformat(const char *format, va_list ap)
{
    if (format == nullptr)
        return std::string();
    // The first vsnprintf only measures, but it uses up the va_list it is given. Measuring on a
    // copy leaves ap intact for the second pass.
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    // vsnprintf writes a terminator as well, so the buffer is one byte longer than the text; the
    // resize afterwards drops that byte.
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&s[0], s.size(), format, ap);
    s.resize(static_cast<size_t>(n));
    return s;
}

template <class... A>
static std::string _format(const char *format, A... a)
{
    // Measures and then writes, like _vformat. The arguments reach a C variadic function, so
    // strings have to be passed as c_str() and not as std::string.
    int n = std::snprintf(nullptr, 0, format, a...);
    if (n < 0)
        return std::string();
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(&s[0], s.size(), format, a...);
    s.resize(static_cast<size_t>(n));
    return s;
}

// "%f" without trailing zeros, keeping one digit after the point.
static std::string _short_float(double v)
{
    std::string s = _format("%f", v);
    size_t dot = s.find('.');
    // "0.250000" becomes "0.25" and "3.000000" stops at "3.0", because dot + 2 protects the first
    // digit after the point. Text without a point, such as "inf", is left alone.
    if (dot != std::string::npos)
        while (s.size() > dot + 2 && s.back() == '0')
            s.pop_back();
    return s;
}

static const char *_text_value(const OPTION_STRUCT &o)
{
    if (o.value == nullptr)
        return nullptr;
    // A TYPE_STRING option binds the address of a char pointer, so it needs one more dereference
    // than a TYPE_STRING_S option, whose value is the buffer itself.
    if (o.type == TYPE_STRING)
        return *static_cast<char *const *>(o.value);
    return static_cast<const char *>(o.value);
}

// Text of an option in the usage list: flag, value name, current value.
static std::string _usage_entry(const OPTION_STRUCT &o)
{
    const char *flag = _s(o.flag);
    if (o.type == TYPE_BOOLEAN)
        return flag;
    const char *label = _empty(o.label) ? "???" : o.label;
    std::string text;
    // strnlen bounds the read by the buffer size, so a buffer filled to its end without a
    // terminator is not overrun.
    if (o.type == TYPE_STRING_S && o.value != nullptr)
        text.assign(static_cast<const char *>(o.value), strnlen(static_cast<const char *>(o.value), o.size));
    else if (o.type == TYPE_STRING)
        text = _s(_text_value(o));
    bool is_text = o.type == TYPE_STRING || o.type == TYPE_STRING_S;
    // The numeric types form the unbroken range 2 to 6, so a new type outside it must be added
    // here as well as to the switch.
    bool known = is_text || (o.type >= TYPE_INT && o.type <= TYPE_DOUBLE);
    // Exits directly because usage is the caller; calling usage again from here would recurse on
    // the same entry.
    if (!known) {
        std::fprintf(stderr, "unknown option data type\n");
        std::exit(1);
    }
    // Brackets show a current value, as in "-n num[5]"; without one the entry is just "-n num".
    if (o.value == nullptr || (is_text && text.empty()))
        return _format("%s %s", flag, label);
    switch (o.type) {
    case TYPE_INT:
        return _format("%s %s[%d]", flag, label, *static_cast<const int *>(o.value));
    case TYPE_SHORT:
        return _format("%s %s[%d]", flag, label, *static_cast<const short *>(o.value));
    case TYPE_LONG:
        return _format("%s %s[%ld]", flag, label, *static_cast<const long *>(o.value));
    case TYPE_FLOAT:
        return _format("%s %s[%s]", flag, label, _short_float(*static_cast<const float *>(o.value)).c_str());
    case TYPE_DOUBLE:
        return _format("%s %s[%s]", flag, label, _short_float(*static_cast<const double *>(o.value)).c_str());
    default:
        return _format("%s %s[%s]", flag, label, text.c_str());
    }
}

void usage(OPTIONS_STRUCT options)
{
    std::string files;
    for (int i = 0; options.file != nullptr && i < options.num_file; i++)
        files += _format(" %s", _s(options.file[i].label));
    if (options.num_option <= 0 || options.option == nullptr) {
        std::fprintf(stderr, "usage: %s%s\n", _s(options.progname), files.c_str());
    } else {
        std::fprintf(stderr, "usage: %s [options...]%s\n", _s(options.progname), files.c_str());
        std::fprintf(stderr, "options:\n");
        for (int i = 0; i < options.num_option; i++) {
            const OPTION_STRUCT &o = options.option[i];
            // An option lacking a flag or a description stays out of the list but still works, for
            // instance as a setup-file entry.
            if (_empty(o.flag) || _empty(o.desc))
                continue;
            std::fprintf(stderr, "\t%-32s: %s\n", _usage_entry(o).c_str(), o.desc);
        }
    }
    std::fprintf(stderr, "\n");
    std::exit(1);
}

void printerr(OPTIONS_STRUCT options, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string msg = _vformat(format, ap);
    va_end(ap);
    std::fprintf(stderr, "%s: %s\n", _s(options.progname), msg.c_str());
    // Ending in usage, which exits, is what keeps the [[noreturn]] promise of the declaration;
    // printhelp relies on the same.
    usage(options);
}

void printhelp(OPTIONS_STRUCT options, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string msg = _vformat(format, ap);
    va_end(ap);
    // Name and version are joined first so that the 24-column padding applies to both as one
    // field.
    std::string name = _format("%s (%d)", _s(options.progname), options.version);
    std::fprintf(stderr, "%-24s- %s\n", name.c_str(), msg.c_str());
    usage(options);
}

// ---- setup files --------------------------------------------------------

// A text value as the setup reader gives it back: '\', '#' and line ends
// escaped, and the blanks at either end that the reader would trim.
static std::string _escape(const char *text)
{
    std::string out;
    size_t n = std::strlen(text), first = 0, last = n;
    // If the text is all blanks, first reaches n and the second loop stops at once, so each blank
    // counts as an edge blank and gets escaped.
    while (first < n && (text[first] == ' ' || text[first] == '\t'))
        first++;
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t'))
        last--;
    for (size_t i = 0; i < n; i++) {
        char c = text[i];
        // Blanks between words stay plain: " a b" is written as a backslash followed by " a b",
        // with only the leading blank marked.
        bool edge_blank = (c == ' ' || c == '\t') && (i < first || i >= last);
        if (c == '\\' || c == '#' || c == '\n' || edge_blank)
            out += '\\';
        out += c;
    }
    return out;
}

void writesetup(const char *name, OPTIONS_STRUCT options)
{
    if (_empty(name))
        return;
    char *exact = xgetexactname(name);
    FILE *fp = std::fopen(exact, "w");
    if (fp == nullptr) {
        std::fprintf(stderr, "can't open file: %s\n", exact);
        std::free(exact);
        return;
    }
    for (int i = 0; options.option != nullptr && i < options.num_option; i++) {
        const OPTION_STRUCT &o = options.option[i];
        // readsetup finds options by label alone, so a line without one could not be matched
        // again.
        if (_empty(o.label))
            continue;
        std::fprintf(fp, "%s ", o.label);
        const void *v = o.value;
        // An option with no bound variable still gets a line holding its label, without a value.
        if (v != nullptr) {
            switch (o.type) {
            case TYPE_BOOLEAN:
                // These words fit _switch_value: "True" is recognised by its 'T', and "False"
                // falls through to 0.
                std::fputs(*static_cast<const int *>(v) == 1 ? "True" : "False", fp);
                break;
            case TYPE_INT:
                std::fprintf(fp, "%d", *static_cast<const int *>(v));
                break;
            case TYPE_SHORT:
                std::fprintf(fp, "%d", *static_cast<const short *>(v));
                break;
            case TYPE_LONG:
                std::fprintf(fp, "%ld", *static_cast<const long *>(v));
                break;
            case TYPE_FLOAT:
                std::fprintf(fp, "%f", *static_cast<const float *>(v));
                break;
            case TYPE_DOUBLE:
                std::fprintf(fp, "%f", *static_cast<const double *>(v));
                break;
            case TYPE_STRING:
                if (_text_value(o) != nullptr)
                    std::fputs(_escape(_text_value(o)).c_str(), fp);
                break;
            case TYPE_STRING_S:
                if (o.size > 0) {
                    std::string t(static_cast<const char *>(v), strnlen(static_cast<const char *>(v), o.size));
                    std::fputs(_escape(t.c_str()).c_str(), fp);
                }
                break;
            default:
                break;
            }
        }
        std::fprintf(fp, "\n");
    }
    std::fclose(fp);
    std::free(exact);
}

void readsetup(const char *name, OPTIONS_STRUCT *options)
{
    if (_empty(name) || options == nullptr || options->option == nullptr)
        return;
    char *exact = xgetexactname(name);
    FILE *fp = std::fopen(exact, "r");
    std::free(exact);
    if (fp == nullptr)
        return;
    // No logical line is longer than a regular file, so nothing is cut
    // there; other streams get a few kilobytes per line.
    struct stat st;
    // A 5000-byte file gets buffers of 5001 bytes, which leaves room for the terminator; a file
    // below 4096 bytes already fits the default.
    size_t size = 4096;
    if (fstat(fileno(fp), &st) == 0 && st.st_size >= static_cast<off_t>(size))
        size = static_cast<size_t>(st.st_size) + 1;
    // Label and value are each as large as the line, since either of them could take up nearly all
    // of it.
    std::vector<char> line(size), label(size), value(size);
    // The last line of a label wins; converting only that one keeps text
    // options from leaking a copy per repeated line.
    size_t n = static_cast<size_t>(options->num_option > 0 ? options->num_option : 0);
    std::vector<std::string> values(n);
    std::vector<bool> have(n, false);
    while (fgetline(line.data(), size, fp) >= 0) {
        if (sscanf_setup(line.data(), label.data(), size, value.data(), size) != 2)
            continue;
        int k = labeleq(label.data(), options);
        // The command line takes precedence, which holds only if setchanged or getoption has run
        // before this function.
        if (k < 0 || options->option[k].changed == 1)
            continue;
        values[static_cast<size_t>(k)] = value.data();
        have[static_cast<size_t>(k)] = true;
    }
    std::fclose(fp);
    // Calls _convert and not convoptvalue so that changed is not set; it keeps meaning "given on
    // the command line", and a later setup file can still replace the value.
    for (size_t k = 0; k < n; k++)
        if (have[k])
            _convert(values[k].c_str(), &options->option[k]);
}

} // namespace quil
