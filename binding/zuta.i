/* Arrays, hash tables, dictionaries and dynamic strings (zuta/array.h and
   the typed arrays, hash.h, dict.h, dystr.h, dystrarray.h) serve callers
   in the same process only, so nothing of them is declared to the module. */
