/* The 80-bit IEEE 754 extended number of AIFF headers, big-endian: sign,
   15-bit exponent with bias 16383, 64-bit mantissa with explicit leading
   bit. Zero is all zero bytes; infinities and NaN are written as exponent
   0x7FFF with mantissa 0 and read back as infinities. */
#ifndef ZEVA_IEEE_H
#define ZEVA_IEEE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Writes 10 bytes. */
void ConvertToIeeeExtended(unsigned char *bytes, double value);
/* Reads 10 bytes. */
double ConvertFromIeeeExtended(const unsigned char *bytes);

#ifdef __cplusplus
}
#endif

#endif
