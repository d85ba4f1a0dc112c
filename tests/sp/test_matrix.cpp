/*
 * Checks the matrix routines for double and long elements: allocation, filling, ramps, pasting,
 * cutting, index extraction and searches for extremes. Most of the work is at the edges, such as
 * zero sizes, negative offsets, indices out of range and ties. Matrices and vectors may carry an
 * optional imaginary part, null when absent. Some bad arguments are reported on stderr, so those
 * calls run between CaptureStderr and GetCapturedStderr.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sp/matrix.h"

using namespace quil;

namespace {

std::vector<double> row(DMATRIX m, long r)
{
    return std::vector<double>(m->data[r], m->data[r] + m->col);
}

std::vector<long> lv(LVECTOR x)
{
    return std::vector<long>(x->data, x->data + x->length);
}

// Each element encodes its own position, so 21 can only come from row 2, column 1, up to ten
// columns.
DMATRIX grid(long rows, long cols)
{
    DMATRIX m = xdmalloc(rows, cols);
    for (long i = 0; i < rows; i++)
        for (long j = 0; j < cols; j++)
            m->data[i][j] = 10 * i + j;
    return m;
}

} // namespace

TEST(SpMatrix, AllocationStoresCountsAsRequested)
{
    DMATRIX m = xdmalloc(0, 5);
    EXPECT_EQ(m->row, 0);
    EXPECT_EQ(m->col, 5);
    // The stored row count is 0, yet one zeroed row of 5 must exist for this read to be valid.
    EXPECT_EQ(m->data[0][4], 0.0);
    EXPECT_EQ(m->imag, nullptr);
    xdmfree(m);
    LMATRIX l = xlmrialloc(2, 2);
    EXPECT_EQ(l->imag[1][1], 0);
    lmreal(l);
    EXPECT_EQ(l->imag, nullptr);
    xlmfree(l);
    xdmfree(nullptr);
}

TEST(SpMatrix, FillTopLeftBlocks)
{
    DMATRIX m = xdmalloc(3, 3);
    // A row or column count of 0 means the full extent, so this fills all nine elements.
    dmnums(m, 0, 0, 3);
    EXPECT_EQ(row(m, 2), (std::vector<double>{3, 3, 3}));
    // The column count 100 is cut to 3; only the first two rows change, and row 2 keeps its 3s.
    dmnums(m, 2, 100, 4);
    EXPECT_EQ(row(m, 1), (std::vector<double>{4, 4, 4}));
    EXPECT_EQ(row(m, 2), (std::vector<double>{3, 3, 3}));
    // The matrix has no imaginary part yet, so this call must create one before filling it.
    dminums(m, 0, 0, 2);
    ASSERT_NE(m->imag, nullptr);
    EXPECT_EQ(m->imag[2][2], 2);
    // The imaginary values move into the real part and the imaginary part goes away. The second
    // call finds none and therefore leaves zeros.
    dmimag(m);
    EXPECT_EQ(m->imag, nullptr);
    EXPECT_EQ(row(m, 0), (std::vector<double>{2, 2, 2}));
    dmimag(m);
    EXPECT_EQ(row(m, 0), (std::vector<double>{0, 0, 0}));
    xdmfree(m);

    testing::internal::CaptureStderr();
    EXPECT_EQ(xdmnums(0, 4, 1), nullptr);
    EXPECT_EQ(xlmrinums(2, -1, 1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "wrong value\nwrong value\n");
    LMATRIX l = xlmrinums(2, 2, 7);
    EXPECT_EQ(l->data[1][1], 7);
    EXPECT_EQ(l->imag[0][1], 7);
    xlmfree(l);
}

TEST(SpMatrix, RampMatrices)
{
    DMATRIX r = xdminitrow(2, 0, 1, 2);
    EXPECT_EQ(r->row, 2);
    // Start 0, step 1 and end 2 include the end, which gives three columns repeated on each row.
    EXPECT_EQ(row(r, 1), (std::vector<double>{0, 1, 2}));
    DMATRIX c = xdminitcol(2, 1, 1, 3);
    EXPECT_EQ(c->row, 3);
    EXPECT_EQ(row(c, 2), (std::vector<double>{3, 3}));
    testing::internal::CaptureStderr();
    // A step of 1 can never lead from 5 down to 0, so no matrix is returned.
    EXPECT_EQ(xdminitrow(2, 5, 1, 0), nullptr);
    EXPECT_EQ(xdminitcol(2, 0, 0, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "bad increment value\nwrong value\n");
    xdmfree(r);
    xdmfree(c);
}

TEST(SpMatrix, PasteRowsAndColumns)
{
    DMATRIX m = xdmalloc(3, 3);
    DVECTOR v = xdvinit(1, 1, 3);
    // Offset -1 drops the vector's first element, leaving 2 and 3, and the third column stays 0.
    // The length 0 takes the whole vector, and the last 0 overwrites instead of adding.
    dmpasterow(m, 1, v, -1, 0, 0);
    EXPECT_EQ(row(m, 1), (std::vector<double>{2, 3, 0}));
    // Rows 3 and -1 lie outside the matrix, and these calls must not write beyond it.
    dmpasterow(m, 3, v, 0, 0, 0);
    dmpasterow(m, -1, v, 0, 0, 0);
    // Offset 1 starts the column at row 1, so 1 and 2 land in rows 1 and 2 and the 3 falls off the
    // end.
    dmpastecol(m, 2, v, 1, 0, 0);
    EXPECT_EQ(m->data[1][2], 1);
    EXPECT_EQ(m->data[2][2], 2);
    // A complex vector adds only real parts into a real matrix.
    DVECTOR cv = xdvriinit(1, 0, 3);
    // Length 2 limits the paste to two elements and the final 1 selects adding, so the third
    // column stays 0.
    dmpasterow(m, 0, cv, 0, 2, 1);
    EXPECT_EQ(row(m, 0), (std::vector<double>{1, 1, 0}));
    EXPECT_EQ(m->imag, nullptr);
    xdvfree(v);
    xdvfree(cv);
    xdmfree(m);
}

TEST(SpMatrix, CutsAndExtraction)
{
    DMATRIX m = grid(3, 3);
    EXPECT_EQ(xdmcutrow(m, 5, 0, 4), nullptr);
    // Only one element remains from column 2 onwards; the rest of the requested length is filled
    // with zeros.
    DVECTOR c = xdmcutrow(m, 0, 2, 4);
    EXPECT_EQ(std::vector<double>(c->data, c->data + 4), (std::vector<double>{2, 0, 0, 0}));
    xdvfree(c);
    // A negative offset puts a zero in front, so column 1 (1, 11, 21) reads 0, 1, 11.
    c = xdmcutcol(m, 1, -1, 3);
    EXPECT_EQ(std::vector<double>(c->data, c->data + 3), (std::vector<double>{0, 1, 11}));
    xdvfree(c);
    testing::internal::CaptureStderr();
    c = xdmcutrow(m, 0, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "wrong value\n");
    // Unlike a row outside the matrix, a zero length gives an empty vector, which still has to be
    // freed.
    EXPECT_EQ(c->length, 0);
    xdvfree(c);

    LVECTOR idx = xlvalloc(5);
    long want[] = {2, -1, 0, 1, 1};
    for (int k = 0; k < 5; k++)
        idx->data[k] = want[k];
    // Takes element idx[k] of row k: idx[0] = 2 gives 2 and idx[2] = 0 gives 20. The index -1 and
    // the entries past row 2 give 0. The column form below swaps the roles, so the same indices
    // give 20 and 2.
    DVECTOR r = xdmrextract(m, idx);
    EXPECT_EQ(std::vector<double>(r->data, r->data + 5), (std::vector<double>{2, 0, 20, 0, 0}));
    DVECTOR ce = xdmcextract(m, idx);
    EXPECT_EQ(std::vector<double>(ce->data, ce->data + 5), (std::vector<double>{20, 0, 2, 0, 0}));
    xdvfree(r);
    xdvfree(ce);
    xlvfree(idx);

    dmialloc(m);
    m->imag[2][1] = 5;
    c = xdmcutcol(m, 1, 0, 3);
    EXPECT_EQ(c->imag[2], 5);
    xdvfree(c);
    xdmfree(m);

    LMATRIX l = xlmnums(2, 2, 4);
    LVECTOR lc = xlmcutrow(l, 1, 1, 2);
    EXPECT_EQ(lv(lc), (std::vector<long>{4, 0}));
    xlvfree(lc);
    xlmfree(l);
}

TEST(SpMatrix, ArgMinMaxFirstWins)
{
    DMATRIX m = xdmalloc(2, 3);
    double vals[2][3] = {{1, 3, 3}, {0, -2, -2}};
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 3; j++)
            m->data[i][j] = vals[i][j];
    // Row searches return one column index per row, column searches one row index per column. Row
    // 0 has its maximum 3 in columns 1 and 2, and the lower index is reported.
    LVECTOR a = xdmrmax(m), b = xdmrmin(m), c = xdmcmax(m), d = xdmcmin(m);
    EXPECT_EQ(lv(a), (std::vector<long>{1, 0}));
    EXPECT_EQ(lv(b), (std::vector<long>{0, 1}));
    EXPECT_EQ(lv(c), (std::vector<long>{0, 0, 0}));
    EXPECT_EQ(lv(d), (std::vector<long>{1, 1, 1}));
    for (LVECTOR v : {a, b, c, d})
        xlvfree(v);
    xdmfree(m);
}

TEST(SpMatrix, ListsOwnTheirMembers)
{
    DMATRICES ms = xdmsalloc(2);
    // Slot 0 is left as allocated, so freeing the list has to cope with a partly filled one. The
    // matrix in slot 1 now belongs to the list and is not freed separately.
    ms->matrix[1] = xdmrialloc(2, 2);
    xdmsfree(ms);
    LMATRICES ls = xlmsalloc(0);
    EXPECT_EQ(ls->num_matrix, 0);
    // Even a list of no matrices has one readable slot, holding null.
    EXPECT_EQ(ls->matrix[0], nullptr);
    xlmsfree(ls);
    xdmsfree(nullptr);
}

TEST(SpMatrix, LongPasteAddsWithWrapAndSeesImaginaryParts)
{
    LMATRIX m = xlmrinums(2, 2, __LONG_MAX__);
    LVECTOR v = xlvriinit(1, 0, 2);
    // Adding 1 to the largest long wraps to the smallest in column 1, in both parts, while column
    // 0 is untouched.
    lmpastecol(m, 1, v, 0, 0, 1);
    EXPECT_EQ(m->data[0][1], -__LONG_MAX__ - 1);
    EXPECT_EQ(m->imag[1][1], -__LONG_MAX__ - 1);
    EXPECT_EQ(m->data[0][0], __LONG_MAX__);
    LVECTOR a = xlmrmax(m);
    // The wrapped value in column 1 must not win over the largest long in column 0.
    EXPECT_EQ(a->data[0], 0);
    xlvfree(a);
    xlvfree(v);
    xlmfree(m);
}
