// Small allocation, copying and file helpers shared by the parametric models,
// trees and parameter generation. Allocation failure and unopenable files end
// the process: the model code has no other way to report them.
#ifndef QUIL_HTS_MISC_H
#define QUIL_HTS_MISC_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace quil {

// Model streams of a parametric voice.
enum Mtype { DUR = 0, LF0 = 1, MCP = 2, AP = 3 };

// Zero-filled storage for count items of size bytes; ends the process
// (status 1) when it cannot be had. A count of 0 still gives a valid block.
void *memcalloc(size_t count, size_t size);

// NUL-terminated copy of the n bytes at s; ends the process as memcalloc.
char *memdupn(const char *s, size_t n);

// Copies n doubles from `from` to `to`; the ranges may overlap.
void movem(const double *from, double *to, int n);

// Plain fread: items read, no byte swapping.
size_t xfread(void *buf, size_t size, size_t n, FILE *fp);

// Reverses the bytes of each of n items of size bytes in place; returns n
// (0 for n < 1).
int ByteSwap(void *p, size_t size, int n);

// Opens a file, or ends the process (status 2) with a message.
FILE *getfp(const char *path, const char *mode);

// Appends the whole file at path to out, in steps so that a pipe works too;
// false when it cannot be opened.
bool readfile(const char *path, std::vector<unsigned char> *out);

// Prints msg on stderr and ends the process (status 1): the plain forms of
// the Try* loaders.
[[noreturn]] void diewith(const std::string &msg);

}  // namespace quil

#endif
