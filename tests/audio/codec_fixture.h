/* Test signals for the codec tests: a voiced-like sound (harmonics of a
   gliding pitch under a falling spectrum, a little noise) and the
   signal-to-noise ratio of a decoded copy. */
#ifndef TESTS_AUDIO_CODEC_FIXTURE_H
#define TESTS_AUDIO_CODEC_FIXTURE_H

#include <math.h>
#include <stdint.h>

#include <vector>

namespace codecfix {

inline std::vector<int16_t> voiced(int n, int srate, double amp = 6000, uint32_t seed = 1)
{
    std::vector<int16_t> s((size_t)n);
    double phase = 0;
    for (int i = 0; i < n; i++) {
        double t = (double)i / srate, f0 = 120 + 40 * sin(2 * M_PI * 1.3 * t);
        phase += 2 * M_PI * f0 / srate;
        double v = 0;
        for (int h = 1; h * f0 < 0.45 * srate && h <= 30; h++)
            v += sin(h * phase) / h;
        seed = seed * 1103515245u + 12345u;
        v = amp * v * 0.6 + 0.01 * amp * ((double)((seed >> 16) & 0x7fff) / 16384.0 - 1.0);
        s[(size_t)i] = (int16_t)v;
    }
    return s;
}

/* SNR in dB of y against x over n samples from x[a] and y[b]. */
inline double snr(const int16_t *x, const int16_t *y, int n)
{
    double s = 0, e = 0;
    for (int i = 0; i < n; i++) {
        double d = (double)x[i] - y[i];
        s += (double)x[i] * x[i];
        e += d * d;
    }
    return 10 * log10((s + 1e-9) / (e + 1e-9));
}

} // namespace codecfix

#endif
