/* Character sets and text helpers shared by every scanner of the engine. */
#include "zuta/ZUTA_string.h"

const char *ZUTA_EMPTY_STRING = "";
