// Command-line option tables of the signal-processing library's tools: a
// table of OPTION_STRUCT records bound to variables, matched against argv,
// printed as usage text and read from / written to setup files of
// "label value" lines. Also the path-name helpers that decide where output
// goes (used by the file writers of fileio.h).
#ifndef QUIL_SP_OPTION_H
#define QUIL_SP_OPTION_H

#include <cstddef>

namespace quil {

// Path helpers. Null for a null / empty path or one ending in '/'; else the
// last component (the path itself when it has no '/').
const char *getbasicname(const char *path);
char *getbasicname(char *path);
// New copy of getbasicname(path) (free()); null when that is null.
char *xgetbasicname(const char *path);
// New copy of name; "gomi" for null, empty, "~..." and the exact names
// "..", "../", ".", "./", "/".
char *xgetexactname(const char *name);
// xgetexactname(path) cut before its last '/'; "/" when that leaves nothing
// or there is no '/'.
char *xgetdirname(const char *path);
// Creates every missing directory along path: each prefix ending in a '/'
// (not the leading one, not a repeated one). Never goes through a shell.
void check_dir(const char *path);

// Value types of an option.
enum {
    TYPE_BOOLEAN = 0, // int: 1 on, 0 off
    TYPE_STRING = 1,  // char *: receives a new copy (the old text is not freed)
    TYPE_INT = 2,
    TYPE_SHORT = 3, // low 16 bits of the number
    TYPE_LONG = 4,
    TYPE_FLOAT = 5,
    TYPE_DOUBLE = 6,
    TYPE_STRING_S = 11 // copied into the char buffer value points at, of size bytes
};

typedef struct OPTION_STRUCT {
    const char *flag;    // as typed, "-f"
    const char *subflag; // second spelling, may be null
    const char *desc;    // usage text
    const char *label;   // setup-file key, value name in the usage text
    const char *note;    // not read here
    int type;
    void *value;         // the bound variable (type 11: the buffer itself)
    int changed;         // 1 once given on the command line
    // Bytes of the type-11 buffer; the text is cut to size - 1. A type-11
    // option without a size takes no value.
    size_t size;
} OPTION;

typedef struct ARGFILE_STRUCT {
    const char *label; // name in the usage text
    char *name;        // receives the argument (new copy)
} ARGFILE;

typedef struct OPTIONS_STRUCT {
    const char *progname;
    int version; // printed after the program name by printhelp
    int num_option;
    OPTION_STRUCT *option;
    int num_file;
    ARGFILE_STRUCT *file;
} OPTIONS;

// Index of the first option whose flag or subflag is arg; -1 for none / null.
int flageq(const char *arg, OPTIONS_STRUCT options);
// Index of the first option whose non-empty label is label; -1 for none.
int labeleq(const char *label, OPTIONS_STRUCT *options);
// changed = 1 on each option whose flag is among argv[1..].
void setchanged(int argc, char **argv, OPTIONS_STRUCT *options);
// Converts text into the bound variable and sets changed: 1 (the value was
// used); a switch takes 0 (off) or 1 (text "T...", "ON" or "On") and gives 0;
// -1 for null or empty text and for an unknown type (with a message).
int convoptvalue(const char *text, OPTION_STRUCT *option);
// A switch toggles and gives 0; other types as convoptvalue.
int setoptvalue(const char *text, OPTION_STRUCT *option);
// Matches argv[*i]: -1 when it is no option; else sets the option from
// argv[*i + 1], advances *i past a consumed value and returns 0 (switch) or
// 1. *i >= argc or a missing / unusable value ends the process via usage.
int getoption(int argc, char **argv, int *i, OPTIONS_STRUCT *options);
// Stores a positional argument in slot *count (then counts it up), or in
// slot 0 without count. A name "-x" or too many files end the process.
int getargfile(const char *name, int *count, OPTIONS_STRUCT *options);

// Usage text on stderr, then exit(1).
[[noreturn]] void usage(OPTIONS_STRUCT options);
[[noreturn]] void printerr(OPTIONS_STRUCT options, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
[[noreturn]] void printhelp(OPTIONS_STRUCT options, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// Setup files: one "label value" line per labelled option.
void writesetup(const char *name, OPTIONS_STRUCT options);
// Sets each option not changed on the command line from its label's line
// (the last one wins); changed stays as it was. Silent when unreadable.
void readsetup(const char *name, OPTIONS_STRUCT *options);

} // namespace quil

#endif
