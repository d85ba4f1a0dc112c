/* 80-bit extended numbers for AIFF sample rates. A double always fits the
   extended range, so the writer never needs denormals. */
#include "audio/ieee.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

// Splits a double with frexp into sign, biased exponent and 64-bit mantissa, and rebuilds it with
// ldexp; neither direction keeps state, and null bytes write nothing or read as 0.
void ConvertToIeeeExtended(unsigned char *bytes, double value)
{
    if (!bytes)
        return;
    memset(bytes, 0, 10);
    int sign = signbit(value) ? 0x8000 : 0;
    uint32_t expo;
    uint64_t mant;
    // Negative zero leaves here too, so its sign is dropped.
    if (value == 0) {
        return;
    } else if (isinf(value) || isnan(value)) {
        expo = 0x7FFF;
        mant = 0;
    } else {
        int e;
        double f = frexp(fabs(value), &e); /* f in [0.5, 1) */
        // frexp's f is half the leading-bit form, hence e - 1: 44100 gives e = 16 and expo 16398.
        expo = (uint32_t)(e - 1 + 16383);
        mant = (uint64_t)ldexp(f, 64);
    }
    uint32_t se = (uint32_t)sign | expo;
    bytes[0] = (unsigned char)(se >> 8);
    bytes[1] = (unsigned char)se;
    for (int i = 0; i < 8; i++)
        bytes[2 + i] = (unsigned char)(mant >> (56 - 8 * i));
}

double ConvertFromIeeeExtended(const unsigned char *bytes)
{
    if (!bytes)
        return 0;
    int negative = bytes[0] & 0x80;
    int expo = ((bytes[0] & 0x7F) << 8) | bytes[1];
    uint64_t mant = 0;
    for (int i = 0; i < 8; i++)
        mant = (mant << 8) | bytes[2 + i];
    // The mantissa is read as an integer, so 63 more comes off the exponent: 16398 scales 0xAC44
    // << 48 by 2^-48, giving 44100.
    double v;
    if (expo == 0x7FFF)
        v = HUGE_VAL;
    else if (expo == 0 && mant == 0)
        v = 0;
    else
        v = ldexp((double)mant, expo - 16383 - 63);
    return negative ? -v : v;
}
