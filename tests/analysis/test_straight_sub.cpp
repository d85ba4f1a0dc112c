// SVD, pseudo-inverse, matrix helpers and the mono WAV files.
#include "analysis/straight_sub.h"

#include <pthread.h>

#include <cstring>
#include <random>

#include "analysis_fixture.h"

using namespace quil;

namespace {

// Checks the singular value decomposition, the pseudo-inverse built on it, small matrix helpers
// and the mono WAV reader and writer. Seeded random matrices make the numeric tests repeatable,
// and their results are judged by properties such as reconstruction, since the factors of a
// decomposition are not unique in sign. The WAV tests write a file, then inspect or alter its raw
// header bytes and read it back. Errors that end the process are run under EXPECT_EXIT, while the
// other refusals are seen through a null result, an error code or captured stderr.
DMATRIX random_matrix(long m, long n, unsigned seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    DMATRIX a = xdmalloc(m, n);
    for (long i = 0; i < m; i++)
        for (long j = 0; j < n; j++)
            a->data[i][j] = u(g);
    return a;
}

// Largest |A - U diag(w) V^T| after ss_svd, and largest |V^T V - I|.
void svd_errors(long m, long n, unsigned seed, double *recon, double *ortho)
{
    // ss_svd overwrites its first argument with U, so it works on a clone and A stays available
    // for the comparison. V comes back untransposed, which is why the reconstruction below reads
    // it as V[j][k].
    DMATRIX A = random_matrix(m, n, seed), U = ss_xdmclone(A), V = xdmalloc(n, n);
    DVECTOR w = xdvalloc(n);
    ss_svd(U, w, V);
    *recon = *ortho = 0;
    for (long i = 0; i < m; i++)
        for (long j = 0; j < n; j++) {
            double s = 0;
            for (long k = 0; k < n; k++)
                s += U->data[i][k] * w->data[k] * V->data[j][k];
            *recon = std::max(*recon, std::fabs(s - A->data[i][j]));
        }
    for (long i = 0; i < n; i++)
        for (long j = 0; j < n; j++) {
            double s = 0;
            for (long k = 0; k < n; k++)
                s += V->data[k][i] * V->data[k][j];
            *ortho = std::max(*ortho, std::fabs(s - (i == j ? 1.0 : 0.0)));
        }
    // Singular values are non-negative by definition, so a negative one would mean that a sign was
    // not moved into V.
    for (long k = 0; k < n; k++)
        EXPECT_GE(w->data[k], 0.0);
    xdmfree(A);
    xdmfree(U);
    xdmfree(V);
    xdvfree(w);
}

} // namespace

TEST(Svd, DiagonalKeepsOrderAndSigns)
{
    DMATRIX A = make_matrix({{3, 0}, {0, 4}});
    DMATRIX V = xdmalloc(2, 2);
    DVECTOR w = xdvalloc(2);
    ss_svd(A, w, V);
    // The values come back as 3, 4 and not in descending order, so callers must not expect sorted
    // output.
    EXPECT_EQ(re(w), dv({3, 4}));
    // Both reflections come out negative, so U and V are -I.
    for (long i = 0; i < 2; i++)
        for (long j = 0; j < 2; j++) {
            EXPECT_DOUBLE_EQ(A->data[i][j], i == j ? -1.0 : 0.0);
            EXPECT_DOUBLE_EQ(V->data[i][j], i == j ? -1.0 : 0.0);
        }
    xdmfree(A);
    xdmfree(V);
    xdvfree(w);
}

TEST(Svd, ReconstructsRandomMatricesOfEveryShape)
{
    // The list covers square, tall and wide matrices as well as single rows and columns, each with
    // three seeds.
    const long shapes[][2] = {{1, 1}, {2, 2}, {3, 3}, {5, 3}, {3, 5}, {1, 4}, {4, 1}, {8, 8}, {12, 5}, {5, 12}, {20, 20}};
    for (auto &s : shapes)
        for (unsigned seed = 1; seed <= 3; seed++) {
            double recon, ortho;
            svd_errors(s[0], s[1], seed, &recon, &ortho);
            EXPECT_LT(recon, 1e-12) << s[0] << "x" << s[1];
            // For wide matrices, with fewer rows than columns, only the reconstruction is required
            // and V is not checked for orthogonality.
            if (s[0] >= s[1]) {
                EXPECT_LT(ortho, 1e-12) << s[0] << "x" << s[1];
            }
        }
}

TEST(Svd, RankDeficientAndZeroMatrices)
{
    // The second row is twice the first and the third is zero, so the rank is 1. The single
    // non-zero singular value is the root of the sum of squares: 14 + 56 = 70.
    DMATRIX A = make_matrix({{1, 2, 3}, {2, 4, 6}, {0, 0, 0}});
    DMATRIX V = xdmalloc(3, 3);
    DVECTOR w = xdvalloc(3);
    ss_svd(A, w, V);
    std::vector<double> s = re(w);
    // Sorting first keeps the checks independent of the order in which ss_svd returns the values.
    std::sort(s.begin(), s.end());
    EXPECT_NEAR(s[0], 0, 1e-12);
    EXPECT_NEAR(s[1], 0, 1e-12);
    EXPECT_NEAR(s[2], std::sqrt(70.0), 1e-12);
    // In an all-zero matrix each column norm is 0, so a scaling step that divided by it would turn
    // the result into NaN.
    DMATRIX Z = xdmalloc(2, 2);
    DVECTOR wz = xdvalloc(2);
    DMATRIX Vz = xdmalloc(2, 2);
    ss_svd(Z, wz, Vz);
    EXPECT_EQ(re(wz), dv({0, 0}));
    for (DMATRIX m : {A, V, Z, Vz})
        xdmfree(m);
    xdvfree(w);
    xdvfree(wz);
}

TEST(Svd, RefusesMismatchedSizes)
{
    DMATRIX A = make_matrix({{1, 2}, {3, 4}});
    // For a 2 x 2 input both w and V must have size 2, and one of them is wrong in each call. The
    // refusal has to come before any write, as the unchanged A and w2 show.
    DMATRIX V3 = xdmalloc(3, 3), V2 = xdmalloc(2, 2);
    DVECTOR w2 = xdvalloc(2), w3 = xdvalloc(3);
    EXPECT_NE(stderr_of([&] { ss_svd(A, w2, V3); }), "");
    EXPECT_NE(stderr_of([&] { ss_svd(A, w3, V2); }), "");
    EXPECT_EQ(A->data[1][0], 3.0);
    EXPECT_EQ(re(w2), dv({0, 0}));
    for (DMATRIX m : {A, V3, V2})
        xdmfree(m);
    xdvfree(w2);
    xdvfree(w3);
}

static void *_svd_worker(void *arg)
{
    double *out = static_cast<double *>(arg);
    for (int k = 0; k < 50; k++) {
        double ortho;
        // Both threads run the same sequence of seeds, 1 to 3 in turn, and each writes to its own
        // array.
        svd_errors(9, 7, 1 + k % 3, &out[k], &ortho);
    }
    return nullptr;
}

TEST(Svd, ConcurrentCallsAgree)
{
    double a[50], b[50];
    pthread_t t1, t2;
    pthread_create(&t1, nullptr, _svd_worker, a);
    pthread_create(&t2, nullptr, _svd_worker, b);
    pthread_join(t1, nullptr);
    pthread_join(t2, nullptr);
    for (int k = 0; k < 50; k++) {
        EXPECT_LT(a[k], 1e-12);
        // Exact equality is intended: the same input must give the same bits, which working
        // storage shared between the threads could spoil.
        EXPECT_EQ(a[k], b[k]);
    }
}

TEST(Svd, AllocationFailureEndsWithStatus1)
{
    EXPECT_EXIT(ss_dvector(1, __LONG_MAX__ / 2), testing::ExitedWithCode(1),
                "Numerical Recipes run-time error...\nallocation failure in dvector\\(\\)\n...now exiting to system...\n");
    // The bounds are inclusive, and an upper bound below the lower one ends in the same way as a
    // failed allocation.
    EXPECT_EXIT(ss_dvector(5, 2), testing::ExitedWithCode(1), "allocation failure");
    // Indices -2 to 3 give six elements behind a shifted pointer, so the release needs the same
    // lower bound to find the start of the block.
    double *v = ss_dvector(-2, 3);
    for (long k = -2; k <= 3; k++)
        v[k] = static_cast<double>(k);
    EXPECT_EQ(v[-2] + v[3], 1.0);
    ss_free_dvector(v, -2);
}

TEST(Svd, Pythag)
{
    // Squaring 1e300 would overflow to infinity and squaring 1e-300 would underflow to 0, so the
    // last two cases pass only if the larger side is factored out first.
    const double cases[][3] = {{3, 4, 5}, {-3, 4, 5}, {0, 0, 0}, {0, -2, 2}, {1e300, 1e300, std::sqrt(2.0) * 1e300},
                               {1e-300, 1e-300, std::sqrt(2.0) * 1e-300}};
    for (auto &c : cases)
        EXPECT_DOUBLE_EQ(ss_pythag(c[0], c[1]), c[2]);
}

// A A+ A = A and A+ A A+ = A+.
static void expect_pinv(DMATRIX A, DMATRIX P)
{
    // For an m x n matrix A the inverse P is n x m, so each chain of products has matching inner
    // sizes, and a result of the wrong shape would already fail in the multiplication.
    DMATRIX AP = ss_xmulti_mat(A, P), APA = ss_xmulti_mat(AP, A);
    DMATRIX PA = ss_xmulti_mat(P, A), PAP = ss_xmulti_mat(PA, P);
    for (long i = 0; i < A->row; i++)
        for (long j = 0; j < A->col; j++)
            EXPECT_NEAR(APA->data[i][j], A->data[i][j], 1e-12);
    for (long i = 0; i < P->row; i++)
        for (long j = 0; j < P->col; j++)
            EXPECT_NEAR(PAP->data[i][j], P->data[i][j], 1e-12);
    for (DMATRIX m : {AP, APA, PA, PAP})
        xdmfree(m);
}

TEST(PseudoInverse, ShapesAndValues)
{
    DMATRIX sq = make_matrix({{4, 7}, {2, 6}});
    DMATRIX inv = ss_xinvmat_svd(sq, 0);
    // The determinant is 4 * 6 - 7 * 2 = 10, so the inverse is {{6, -7}, {-2, 4}} / 10.
    const double want[2][2] = {{0.6, -0.7}, {-0.2, 0.4}};
    for (long i = 0; i < 2; i++)
        for (long j = 0; j < 2; j++)
            EXPECT_NEAR(inv->data[i][j], want[i][j], 1e-14);

    DMATRIX tall = make_matrix({{1, 2}, {3, 4}, {5, 6}}), wide = make_matrix({{1, 2, 3}, {4, 5, 7}});
    DMATRIX pt = ss_xinvmat_svd(tall, 1e-12), pw = ss_xinvmat_svd(wide, 1e-12);
    EXPECT_EQ(pt->row, 2);
    EXPECT_EQ(pt->col, 3);
    EXPECT_EQ(pw->row, 3);
    EXPECT_EQ(pw->col, 2);
    expect_pinv(tall, pt);
    expect_pinv(wide, pw);
    for (DMATRIX m : {sq, inv, tall, wide, pt, pw})
        xdmfree(m);
}

TEST(PseudoInverse, DropsSingularValuesBelowTolerance)
{
    DMATRIX A = make_matrix({{1, 0}, {0, 1e-9}});
    // With tolerance 0 the small singular value is inverted to 1e9. With 1e-6 it counts as zero
    // and its reciprocal is replaced by 0, which keeps noise from being blown up. The largest
    // value is 1, so this case does not tell an absolute tolerance from a relative one.
    DMATRIX kept = ss_xinvmat_svd(A, 0), dropped = ss_xinvmat_svd(A, 1e-6);
    EXPECT_NEAR(kept->data[1][1], 1e9, 1e-3);
    EXPECT_DOUBLE_EQ(dropped->data[0][0], 1.0);
    EXPECT_EQ(dropped->data[1][1], 0.0);
    // With no singular value to invert, the result is a zero matrix of the transposed shape, 3 x
    // 2.
    DMATRIX Z = xdmalloc(2, 3);
    DMATRIX pz = ss_xinvmat_svd(Z, 1e-12);
    for (long i = 0; i < 3; i++)
        for (long j = 0; j < 2; j++)
            EXPECT_EQ(pz->data[i][j], 0.0);
    for (DMATRIX m : {A, kept, dropped, Z, pz})
        xdmfree(m);
}

TEST(MatrixHelpers, TransposeProductColumnClone)
{
    DMATRIX A = make_matrix({{1, 2, 3}, {4, 5, 6}});
    DMATRIX T = ss_xtrans_mat(A), P = ss_xmulti_mat(A, T), C = ss_xdmclone(A);
    EXPECT_EQ(T->row, 3);
    EXPECT_EQ(T->data[2][1], 6.0);
    // Multiplying A by its own transpose gives the dot products of its rows: 1 + 4 + 9 = 14, 4 +
    // 10 + 18 = 32 and 16 + 25 + 36 = 77.
    EXPECT_EQ(P->data[0][0], 14.0);
    EXPECT_EQ(P->data[0][1], 32.0);
    EXPECT_EQ(P->data[1][1], 77.0);
    EXPECT_EQ(C->data[1][2], 6.0);
    DVECTOR v = make({7, 8});
    DMATRIX col = ss_xvec2matcol(v);
    EXPECT_EQ(col->row, 2);
    EXPECT_EQ(col->col, 1);
    EXPECT_EQ(col->data[1][0], 8.0);
    DMATRIX bad = nullptr;
    // A 2 x 3 matrix cannot be multiplied by another 2 x 3 one, so the call reports this and
    // returns null.
    EXPECT_EQ(stderr_of([&] { bad = ss_xmulti_mat(A, A); }), "Can't multi matrixes\n");
    EXPECT_EQ(bad, nullptr);
    for (DMATRIX m : {A, T, P, C, col})
        xdmfree(m);
    xdvfree(v);
}

// Gives each test a temporary directory for its WAV files.
class Wav : public SpTmpDir {};

static unsigned le32(const std::string &s, size_t at)
{
    // The bytes are read lowest first, so 0x80, 0x3E, 0, 0 gives 16000. Without the casts to
    // unsigned char, a byte of 0x80 or more could be sign-extended and spoil the higher bits.
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8 |
           static_cast<unsigned char>(s[at + 2]) << 16 | static_cast<unsigned>(static_cast<unsigned char>(s[at + 3])) << 24;
}

TEST_F(Wav, WriterLayoutAndRoundTrip)
{
    SVECTOR x = xsvalloc(100);
    for (long k = 0; k < 100; k++)
        x->data[k] = static_cast<short>(k * 300 - 15000);
    // The test does not create "sub" itself, so writing there relies on the writer making the
    // parent directory.
    std::string p = path("sub/a.wav");
    writessignal_wav(p.c_str(), x, 16000.7);
    std::string b = slurp(p);
    // The header takes 44 bytes and the 100 samples take 2 bytes each. The RIFF size checked below
    // leaves out its own first 8 bytes: 244 - 8 = 236.
    ASSERT_EQ(b.size(), 244u);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(b, 4), 236u);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    // Two 16-bit fields are read as one number: format 1 (PCM) in the low half and 1 channel in
    // the high half. The check at offset 32 does the same with 2 bytes per frame and 16 bits per
    // sample.
    EXPECT_EQ(le32(b, 20), 1u | 1u << 16);
    // The rate of 16000.7 is truncated, not rounded, because the header stores an integer.
    EXPECT_EQ(le32(b, 24), 16000u);
    EXPECT_EQ(le32(b, 28), 32000u);
    EXPECT_EQ(le32(b, 32), 2u | 16u << 16);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(le32(b, 40), 200u);

    double fs = 0;
    DVECTOR y = xread_wavfile(p.c_str(), &fs, 0);
    EXPECT_EQ(fs, 16000.0);
    ASSERT_EQ(y->length, 100);
    for (long k = 0; k < 100; k++)
        EXPECT_EQ(y->data[k], x->data[k]);
    std::string msgs = stderr_of([&] { xdvfree(xread_wavfile(p.c_str(), &fs, 1)); });
    EXPECT_EQ(msgs, "Sampling frequency 16000 [Hz]\n16bit short wave\nread wave: " + p + "\n");
    xsvfree(x);
    xdvfree(y);
}

TEST_F(Wav, HeaderOnlyFloatAndNonFatalReader)
{
    SVECTOR none = xsvalloc(0);
    std::string empty = path("empty.wav");
    writessignal_wav(empty.c_str(), none, 8000);
    EXPECT_EQ(slurp(empty).size(), 44u);
    double fs = 0;
    DVECTOR y = xread_wavfile(empty.c_str(), &fs, 0);
    EXPECT_EQ(y->length, 0);
    EXPECT_EQ(fs, 8000.0);
    xdvfree(y);

    // A float file: width byte 32, samples scaled by 32000.
    std::string h = slurp(empty);
    // Offset 34 is the low byte of the bits-per-sample field. The format tag still says PCM and
    // the data size is still 0, yet two samples are read, so the reader goes by the width and
    // takes what follows the header. The values become 0.5 * 32000 = 16000 and -0.25 * 32000 =
    // -8000.
    h[34] = 32;
    float f[2] = {0.5f, -0.25f};
    std::string fl = path("float.wav");
    write_text(fl, h + std::string(reinterpret_cast<char *>(f), sizeof f));
    y = xread_wavfile(fl.c_str(), nullptr, 0);
    EXPECT_EQ(re(y), dv({16000, -8000}));
    xdvfree(y);
    // A NaN or an infinity in a float file is no sample: it reads as 0.
    float odd[4] = {NAN, 0.5f, INFINITY, -INFINITY};
    write_text(fl, h + std::string(reinterpret_cast<char *>(odd), sizeof odd));
    y = xread_wavfile(fl.c_str(), nullptr, 0);
    EXPECT_EQ(re(y), dv({0, 16000, 0, 0}));
    xdvfree(y);
    write_text(fl, h + std::string(reinterpret_cast<char *>(f), sizeof f));

    int e = -1;
    // wav_read reports failure through the code and a null result, so its caller can carry on
    // where xread_wavfile would exit.
    y = wav_read(fl.c_str(), &fs, &e);
    EXPECT_EQ(e, WAV_OK);
    EXPECT_EQ(y->length, 2);
    xdvfree(y);
    std::string bad = path("bad.wav");
    write_text(bad, "RIFF");
    EXPECT_EQ(wav_read(bad.c_str(), &fs, &e), nullptr);
    EXPECT_EQ(e, WAV_NOT_WAV);
    EXPECT_EQ(wav_read(path("none.wav").c_str(), &fs, &e), nullptr);
    EXPECT_EQ(e, WAV_OPEN);
    xsvfree(none);
}

TEST_F(Wav, BadFilesEndTheProcess)
{
    SVECTOR x = xsvalloc(4);
    std::string good = path("g.wav");
    writessignal_wav(good.c_str(), x, 16000);
    std::string h = slurp(good);
    struct Case {
        const char *name;
        std::string bytes;
        const char *msg;
    };
    // Each case breaks one thing in a valid file: the data chunk's name, the sample width, the
    // RIFF mark or, by cutting at 20 bytes, the header's length. The first shows that another
    // chunk in front of the data is rejected and not skipped.
    std::string list = h, width = h, riff = h;
    list.replace(36, 4, "LIST");
    width[34] = 8;
    riff[0] = 'X';
    const Case cases[] = {
        {"list.wav", list, "no wav file: .*list.wav\n"},
        {"riff.wav", riff, "no wav file"},
        {"short.wav", h.substr(0, 20), "no wav file"},
        {"width.wav", width, "no wav file: .*width.wav\nPlease use this type: signed 16 bit or float 32 bit\n"},
    };
    for (const Case &c : cases) {
        std::string p = path(c.name);
        write_text(p, c.bytes);
        EXPECT_EXIT(xread_wavfile(p.c_str(), nullptr, 0), testing::ExitedWithCode(1), c.msg) << c.name;
    }
    std::string missing = path("missing.wav");
    EXPECT_EXIT(check_header(missing.c_str(), nullptr, nullptr, 0), testing::ExitedWithCode(1),
                "can't open file: .*missing.wav\nCan't read header .*missing.wav\n");
    // Unlike check_header, this function returns null for a missing file and leaves the process
    // running.
    EXPECT_EQ(xreadheader_wav(missing.c_str()), nullptr);
    xsvfree(x);
}

TEST_F(Wav, UnwritablePathIsReported)
{
    SVECTOR x = xsvalloc(1);
    // A plain file stands where the directory would have to be, so opening the path fails whatever
    // the user's permissions are. The writer must report this and return.
    write_text(path("file"), "x");
    std::string p = path("file/a.wav");
    EXPECT_NE(stderr_of([&] { writessignal_wav(p.c_str(), x, 16000); }).find("can't open file: " + p), std::string::npos);
    xsvfree(x);
}
