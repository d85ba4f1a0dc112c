/*
 * Checks the Fourier transforms and the spectral routines built on them against two references
 * defined here: a slow direct DFT in long double that judges accuracy, and a plain radix-2 loop
 * whose results must be matched bit for bit. The raw transforms overwrite their arrays, so the
 * tests copy the input first whenever it is needed again. The wrappers that return new vectors
 * leave them to the test to free. Random inputs come from fixed seeds, so a failure can be
 * repeated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "sp/fft.h"
#include "sp/voperate.h"
#include "sp/sp_fixture.h"

using namespace quil;

namespace {

// Direct DFT in long double over a table of exactly reduced angles.
void dft(const dv &re, const dv &im, dv *ore, dv *oim, int sign)
{
    size_t n = re.size();
    std::vector<long double> c(n), s(n);
    // One full turn is tabulated at n points; sign is -1 for the forward transform and 1 for the
    // inverse.
    for (size_t j = 0; j < n; j++) {
        long double a = sign * 2.0L * 3.14159265358979323846264338327950288L * j / n;
        c[j] = cosl(a);
        s[j] = sinl(a);
    }
    ore->assign(n, 0);
    oim->assign(n, 0);
    for (size_t k = 0; k < n; k++) {
        long double sr = 0, si = 0;
        // j tracks k x t modulo n by addition, so the table index stays in range and the angle
        // never loses digits. For n = 8 and k = 3 it runs 0, 3, 6, 1 and so on.
        for (size_t t = 0, j = 0; t < n; t++, j = (j + k) % n) {
            sr += re[t] * c[j] - im[t] * s[j];
            si += re[t] * s[j] + im[t] * c[j];
        }
        (*ore)[k] = static_cast<double>(sr);
        (*oim)[k] = static_cast<double>(si);
    }
}

// max |got - want| relative to the largest |want|.
double rel_err(const dv &gr, const dv &gi, const dv &wr, const dv &wi)
{
    double e = 0, m = 0;
    for (size_t k = 0; k < gr.size(); k++) {
        // The error is the distance in the complex plane, so a fault in either part counts.
        e = std::max(e, std::hypot(gr[k] - wr[k], gi[k] - wi[k]));
        m = std::max(m, std::hypot(wr[k], wi[k]));
    }
    // The reference must not be all zero, or this divides by zero.
    return e / m;
}

} // namespace

TEST(SpFft, Nextpow2)
{
    // The result is the smallest exponent, at least 1, whose power of two reaches n: 1024 gives 10
    // and 1025 already needs 11.
    const long cases[][2] = {{-4, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {1024, 10}, {1025, 11}};
    for (auto &c : cases)
        EXPECT_EQ(nextpow2(c[0]), c[1]) << c[0];
}

TEST(SpFft, RefusesSizesThatAreNotPowersOfTwo)
{
    // 1 is refused too, although it is a power of two: the smallest transform has 2 points. A
    // refusal must leave both arrays as they were.
    for (long n : {1L, 6L, 0L, -8L}) {
        dv re = {1, 2, 3, 4, 5, 6}, im(6, 0.5);
        testing::internal::CaptureStderr();
        EXPECT_EQ(fft(re.data(), im.data(), n, 0), 0) << n;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "fft error: fft point must be a power of 2\n");
        EXPECT_EQ(re, (dv{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(im, dv(6, 0.5));
    }
    float fr[6] = {1, 2, 3, 4, 5, 6}, fi[6] = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(fftf(fr, fi, 6, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "fft error: fft point must be a power of 2\n");
    EXPECT_EQ(fr[5], 6.0f);
}

TEST(SpFft, SmallKnownTransforms)
{
    dv re = {1, 0, 0, 0}, im(4, 0);
    // A unit impulse at index 0 has the value 1 in each bin, and the constant sequence below is
    // its counterpart, with all its weight in bin 0.
    ASSERT_EQ(fft(re.data(), im.data(), 4, 0), 1);
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(re[k], 1, 1e-15);
        EXPECT_NEAR(im[k], 0, 1e-15);
    }
    re = {1, 1, 1, 1};
    im.assign(4, 0);
    fft(re.data(), im.data(), 4, 0);
    EXPECT_NEAR(re[0], 4, 1e-15);
    for (int k = 1; k < 4; k++) {
        EXPECT_NEAR(re[k], 0, 1e-15);
        EXPECT_NEAR(im[k], 0, 1e-15);
    }
    // n = 2: a sum and a difference.
    re = {3, 5};
    im = {1, -1};
    fft(re.data(), im.data(), 2, 0);
    EXPECT_EQ(re, (dv{8, -2}));
    EXPECT_EQ(im, (dv{0, 2}));
}

// Every power of two up to 8192 (and one past the cache), forward and
// inverse against the direct DFT, and the round trip.
TEST(SpFft, MatchesDirectDftAtEverySize)
{
    // A fixed seed gives the same data on each run.
    std::mt19937_64 g(7);
    std::uniform_real_distribution<double> u(-1, 1);
    for (long n = 2; n <= 8192; n *= 2) {
        dv re(n), im(n);
        for (long k = 0; k < n; k++) {
            re[k] = u(g);
            im[k] = u(g);
        }
        dv wr, wi;
        dv fr = re, fi = im;
        ASSERT_EQ(fft(fr.data(), fi.data(), n, 0), 1);
        dft(re, im, &wr, &wi, -1);
        EXPECT_LT(rel_err(fr, fi, wr, wi), 1e-9) << "forward " << n;

        dv ir = re, ii = im;
        ASSERT_EQ(fft(ir.data(), ii.data(), n, 1), 1);
        dft(re, im, &wr, &wi, 1);
        // The direct sum is not scaled, whereas the library's inverse divides by n, so the
        // reference is divided here.
        for (long k = 0; k < n; k++) {
            wr[k] /= n;
            wi[k] /= n;
        }
        EXPECT_LT(rel_err(ir, ii, wr, wi), 1e-9) << "inverse " << n;

        // fr and fi still hold the forward result, so the inverse has to bring back re and im.
        fft(fr.data(), fi.data(), n, 1);
        EXPECT_LT(rel_err(fr, fi, re, im), 1e-12) << "round trip " << n;

        // Float transform against the same reference; its twiddle
        // recurrence runs in float, so the error grows with n.
        std::vector<float> sr(re.begin(), re.end()), si(im.begin(), im.end());
        ASSERT_EQ(fftf(sr.data(), si.data(), n, 0), 1);
        dft(re, im, &wr, &wi, -1);
        EXPECT_LT(rel_err(dv(sr.begin(), sr.end()), dv(si.begin(), si.end()), wr, wi), 2e-4) << "float " << n;
    }
}

// The textbook transform, step by step.
template <class T>
void textbook(std::vector<T> &re, std::vector<T> &im, int inverse)
{
    // The inverse uses conjugation: negate the imaginary part, run the forward transform, then
    // conjugate and divide by n at the end.
    long n = static_cast<long>(re.size()), m = nextpow2(n);
    if (inverse)
        for (T &v : im)
            v = -v;
    // This is the bit-reversal permutation. j is i with its bits mirrored, advanced by carrying
    // from the top bit down: for n = 8 it takes the values 4, 2, 6, 1, 5, 3 as i runs from 1 to 6.
    for (long i = 1, j = 0; i < n - 1; i++) {
        long k = n / 2;
        while (j >= k) {
            j -= k;
            k /= 2;
        }
        j += k;
        // Swapping only when j > i exchanges a pair once; without the test the second visit would
        // undo the first. For n = 8 the swaps are 1 with 4 and 3 with 6.
        if (j > i) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    // Stage s joins pairs of blocks of h points into blocks of le = 2^s, so the stages must run in
    // this order.
    for (long s = 1; s <= m; s++) {
        long le = 1L << s, h = le / 2;
        // The step angle is computed in double and then narrowed to T, and u starts each stage at
        // 1. Computing it in float would change the bits being compared.
        T cr = static_cast<T>(std::cos(M_PI / h)), ci = static_cast<T>(std::sin(-M_PI / h)), ur = 1, ui = 0;
        for (long j = 0; j < h; j++) {
            for (long i = j; i < n; i += le) {
                long p = i + h;
                // Both products are taken before re[p] and im[p] are overwritten.
                T tr = re[p] * ur - im[p] * ui, ti = re[p] * ui + im[p] * ur;
                re[p] = re[i] - tr;
                im[p] = im[i] - ti;
                re[i] += tr;
                im[i] += ti;
            }
            // The twiddle is advanced by multiplication, not by fresh sines, and its rounding is
            // part of the expected result. t holds the new real part back because the next line
            // still needs the old ur.
            T t = ur * cr - ui * ci;
            ui = ur * ci + ui * cr;
            ur = t;
        }
    }
    if (inverse)
        for (long k = 0; k < n; k++) {
            re[k] = re[k] / static_cast<T>(n);
            // Dividing by -n scales and undoes the conjugation in one step.
            im[k] = im[k] / static_cast<T>(-n);
        }
}

// The cached tables and SIMD passes must give the textbook loop's bits
// exactly, forward and inverse, double and float.
TEST(SpFft, SameBitsAsTheTextbookLoop)
{
    std::mt19937_64 g(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (long n = 2; n <= 8192; n *= 2) {
        dv re(n), im(n);
        for (long k = 0; k < n; k++) {
            re[k] = u(g);
            im[k] = u(g);
        }
        for (int inv = 0; inv < 2; inv++) {
            dv wr = re, wi = im, gr = re, gi = im;
            textbook(wr, wi, inv);
            fft(gr.data(), gi.data(), n, inv);
            // Equality is exact, so reordering arithmetic in the library can fail here even when
            // it is just as accurate.
            EXPECT_EQ(gr, wr) << n << " " << inv;
            EXPECT_EQ(gi, wi) << n << " " << inv;
            std::vector<float> fr(re.begin(), re.end()), fi(im.begin(), im.end());
            std::vector<float> tr = fr, ti = fi;
            textbook(tr, ti, inv);
            fftf(fr.data(), fi.data(), n, inv);
            EXPECT_EQ(fr, tr) << "float " << n << " " << inv;
            EXPECT_EQ(fi, ti) << "float " << n << " " << inv;
        }
    }
}

// Beyond the cached sizes the textbook loop runs without tables.
TEST(SpFft, LargeSizeWithoutTables)
{
    const long n = 1L << 21;
    dv re(n, 0), im(n, 0);
    // An impulse at index 3 gives exp(-2 pi i 3k / n), so bins can be checked without a direct DFT
    // over two million points.
    re[3] = 1;
    ASSERT_EQ(fft(re.data(), im.data(), n, 0), 1);
    for (long k : {0L, 1L, 1000L, n / 2, n - 1}) {
        // 3k is reduced modulo n in integers, so no accuracy is lost on a large angle.
        double a = -2 * M_PI * static_cast<double>((3 * k) % n) / n;
        EXPECT_NEAR(re[k], std::cos(a), 1e-9) << k;
        EXPECT_NEAR(im[k], std::sin(a), 1e-9) << k;
    }
    ASSERT_EQ(fft(re.data(), im.data(), n, 1), 1);
    // The twiddle recurrence drifts by about h x eps over 2^20 steps.
    EXPECT_NEAR(re[3], 1, 1e-9);
    EXPECT_NEAR(re[4], 0, 1e-9);
}

TEST(SpFft, ShiftAndTurn)
{
    dv a = {0, 1, 2, 3, 4}, b = {0, 1, 2, 3};
    // Either pointer may be null. For an odd length the first n / 2 elements, here 2, go to the
    // end, which puts the middle element first.
    fftshift(a.data(), nullptr, 5);
    fftshift(nullptr, b.data(), 4);
    EXPECT_EQ(a, (dv{2, 3, 4, 0, 1}));
    EXPECT_EQ(b, (dv{2, 3, 0, 1}));
    dv one = {7};
    fftshift(one.data(), one.data(), 1);
    EXPECT_EQ(one, dv{7});

    dv re = {0, 1, 2, 3, 4, 5, 6, 7}, im = {0, 1, 2, 3, 4, 5, 6, 7};
    // The second half is rebuilt as the mirror of the first, conjugated: index 5 takes 3 from
    // index 3, with its imaginary part negated. Indices 0 and n / 2 stay as they are.
    fftturn(re.data(), im.data(), 8);
    EXPECT_EQ(re, (dv{0, 1, 2, 3, 4, 3, 2, 1}));
    EXPECT_EQ(im, (dv{0, 1, 2, 3, 4, -3, -2, -1}));
    dv odd = {0, 1, 2, 3, 4};
    fftturn(odd.data(), nullptr, 5);
    EXPECT_EQ(odd, (dv{0, 1, 2, 2, 1}));
}

TEST(SpFft, RealArraySpectra)
{
    dv x = {1, 0, 0, 0, 0, 0, 0, 0};
    // The array is both input and output, which is why x is filled again before the later calls.
    EXPECT_EQ(rfftabs(x.data(), 8), 1);
    EXPECT_EQ(x, dv(8, 1.0));
    x = {0, 1, 0, 0};
    rfftpow(x.data(), 4);
    for (double v : x)
        EXPECT_NEAR(v, 1, 1e-15);
    x = {0, 1, 0, 0};
    rfftangle(x.data(), 4);
    EXPECT_NEAR(x[0], 0, 1e-15);
    EXPECT_NEAR(x[1], -M_PI / 2, 1e-15);
    // The phase here is pi or -pi depending on the sign of a rounding residue, so only its size is
    // checked.
    EXPECT_NEAR(std::fabs(x[2]), M_PI, 1e-15);
    EXPECT_NEAR(x[3], M_PI / 2, 1e-15);
    dv z(4, 0);
    // A bin with no magnitude has no phase; it is reported as 0.
    rfftangle(z.data(), 4);
    EXPECT_EQ(z, dv(4, 0));
    // A failed transform leaves the squares of the input.
    x = {1, -2, 3};
    testing::internal::CaptureStderr();
    rfftpow(x.data(), 3);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(x, (dv{1, 4, 9}));
}

TEST(SpFft, VectorWrappersPadToAPowerOfTwo)
{
    DVECTOR x = make({1, 2, 3, 4, 5});
    // An fftl of 0 leaves the choice to the input length: 5 elements are padded to 8.
    DVECTOR y = xdvfft(x, 0);
    EXPECT_EQ(y->length, 8);
    ASSERT_NE(y->imag, nullptr);
    // Bin 0 is the plain sum, 1 + 2 + 3 + 4 + 5 = 15.
    EXPECT_DOUBLE_EQ(y->data[0], 15);
    DVECTOR z = xdvifft(y, 0);
    for (long k = 0; k < 8; k++)
        EXPECT_NEAR(z->data[k], k < 5 ? k + 1 : 0, 1e-14);
    xdvfree(z);
    xdvfree(y);
    // fftl wins when larger; 1 or 2 points give 2.
    y = xdvfft(x, 20);
    EXPECT_EQ(y->length, 32);
    xdvfree(y);
    DVECTOR one = make({3});
    y = xdvfft(one, 1);
    EXPECT_EQ(y->length, 2);
    // The 3 is padded with a zero, and the two bins are 3 + 0 and 3 - 0.
    EXPECT_EQ(y->data[0], 3);
    EXPECT_EQ(y->data[1], 3);
    xdvfree(y);
    xdvfree(one);

    // Magnitude, power and phase of a delayed impulse.
    DVECTOR d = make({0, 1});
    // A delay of one sample leaves the magnitude at 1 and turns the phase by -2 pi k / 4. These
    // results are real, so they carry no imaginary part.
    DVECTOR a = xdvfftabs(d, 4), p = xdvfftpower(d, 4), ph = xdvfftangle(d, 4);
    EXPECT_EQ(a->imag, nullptr);
    EXPECT_EQ(p->imag, nullptr);
    EXPECT_EQ(ph->imag, nullptr);
    for (long k = 0; k < 4; k++) {
        EXPECT_NEAR(a->data[k], 1, 1e-15);
        EXPECT_NEAR(p->data[k], 1, 1e-15);
    }
    EXPECT_NEAR(ph->data[1], -M_PI / 2, 1e-15);
    xdvfree(a);
    xdvfree(p);
    xdvfree(ph);
    xdvfree(d);

    // In place: a real record gains an imaginary part.
    DVECTOR w = make({1, 1, 1, 1});
    EXPECT_EQ(dvfft(w), 1);
    ASSERT_NE(w->imag, nullptr);
    EXPECT_EQ(w->data[0], 4);
    EXPECT_EQ(dvifft(w), 1);
    EXPECT_NEAR(w->data[3], 1, 1e-15);
    xdvfree(w);

    FVECTOR f = xfvalloc(3);
    f->data[0] = 1;
    FVECTOR fy = xfvfft(f, 0);
    EXPECT_EQ(fy->length, 4);
    EXPECT_EQ(fy->data[2], 1.0f);
    FVECTOR fa = xfvfftabs(f, 0), fp = xfvfftpower(f, 0);
    EXPECT_EQ(fa->data[3], 1.0f);
    EXPECT_EQ(fp->data[1], 1.0f);
    xfvfree(fa);
    xfvfree(fp);
    xfvfree(fy);
    xfvfree(f);
    xdvfree(x);
}

TEST(SpFft, ConvolutionByTransform)
{
    DVECTOR a = make({1, 1}), b = make({1, 2, 3});
    // The full convolution has 2 + 3 - 1 = 4 elements, so 4 points are just enough to avoid
    // wrapping the tail onto the start.
    DVECTOR r = xdvfftconv(a, b, 4);
    ASSERT_EQ(r->length, 4);
    EXPECT_EQ(r->imag, nullptr);
    const double want[] = {1, 3, 5, 3};
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(r->data[k], want[k], 1e-14);
    xdvfree(r);
    // A second operand longer than the first and than fftl is not cut.
    DVECTOR c = make({1, 0, 0, 0, 0, 0, 0, 0, 0, 2});
    r = xdvfftconv(a, c, 0);
    // Ten elements round up to 16, which also holds the 11 elements of the convolution. The final
    // 2 of c meets both ones of a, at 9 and 10.
    ASSERT_EQ(r->length, 16);
    EXPECT_NEAR(r->data[9], 2, 1e-14);
    EXPECT_NEAR(r->data[10], 2, 1e-14);
    xdvfree(r);
    FVECTOR fa = xfvalloc(2), fb = xfvalloc(3);
    fa->data[0] = fa->data[1] = 1;
    fb->data[0] = 1, fb->data[1] = 2, fb->data[2] = 3;
    FVECTOR fr = xfvfftconv(fa, fb, 4);
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(fr->data[k], want[k], 1e-5);
    xfvfree(fr);
    xfvfree(fa);
    xfvfree(fb);
    xdvfree(a);
    xdvfree(b);
    xdvfree(c);
}

TEST(SpFft, GroupDelay)
{
    // An impulse at index d is delayed by d samples at every frequency, so the curve is flat.
    for (long d : {0L, 1L, 3L}) {
        dv v(d + 1, 0);
        v[d] = 1;
        DVECTOR x = make(v);
        DVECTOR g = xdvfftgrpdly(x, 8);
        ASSERT_EQ(g->length, 8);
        for (long k = 0; k < 8; k++)
            EXPECT_NEAR(g->data[k], d, 1e-12) << d << " " << k;
        xdvfree(g);
        xdvfree(x);
    }
    // Input longer than fftl: the transform grows instead of overrunning.
    dv v(20, 0);
    v[13] = 1;
    DVECTOR x = make(v);
    DVECTOR g = xdvfftgrpdly(x, 8);
    // The 20 elements need 32 points, so the requested 8 is overridden.
    ASSERT_EQ(g->length, 32);
    for (long k = 0; k < 32; k++)
        EXPECT_NEAR(g->data[k], 13, 1e-11);
    xdvfree(g);
    // Zero spectrum bins give 0.
    DVECTOR z = make({0, 0, 0});
    g = xdvfftgrpdly(z, 4);
    EXPECT_EQ(g->data[2], 0);
    xdvfree(g);
    xdvfree(z);
    xdvfree(x);
}

TEST(SpFft, Cepstra)
{
    DVECTOR c = make({0, 1, 2, 3, 4, 5, 6, 7});
    // Indices 1 to 3 are doubled and the upper half from index 4 on is cleared, folding a
    // symmetric cepstrum onto its first half.
    dvceptompc(c);
    EXPECT_EQ(dv(c->data, c->data + 8), (dv{0, 2, 4, 6, 0, 0, 0, 0}));
    xdvfree(c);

    const dv base = {1, 2, 3, 4, 5, 6, 7, 8};
    c = make(base);
    // A positive lifter of 2 keeps indices 0 to 2 and their mirror images 6 and 7. A negative one,
    // below, keeps exactly the others, 3 to 5.
    dvlif(c, 8, 2);
    EXPECT_EQ(dv(c->data, c->data + 8), (dv{1, 2, 3, 0, 0, 0, 7, 8}));
    xdvfree(c);
    c = make(base);
    dvlif(c, 8, -2);
    EXPECT_EQ(dv(c->data, c->data + 8), (dv{0, 0, 0, 4, 5, 6, 0, 0}));
    xdvfree(c);
    // Elements beyond the record are not touched (n larger than length).
    c = make({1, 2, 3});
    dvlif(c, 16, 1);
    EXPECT_EQ(dv(c->data, c->data + 3), (dv{1, 2, 0}));
    xdvfree(c);

    // The real cepstrum of a minimum-phase sequence 1, a has c[k] =
    // -(-a)^k / k for k >= 1 (aliasing negligible at 64 points).
    DVECTOR x = make({1, 0.5});
    // The real cepstrum is symmetric, so it shares each coefficient between k and n - k. At k = 1
    // the formula gives 0.5: 0.25 is expected here and the full 0.5 in the minimum-phase version.
    DVECTOR rc = xdvrceps(x, 64);
    DVECTOR mc = xdvmpceps(x, 64);
    EXPECT_NEAR(rc->data[0], 0, 1e-12);
    for (int k = 1; k < 6; k++) {
        double want = -std::pow(-0.5, k) / k;
        EXPECT_NEAR(rc->data[k], want / 2, 1e-12) << k;
        EXPECT_NEAR(mc->data[k], want, 1e-12) << k;
    }
    // Cepstrum back to spectrum: exp(FFT(c)) is the magnitude spectrum.
    dvceptospec(rc);
    // rc was converted in place and holds a spectrum from here on.
    DVECTOR mag = xdvfftabs(x, 64);
    for (long k = 0; k < 64; k++)
        EXPECT_NEAR(rc->data[k], mag->data[k], 1e-12);
    xdvfree(mag);
    xdvfree(rc);
    xdvfree(mc);
    xdvfree(x);

    // A zero magnitude takes ln(1e-10).
    DVECTOR zs = make({0, 0});
    dvspectocep(zs);
    EXPECT_NEAR(zs->data[0], -23.025850929940457, 1e-12);
    EXPECT_EQ(zs->imag, nullptr);
    xdvfree(zs);
}

TEST(SpFft, SpectrumFromMagnitudeAndPhase)
{
    // With neither part given there is no length to work from, and the result is null.
    EXPECT_EQ(xdvcspec(nullptr, nullptr), nullptr);
    // The magnitude -2 is taken as 2, not as a phase turn of pi.
    DVECTOR mag = make({-2, 3}), phs = make({0, M_PI / 2});
    DVECTOR s = xdvcspec(mag, phs);
    ASSERT_NE(s->imag, nullptr);
    EXPECT_NEAR(s->data[0], 2, 1e-15);
    EXPECT_NEAR(s->imag[0], 0, 1e-15);
    EXPECT_NEAR(s->data[1], 0, 1e-15);
    EXPECT_NEAR(s->imag[1], 3, 1e-15);
    xdvfree(s);
    s = xdvcspec(mag, nullptr);
    EXPECT_EQ(s->imag, nullptr);
    EXPECT_EQ(s->data[0], 2);
    xdvfree(s);
    // An absent magnitude counts as 1, so the result lies on the unit circle.
    s = xdvcspec(nullptr, phs);
    EXPECT_NEAR(s->imag[1], 1, 1e-15);
    xdvfree(s);
    xdvfree(mag);
    xdvfree(phs);
}

TEST(SpFft, ComplexRecordTransforms)
{
    DVECTOR re = make({1, 1, 1, 1});
    DCOMPLEX c = xvfft(re, nullptr, 4, 0);
    EXPECT_EQ(c->length, 4);
    EXPECT_EQ(c->real->data[0], 4);
    EXPECT_EQ(cfft(c, 1), 1);
    EXPECT_NEAR(c->real->data[2], 1, 1e-15);
    c->real->data[1] = 5;
    c->imag->data[1] = 2;
    // Index 3 mirrors index 1, so it receives 5 and the conjugated -2.
    cfftturn(c);
    EXPECT_EQ(c->real->data[3], 5);
    EXPECT_EQ(c->imag->data[3], -2);
    // A shift by half of 4 moves index 3 to index 1.
    cfftshift(c);
    EXPECT_EQ(c->real->data[1], 5);
    xdcfree(c);
    xdvfree(re);
}
