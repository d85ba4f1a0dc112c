/* Character sets and text helpers shared by every scanner of the engine. */
#ifndef ZUTA_STRING_H
#define ZUTA_STRING_H

#ifdef __cplusplus
extern "C" {
#endif

/* Lookups that find nothing return this shared "" rather than NULL. */
extern const char *ZUTA_EMPTY_STRING;

#ifdef __cplusplus
}
#endif

#endif
