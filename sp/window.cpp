// Analysis windows. Every shape is computed in double; the float forms only
// store the result.
#include "sp/window.h"

#include <cmath>

namespace quil {

namespace {
// Picks the formula in _value. The public functions pair one of these with a unit flag and pass
// both to _window, so a double window and its float twin come from the same arithmetic.
enum _Shape { _HANNING, _HAMMING, _BLACKMAN };
}

// With n = 3, Hanning gives 0.5, 1, 0.5, Hamming 0.08, 1, 0.08 and Blackman 0, 1, 0. Hamming and
// Blackman divide by n - 1, so n must be at least 2; _window sees to that.
static double _value(_Shape s, long k, long n)
{
    switch (s) {
    case _HANNING:
        return 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(k + 1) / static_cast<double>(n + 1));
    case _HAMMING:
        return 0.54 - 0.46 * std::cos(2.0 * M_PI * static_cast<double>(k) / static_cast<double>(n - 1));
    case _BLACKMAN:
        // Leaves the switch for the shared return below, so the function ends in a return for this
        // shape.
        break;
    }
    double kk = static_cast<double>(k), d = static_cast<double>(n - 1);
    return 0.42 - 0.5 * std::cos(2.0 * M_PI * kk / d) + 0.08 * std::cos(4.0 * M_PI * kk / d);
}

template <class T>
static void _window(T *w, long n, _Shape s, bool unit)
{
    if (n <= 1)
        return;
    // The energy is summed in double from unrounded values, before any cast to T. Hanning with n =
    // 3 has 0.25 + 1 + 0.25 = 1.5, so e becomes 1.2247 and the stored values are 0.408, 0.816,
    // 0.408.
    double e = 0.0;
    if (unit) {
        for (long k = 0; k < n; k++) {
            double v = _value(s, k, n);
            e += v * v;
        }
        e = std::sqrt(e);
    }
    // Values are computed a second time here instead of being kept from the first pass, which
    // spares a double buffer when T is float.
    for (long k = 0; k < n; k++)
        w[k] = static_cast<T>(unit ? _value(s, k, n) / e : _value(s, k, n));
}

void hanning(double *w, long n) { _window(w, n, _HANNING, false); }
void hanningf(float *w, long n) { _window(w, n, _HANNING, false); }
void hamming(double *w, long n) { _window(w, n, _HAMMING, false); }
void hammingf(float *w, long n) { _window(w, n, _HAMMING, false); }
void blackman(double *w, long n) { _window(w, n, _BLACKMAN, false); }
void blackmanf(float *w, long n) { _window(w, n, _BLACKMAN, false); }
void nhanning(double *w, long n) { _window(w, n, _HANNING, true); }
void nhanningf(float *w, long n) { _window(w, n, _HANNING, true); }
void nhamming(double *w, long n) { _window(w, n, _HAMMING, true); }
void nhammingf(float *w, long n) { _window(w, n, _HAMMING, true); }
void nblackman(double *w, long n) { _window(w, n, _BLACKMAN, true); }
void nblackmanf(float *w, long n) { _window(w, n, _BLACKMAN, true); }

template <class T>
static void _boxcar(T *w, long n)
{
    if (n <= 1)
        return;
    // n equal values v have energy n v^2 = 1; n = 4 stores 0.5 four times. The guard above also
    // keeps n = 0 out of this division.
    double v = 1.0 / std::sqrt(static_cast<double>(n));
    for (long k = 0; k < n; k++)
        w[k] = static_cast<T>(v);
}

void nboxcar(double *w, long n) { _boxcar(w, n); }
void nboxcarf(float *w, long n) { _boxcar(w, n); }

// Pastes the name into both allocating forms; the float one calls name##f, so both writers must be
// declared before the macro is used. The caller owns the returned record.
#define QUIL_XWINDOW(name)                                                                                   \
    DVECTOR xdv##name(long n)                                                                                \
    {                                                                                                        \
        DVECTOR x = xdvalloc(n);                                                                             \
        name(x->data, x->length);                                                                            \
        return x;                                                                                            \
    }                                                                                                        \
    FVECTOR xfv##name(long n)                                                                                \
    {                                                                                                        \
        FVECTOR x = xfvalloc(n);                                                                             \
        name##f(x->data, x->length);                                                                         \
        return x;                                                                                            \
    }

QUIL_XWINDOW(hanning)
QUIL_XWINDOW(hamming)
QUIL_XWINDOW(blackman)
QUIL_XWINDOW(nhanning)
QUIL_XWINDOW(nhamming)
QUIL_XWINDOW(nblackman)
QUIL_XWINDOW(nboxcar)

#undef QUIL_XWINDOW

} // namespace quil
