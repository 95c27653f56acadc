// Skyline additions, the skew transformation and the gather against small dense computations;
// the rules of the element loop and the load factors of the pass as tables.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "solution/elloop.h"
#include "solution/gather.h"
#include "control/grpblk.h"
#include "solution/skyasm.h"
#include "solution/solhlp.h"
#include "solution/tests/passfix.h"

namespace {

using passfix::Dense;

// Packed upper triangle of a full symmetric matrix.
std::vector<double> pack(const Dense& a) {
  // Values go row by row: for three freedoms the order is (1,1), (1,2), (1,3), (2,2), (2,3),
  // (3,3), or n(n+1)/2 values in all. Entries below the diagonal are not read, so an unsymmetric
  // input would lose them without notice.
  std::vector<double> s;
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = i; j < a.size(); ++j) s.push_back(a[i][j]);
  return s;
}

// Each drawn value is written to (i, j) and (j, i) together, so the result is exactly symmetric. A
// fixed seed gives the same matrix in each run. Nothing makes it positive definite, so it suits
// transformations but not a factorisation.
Dense randomSymmetric(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Dense a = passfix::zeros(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) a[i][j] = a[j][i] = u(rng);
  return a;
}

// ---- ADDBLK, ADDVEC, MASSBK, ADDEQV, LOCIDX ----

// Skyline of 4 equations, full columns: MAXA 1 2 4 7 11.
TEST(SkylineAdd, ElementWithFixedAndRepeatedFreedoms) {
  // MAXA(n) is the 1-based address of the diagonal of column n, with the rows above it following
  // upwards. The fifth entry is one past the end, so the four columns hold 1, 2, 3 and 4 values,
  // ten together.
  const int maxa[5] = {1, 2, 4, 7, 11};
  // Element of 3 freedoms: equations 3, 0 (fixed), 3 again.
  const Dense k = {{1.0, 2.0, 3.0}, {2.0, 4.0, 5.0}, {3.0, 5.0, 6.0}};
  const std::vector<double> s = pack(k);
  const int lm[3] = {3, 0, 3};
  std::vector<double> aa(10, 0.0);
  ADDBLK(lm, maxa, aa.data(), s.data(), 1, 4, 0, 3);
  // Diagonal of column 3 gets k11 + k33 + 2 k13; the fixed freedom adds nothing.
  std::vector<double> want(10, 0.0);
  // MAXA(3) is 4, so index 3 receives 13. The coupling k13 = 3 counts twice because both of its
  // freedoms are equation 3, and (1,3) and (3,1) then fall on the same diagonal.
  want[maxa[2] - 1] = 1.0 + 6.0 + 2 * 3.0;
  EXPECT_EQ(aa, want);
}

TEST(SkylineAdd, OnlyColumnsOfTheBlock) {
  const int maxa[5] = {1, 2, 4, 7, 11};
  const Dense k = {{1.0, 2.0}, {2.0, 3.0}};
  const std::vector<double> s = pack(k);
  // The element touches (1,1), (1,4) and (4,4). An entry belongs to the column of its larger
  // equation, so (1,1) lies in column 1, outside the block, and its value 1.0 must be dropped.
  const int lm[2] = {1, 4};
  // Block 2 holds columns 3 and 4 (addresses 4..10, offset 3).
  std::vector<double> aa(7, 0.0);
  ADDBLK(lm, maxa, aa.data(), s.data(), 3, 4, 3, 2);
  std::vector<double> want(7, 0.0);
  // Addresses in the block are the global ones less the offset 3, and one less again for the
  // 0-based vector: (4,4) goes to index 3 and (1,4) to index 6, the last value.
  want[7 - 3 - 1] = 3.0;       // (4, 4) at MAXA(4)
  want[7 + 3 - 3 - 1] = 2.0;   // (1, 4) at MAXA(4) + 3
  EXPECT_EQ(aa, want);
}

TEST(SkylineAdd, SpringsStoredInTheirBlock) {
  const int maxa[5] = {1, 2, 4, 7, 11};
  // Two nodes of two freedoms; node 1 set 2, node 2 no springs.
  const int id[4] = {1, 3, 2, 4};
  // KLT gives each node the number of its spring set, 0 for none. Set 2 is the second pair of
  // SPRING, 5 and 6; the 5 belongs to equation 1, outside columns 3 and 4, and must not appear.
  const int klt[2] = {2, 0};
  const double spring[4] = {9.0, 9.0, 5.0, 6.0};
  // The start value -1 tells storing from adding: a sum would leave 5 where 6 is wanted. It also
  // shows any stray write to the other places.
  std::vector<double> aa(7, -1.0);
  ADDVEC(id, klt, spring, maxa, aa.data(), 3, 4, 3, 2, 2, 2);
  std::vector<double> want(7, -1.0);
  want[maxa[2] - 3 - 1] = 6.0;  // equation 3 is freedom 2 of node 1
  EXPECT_EQ(aa, want);
  std::vector<double> none(7, -1.0);
  // With 0 as the argument before the last, nothing is stored, although KLT still names set 2 and
  // the column range is now 1 to 4. The diagonals of that range, addresses 1, 2, 4 and 7, would
  // fit the seven values.
  ADDVEC(id, klt, spring, maxa, none.data(), 1, 4, 0, 2, 0, 2);
  EXPECT_EQ(none, std::vector<double>(7, -1.0));
}

// MASSBK: a consistent mass takes the nodal masses on the diagonal of its block's columns
// only; a lumped one takes all of them, entry by entry; both times the factor.
TEST(SkylineAdd, NodalMassesOntoTheBlockOrTheVector) {
  const int maxa[5] = {1, 2, 4, 7, 11};
  const double xm[4] = {1.0, 2.0, 3.0, 4.0};
  std::vector<double> aa(7, 0.5);
  // The argument before the last selects the form: 3 here for the consistent mass, 2 below for the
  // lumped one. Masses 3 and 4 times the factor 2 add 6 and 8 to the diagonals at indices 0 and 3,
  // giving 6.5 and 8.5.
  MASSBK(aa.data(), maxa, xm, 2.0, 3, 4, 3, 3, 4);  // block 2: columns 3, 4 (offset 3)
  std::vector<double> want(7, 0.5);
  want[maxa[2] - 3 - 1] += 6.0;
  want[maxa[3] - 3 - 1] += 8.0;
  EXPECT_EQ(aa, want);
  std::vector<double> lumped(4, 0.5);
  // The same column range 3 to 4 and offset are passed but have no effect on a lumped mass: the
  // four entries change, from 0.5 - 1 = -0.5 to 0.5 - 4 = -3.5.
  MASSBK(lumped.data(), maxa, xm, -1.0, 3, 4, 3, 2, 4);
  EXPECT_EQ(lumped, (std::vector<double>{-0.5, -1.5, -2.5, -3.5}));
}

TEST(SkylineAdd, VectorByPositiveEquations) {
  // Equation 2 occurs twice and collects 1.0 + 0.5. Zero and negative numbers are skipped, so 10
  // and 100 must not show up anywhere in the result.
  const int lm[4] = {2, 0, -1, 2};
  const double ev[4] = {1.0, 10.0, 100.0, 0.5};
  std::vector<double> v(3, 0.0);
  ADDEQV(lm, v.data(), ev, 4);
  EXPECT_EQ(v, (std::vector<double>{0.0, 1.5, 0.0}));
}

TEST(SkylineAdd, GaussPointRecordNumbers) {
  struct Case { int k, neg, ig, layout, block; };
  for (const Case c : {Case{2, 3, 1, 1, 16}, Case{2, 3, 1, -1, 10}, Case{1, 2, 2, 0, 6},
                       Case{3, 1, 1, -5, 5}}) {
    // The record number comes back through the last argument. It starts at 0 for each case so that
    // a result left over from the previous one cannot pass. The first two cases differ only in the
    // layout argument and give 16 and 10.
    int block = 0;
    LOCIDX(c.k, c.neg, c.ig, c.layout, block);
    EXPECT_EQ(block, c.block) << c.k << " " << c.neg << " " << c.ig << " " << c.layout;
  }
}

// ---- SKWMAT, SKWTRN ----

// A block rotation R of size nb (a rotation on each group of three, identity beyond).
Dense blockRotation(int nb, double angle) {
  Dense r = passfix::zeros(nb, nb);
  for (int b = 0; b + 3 <= nb; b += 3) {
    // Axis and angle both depend on b, so the second triple gets a different rotation from the
    // first. A routine that used one triple's matrix for both would then fail the comparison.
    const auto q = passfix::rotation(1.0 + b, -0.5, 2.0, angle + b);
    // The nine values of q are stored column by column, hence the index 3 * j + i for row i and
    // column j.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r[b + i][b + j] = q[3 * j + i];
  }
  for (int i = nb - nb % 3; i < nb; ++i) r[i][i] = 1.0;
  return r;
}

TEST(SkewMatrix, EqualsDenseTransformation) {
  // The node is placed first, in the middle and last, so that the packed triangle is changed in
  // the columns above the node's diagonal block as well as in the rows to its right. With nnf 7
  // and nb 6 the seventh freedom of the node is not rotated.
  struct Case { int nnf, nb, nnod, node; };
  for (const Case c : {Case{3, 3, 4, 1}, Case{3, 3, 4, 3}, Case{3, 3, 4, 4}, Case{6, 6, 3, 2},
                       Case{7, 6, 3, 2}, Case{7, 6, 2, 1}, Case{7, 6, 2, 2}}) {
    const int n = c.nnf * c.nnod;
    const Dense k = randomSymmetric(n, 11 + c.node + c.nnf);
    const Dense r = blockRotation(c.nb, 0.4 * c.node);
    Dense t = passfix::zeros(n, n);
    for (int i = 0; i < n; ++i) t[i][i] = 1.0;
    // First freedom of the node, 0-based: node 3 with three freedoms each starts at 6. T is the
    // identity except for the nb by nb block placed here.
    const int b = (c.node - 1) * c.nnf;
    for (int i = 0; i < c.nb; ++i)
      for (int j = 0; j < c.nb; ++j) t[b + i][b + j] = r[i][j];
    const Dense want = passfix::mul(passfix::mul(t, k), passfix::transpose(t));

    std::vector<double> s = pack(k), R, RT, w1(c.nb * c.nb), w2(c.nb * c.nb);
    // With j in the outer loop, R is laid out column by column, and RT holds its transpose in the
    // same layout. Swapping the two arrays would apply the inverse rotation.
    for (int j = 0; j < c.nb; ++j)
      for (int i = 0; i < c.nb; ++i) {
        R.push_back(r[i][j]);
        RT.push_back(r[j][i]);
      }
    SKWMAT(s.data(), R.data(), RT.data(), c.nnf, c.nb, c.nnod, c.node, w1.data(), w2.data());
    const Dense got = passfix::unpack(s.data(), n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        EXPECT_NEAR(got[i][j], want[i][j], 1e-13)
            << "nnf " << c.nnf << " node " << c.node << " at " << i << "," << j;
  }
}

// Two nodes: node 1 with local axes set 1, node 2 with set 2 (identity when unset).
struct SkewModel {
  // Equation numbers with the freedom running fastest: 1 to 3 belong to node 1 and 4 to 6 to node
  // 2. In IDSET a 0 means that the node has no local axes.
  std::vector<int> id = {1, 2, 3, 4, 5, 6};  // NSF 3 x NSN 2
  std::vector<int> idset = {1, 0};
  std::vector<double> dircos;
  int idof[7] = {1, 2, 3, 4, 5, 6, 7};
  SkewModel() {
    const auto q = passfix::rotation(0.3, 1.0, -0.7, 1.2);
    dircos.assign(q.begin(), q.end());
  }
};

TEST(SkewTransform, NodalRoundTrip) {
  SkewModel s;
  const std::vector<double> v0 = {1.0, -2.0, 3.5, 0.25, 4.0, -1.0};
  std::vector<double> v = v0;
  // In modes 3 and -3 the argument after IDOF is the node number; the element modes pass the LINK
  // digits in the same place. The vector holds six values of that one node, although NNF is 3.
  const int nsn = 2, nla = 1, nsf = 3, nnf = 3, ndf = 6, nnod = 2, zero = 0, node = 1;
  // V is not reset between the two calls, so mode -3 works on the result of mode 3 and has to undo
  // it.
  for (int mode : {3, -3})
    SKWTRN(s.id.data(), s.idset.data(), s.dircos.data(), s.id.data(), nullptr, v.data(),
           nullptr, nullptr, nsn, nla, nsf, s.idof, node, nnf, ndf, nnod, zero, zero, zero,
           zero, mode);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(v[i], v0[i], 1e-14);
  // Mode 3 itself is Q on both triples (R6 transposed).
  v = v0;
  SKWTRN(s.id.data(), s.idset.data(), s.dircos.data(), s.id.data(), nullptr, v.data(), nullptr,
         nullptr, nsn, nla, nsf, s.idof, node, nnf, ndf, nnod, zero, zero, zero, zero, 3);
  for (int b = 0; b < 6; b += 3)
    for (int r = 0; r < 3; ++r) {
      double want = 0.0;
      // DIRCOS is stored by columns, so 3 * c + r is row r, column c of Q, and the sum is Q times
      // the triple that starts at b.
      for (int c = 0; c < 3; ++c) want += s.dircos[3 * c + r] * v0[b + c];
      EXPECT_NEAR(v[b + r], want, 1e-14);
    }
  // A node without axes is left alone.
  v = v0;
  const int other = 2;
  SKWTRN(s.id.data(), s.idset.data(), s.dircos.data(), s.id.data(), nullptr, v.data(), nullptr,
         nullptr, nsn, nla, nsf, s.idof, other, nnf, ndf, nnod, zero, zero, zero, zero, 3);
  // Exact equality is right here: a node with set 0 must not be multiplied at all, not even by an
  // identity.
  EXPECT_EQ(v, v0);
}

TEST(SkewTransform, ElementResultsIntoLocalAxes) {
  SkewModel s;
  const int nsn = 2, nla = 1, nsf = 3, link = 123, nnf = 3, ndf = 6, nnod = 2, kinit = 0;
  const Dense k = randomSymmetric(6, 5);
  const std::vector<double> f0 = {1, 2, 3, 4, 5, 6}, g0 = {-1, 0.5, 2, 1, 1, 1};
  // R = Q^T on node 1, identity on node 2.
  Dense t = passfix::zeros(6, 6);
  for (int i = 0; i < 6; ++i) t[i][i] = 1.0;
  // Rows and columns change places compared with the nodal test: entry (l, c) of T is Q(c, l), so
  // the stiffness and both vectors are turned from global into local axes.
  for (int l = 0; l < 3; ++l)
    for (int c = 0; c < 3; ++c) t[l][c] = s.dircos[3 * l + c];
  const Dense kt = passfix::mul(passfix::mul(t, k), passfix::transpose(t));

  struct Case { std::vector<int> lm; bool transformed; };
  // Found through a free equation, through constraint equations only, and not at all.
  for (const Case& c : {Case{{1, 2, 3, 4, 5, 6}, true}, Case{{0, -2, -1, 4, 5, 6}, true},
                        Case{{0, 0, 0, 4, 5, 6}, false}}) {
    // The call passes no node numbers, so the skewed node has to be recognised by its LM entries
    // in ID. With three zeros there is nothing to match. Leaving the matrix unturned then does not
    // alter assembly: ADDBLK skips these freedoms, and the part of node 2 is the same with or
    // without T.
    std::vector<int> id = {c.lm[0], c.lm[1], c.lm[2], 4, 5, 6};
    if (!c.transformed) id = {0, 0, 0, 4, 5, 6};
    std::vector<double> sk = pack(k), f = f0, g = g0;
    const int nomat = 0, kpass = 1, mode = 2;
    SKWTRN(id.data(), s.idset.data(), s.dircos.data(), c.lm.data(), sk.data(), nullptr,
           g.data(), f.data(), nsn, nla, nsf, s.idof, link, nnf, ndf, nnod, nomat, nomat, kpass,
           kinit, mode);
    const Dense got = passfix::unpack(sk.data(), 6);
    for (int i = 0; i < 6; ++i) {
      double fw = 0.0, gw = 0.0;
      for (int j = 0; j < 6; ++j) {
        // For the case that is not transformed, i == j counts as 1 or 0, so the sum is simply
        // f0[i].
        fw += (c.transformed ? t[i][j] : (i == j)) * f0[j];
        gw += (c.transformed ? t[i][j] : (i == j)) * g0[j];
        EXPECT_NEAR(got[i][j], c.transformed ? kt[i][j] : k[i][j], 1e-13);
      }
      EXPECT_NEAR(f[i], fw, 1e-13);
      EXPECT_NEAR(g[i], gw, 1e-13);
    }
  }
}

TEST(SkewTransform, WarpingFreedomKeepsItsValue) {
  // One node of seven freedoms (LINK 1234567) with local axes.
  std::vector<int> id = {1, 2, 3, 4, 5, 6, 7}, idset = {1};
  const auto q = passfix::rotation(1, 1, 0, 0.8);
  std::vector<double> dircos(q.begin(), q.end());
  const int idof[7] = {1, 2, 3, 4, 5, 6, 7};
  std::vector<double> v = {1, 2, 3, 4, 5, 6, 7.5};
  // NNF 7 means two triples and one extra freedom. The extra one is a scalar that no rotation
  // applies to, so its value 7.5 is compared exactly.
  const int nsn = 1, nla = 1, nsf = 7, link = 1234567, nnf = 7, ndf = 7, nnod = 1, zero = 0;
  const int kpass = 3, kinit = 0, mode = 1;
  SKWTRN(id.data(), idset.data(), dircos.data(), id.data(), nullptr, v.data(), nullptr, nullptr,
         nsn, nla, nsf, idof, link, nnf, ndf, nnod, zero, zero, kpass, kinit, mode);
  EXPECT_EQ(v[6], 7.5);
  // Translations and rotations go back to global axes with Q each.
  for (int b = 0; b < 6; b += 3)
    for (int r = 0; r < 3; ++r) {
      double want = 0.0;
      // The input triple is written as b + c + 1, that is 1, 2, 3 for the translations and 4, 5, 6
      // for the rotations.
      for (int c = 0; c < 3; ++c) want += q[3 * c + r] * (b + c + 1);
      EXPECT_NEAR(v[b + r], want, 1e-14);
    }
}

// ---- ELVGAT ----

TEST(Gather, ElementVectorsByPass) {
  // One element of two nodes, three freedoms each; equations 1..5 and one fixed freedom.
  const std::vector<int> lm = {1, 2, 0, 3, 4, 5};
  // ID equals LM because the element's two nodes are the whole model, and both have set 0, so no
  // rotation mixes the values.
  const std::vector<int> id = {1, 2, 0, 3, 4, 5}, idset = {0, 0};
  const std::vector<double> dircos(9, 0.0);
  const std::vector<double> xyz = {0, 0, 0, 1, 2, 3};
  const int idof[7] = {1, 2, 3, 0, 0, 0, 0};
  // Units, tens and hundreds show the source of each gathered value: 110 can only be DISP plus
  // DISPI of equation 1, and 93 is DISP less the 7 of REXT.
  std::vector<double> disli = {1, 2, 3, 4, 5}, dispi = {10, 20, 30, 40, 50},
                      disp = {100, 200, 300, 400, 500}, rext = {7, 7, 7, 7, 7};
  struct Case { int kpass, kinit, idyn, ksub, modex; std::vector<double> edis, edisi, edinc; };
  // The third value of node 1 is 0 throughout because its LM entry is 0. EDISI comes from DISLI.
  // In pass 3 KSUB 1 takes EDIS from REXT, while KSUB 2 takes it from DISP and puts DISP - REXT
  // into EDINC.
  const std::vector<Case> cases = {
      {1, 0, 0, 0, 2, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
      {1, 1, 0, 0, 3, {100, 200, 0, 300, 400, 500}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
      {2, 1, 0, 0, 3, {110, 220, 0, 330, 440, 550}, {1, 2, 0, 3, 4, 5}, {0, 0, 0, 0, 0, 0}},
      {3, 0, 0, 0, 2, {100, 200, 0, 300, 400, 500}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
      {3, 1, 0, 1, 3, {7, 7, 0, 7, 7, 7}, {1, 2, 0, 3, 4, 5}, {0, 0, 0, 0, 0, 0}},
      {3, 1, 0, 2, 3, {100, 200, 0, 300, 400, 500}, {1, 2, 0, 3, 4, 5},
       {93, 193, 0, 293, 393, 493}},
      {5, 1, 0, 0, 3, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Filled with -1 so that the expected zeros must really be written; a vector left untouched
    // would fail.
    std::vector<double> coord(6, -1), edis(6, -1), edisi(6, -1), edinc(6, -1);
    const int nsn = 2, nla = 0, nsf = 3, link = 123, nlopt = 0, neq = 5, neqs = 5, nnm = 2,
              nnf = 3, ndf = 6, nnod = 2, skew = 0;
    ELVGAT(id.data(), idset.data(), dircos.data(), xyz.data(), lm.data(), coord.data(),
           edis.data(), edisi.data(), edinc.data(), disli.data(), dispi.data(), disp.data(),
           rext.data(), c.modex, nsn, nla, nsf, idof, link, nlopt, neq, neqs, nnm, nnf, ndf,
           nnod, c.kinit, c.kpass, c.idyn, c.ksub, skew);
    EXPECT_EQ(edis, c.edis) << "pass " << c.kpass << " ksub " << c.ksub;
    EXPECT_EQ(edisi, c.edisi) << "pass " << c.kpass << " ksub " << c.ksub;
    EXPECT_EQ(edinc, c.edinc) << "pass " << c.kpass << " ksub " << c.ksub;
    EXPECT_EQ(coord, xyz);
  }
  // Large displacements: current coordinates.
  std::vector<double> coord(6), edis(6), edisi(6), edinc(6);
  // NLOPT 3 in pass 2 adds the displacement DISP + DISPI to the coordinates: node 2 at (1, 2, 3)
  // moves by (330, 440, 550) to (331, 442, 553). The fixed third freedom of node 1 keeps its
  // coordinate 0.
  const int nsn = 2, nla = 0, nsf = 3, link = 123, nlopt = 3, neq = 5, neqs = 5, nnm = 2,
            nnf = 3, ndf = 6, nnod = 2, skew = 0, kinit = 2, kpass = 2, idyn = 0, ksub = 0,
            modex = 3;
  ELVGAT(id.data(), idset.data(), dircos.data(), xyz.data(), lm.data(), coord.data(),
         edis.data(), edisi.data(), edinc.data(), disli.data(), dispi.data(), disp.data(),
         rext.data(), modex, nsn, nla, nsf, idof, link, nlopt, neq, neqs, nnm, nnf, ndf, nnod,
         kinit, kpass, idyn, ksub, skew);
  EXPECT_EQ(coord, (std::vector<double>{110, 220, 0, 331, 442, 553}));
}

// ---- rules of the loop ----

TEST(LoopRules, GaussPointListingDecision) {
  struct Case { int kpass, modex, idyn, nstep, kstep, kfirst, nprin, kmodel, kinit; bool lists; };
  // Several rows differ in one value from the row KPASS 1, KSTEP 2, KMODEL 2, KINIT 1, which
  // lists: KPASS 2 or KMODEL 3 turns it off. With KMODEL 3, KINIT 0 turns it on again. Keep such
  // pairs when adding rows, since they show which argument decides.
  const Case cases[] = {
      {3, 2, 0, 1, 1, 1, 1, 3, 0, true},    // the final pass always lists
      {3, 3, 0, 9, 4, 1, 0, 4, 1, true},
      {1, 2, 0, 5, 3, 1, 1, 2, 0, false},   // linear static
      {1, 2, 1, 2, 3, 1, 1, 2, 0, false},   // pseudo-dynamic with several steps
      {1, 2, 1, 1, 3, 1, 1, 2, 0, true},    // pseudo-dynamic, one step
      {1, 3, 0, 9, 2, 1, 1, 2, 1, true},
      {1, 3, 0, 9, 1, 1, 1, 2, 1, false},   // the first step of the run
      {2, 3, 0, 9, 2, 1, 1, 2, 1, false},   // iteration passes never
      {1, 3, 0, 9, 5, 1, 3, 2, 1, true},    // 2 + 3
      {1, 3, 0, 9, 4, 1, 3, 2, 1, false},
      {1, 3, 0, 9, 8, 1, -3, 2, 1, true},   // |NPRIN|
      {1, 3, 0, 9, 6, 1, 0, 2, 1, false},   // NPRIN 0: no printing step
      {1, 3, 0, 9, 2, 1, 1, 3, 1, false},   // nonlinear solid models
      {1, 3, 0, 9, 2, 1, 1, 3, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(listsGaussPoints(c.kpass, c.modex, c.idyn, c.nstep, c.kstep, c.kfirst, c.nprin,
                               c.kmodel, c.kinit),
              c.lists)
        << "kpass " << c.kpass << " modex " << c.modex << " kstep " << c.kstep << " nprin "
        << c.nprin << " kmodel " << c.kmodel;
}

TEST(LoopRules, GaussPointsAndLinearSwitch) {
  // The count is not always the product of the three orders: shape 1 with 2 by 2 gives 3, shape 0
  // with 3 by 3 gives 7 and shape 4 with 2 by 2 by 2 gives 6. Shapes 2 and 5 do give the product,
  // and shape 6 returns NPT, 9 instead of 8.
  struct Np { int kshape, ngr, ngs, ngt, npt, want; };
  for (const Np c : {Np{1, 2, 2, 1, 0, 3}, Np{0, 3, 3, 1, 0, 7}, Np{7, 9, 9, 1, 0, 13},
                     Np{2, 2, 3, 1, 0, 6}, Np{3, 1, 1, 1, 1, 4}, Np{4, 2, 2, 2, 0, 6},
                     Np{5, 2, 3, 2, 0, 12}, Np{6, 2, 2, 2, 9, 9}})
    EXPECT_EQ(gaussPointCount(c.kshape, c.ngr, c.ngs, c.ngt, c.npt), c.want) << c.kshape;
  // NLOPT -1 yields 1 even in pass 2 with KINIT 1, whereas NLOPT 0 yields 0 in pass 2 and in pass
  // 1 with KINIT 1. With IDYN 2 the answer for NLOPT 0 depends on KINIT: 0 gives 0 and -1 gives 1.
  struct Kl { int nlopt, kpass, kinit, idyn, want; };
  for (const Kl c : {Kl{0, 1, 0, 0, 1}, Kl{0, 1, 0, 2, 0}, Kl{0, 1, -1, 2, 1}, Kl{0, 1, 1, 0, 0},
                     Kl{0, 2, 0, 0, 0}, Kl{1, 1, 0, 0, 0}, Kl{-1, 2, 1, 0, 1}})
    EXPECT_EQ(linearStiffnessOnly(c.nlopt, c.kpass, c.kinit, c.idyn), c.want)
        << c.nlopt << " " << c.kpass << " " << c.kinit << " " << c.idyn;
}

// ---- the load factors of a pass ----

TEST(PassFactorsTable, Rows) {
  // The first two lines are input and the rest is expected output. rfac1After is needed because
  // the function may write to RFAC: in linear load control, pass 1 without incremental initial
  // strains, the first entry 0.4 becomes 1.
  struct Case {
    int modex, nstep, itopt, kpass, incis, kinit, kstep, idyn;
    double rho, rfac1;
    double faceps, facprv, faccur, facinc;
    bool rext, update;
    double rfac1After;
  };
  const double drho = 0.3;
  const Case cases[] = {
      // linear, load control
      {2, 1, 1, 1, 0, 0, 1, 0, 2.0, 0.4, 0, 1, 1, drho, false, true, 1.0},
      {2, 1, 1, 1, 1, 0, 1, 0, 2.0, 0.4, 0, 1, 1, drho, false, true, 0.4},
      {2, 1, 1, 3, 1, 0, 1, 0, 2.0, 0.4, 1, 0.4, 0.4, drho, false, false, 0.4},
      {2, 1, 1, 3, 0, 0, 1, 0, 2.0, 0.4, 1, 1, 1, drho, false, false, 0.4},
      {2, 1, 1, 2, 0, 0, 1, 0, 2.0, 0.4, 0, 1, 1, drho, false, false, 0.4},
      // linear, no steps or displacement control
      {2, 0, 1, 1, 0, 0, 1, 0, 2.0, 0.4, 0, 1, 1, drho, false, true, 0.4},
      {2, 1, 2, 3, 0, 0, 1, 0, 2.0, 0.4, 1, 1, 1, drho, false, false, 0.4},
      // incremental with incremental initial strains
      {3, 5, 2, 1, 1, 1, 1, 0, 0.5, 0.4, 1, 0.5, 0.5, drho, true, true, 0.4},
      {3, 5, 1, 2, 1, 1, 1, 0, 0.5, 0.4, 1, 0.5, 0.5, drho, true, false, 0.4},
      {3, 5, 1, 1, 1, 1, 1, 2, 0.5, 0.4, 1, 0.5, 1.0, drho, false, true, 0.4},
      {3, 5, 1, 1, 1, 1, 1, 0, 0.5, 0.4, 1, 0.5, 0.9, drho, true, true, 0.4},
      // incremental without
      {3, 5, 1, 1, 0, 1, 1, 0, 0.5, 0.4, 1, 0, 1, drho, false, true, 0.4},
      {3, 5, 1, 2, 0, 1, 1, 0, 0.5, 0.4, 1, 1, 1, drho, false, false, 0.4},
      {3, 5, 1, 1, 0, 1, 2, 0, 0.5, 0.4, 1, 1, 1, 0.0, false, true, 0.4},
      {3, 5, 1, 3, 0, 1, 2, 0, 0.5, 0.4, 1, 1, 1, 0.0, false, false, 0.4},
  };
  for (const Case& c : cases) {
    // Built anew for each case because a row may change its first entry, which would spoil the
    // rows after it.
    std::vector<double> rfac = {c.rfac1, 0.4, 0.4, 0.4, 0.4};
    // The limit 10 is far above RHO plus the step, so no step is cut here. In the incremental
    // load-control row with pass 1 and IDYN 0, FACCUR is 0.5 + 0.4 = 0.9.
    const PassFactors f = passFactors(c.modex, c.nstep, c.itopt, c.kpass, c.incis, c.kinit,
                                      c.kstep, c.idyn, 0, c.rho, 10.0, drho, rfac.data());
    const std::string at = "modex " + std::to_string(c.modex) + " kpass " +
                           std::to_string(c.kpass) + " incis " + std::to_string(c.incis) +
                           " kstep " + std::to_string(c.kstep);
    EXPECT_EQ(f.FACEPS, c.faceps) << at;
    EXPECT_DOUBLE_EQ(f.FACPRV, c.facprv) << at;
    EXPECT_DOUBLE_EQ(f.FACCUR, c.faccur) << at;
    EXPECT_EQ(f.FACINC, c.facinc) << at;
    EXPECT_EQ(f.REXTFROMR, c.rext) << at;
    EXPECT_EQ(f.LOADUPDATE, c.update) << at;
    EXPECT_EQ(rfac[0], c.rfac1After) << at;
  }
}

TEST(PassFactorsTable, StepEndsShortOfTheLimit) {
  // The limit is 1. In the first row 0.95 + 0.1 passes it by 0.05, and that excess times (1 -
  // 1e-10) is taken off. The stored increment 0.050000000005 thus still reaches just past the
  // limit, while FACCUR is set to the limit itself.
  struct Case { double rho, c; int kstep, nstep; double rfacK, rfacNext, faccur; };
  const Case cases[] = {
      // the removed part 0.049999999995 is small against what is left: next entry unchanged
      {0.95, 0.1, 1, 3, 0.1 - 0.049999999995, 0.7, 1.0},
      // 0.005 left is below a tenth of 0.1: the removed part goes to the next step
      {0.995, 0.1, 1, 3, 0.1 - 0.0949999999905, 0.0949999999905, 1.0},
      // the same at the last step: no next entry
      {0.995, 0.1, 3, 3, 0.1 - 0.0949999999905, 0.7, 1.0},
      // downwards
      {-0.95, -0.1, 1, 3, -0.1 + 0.049999999995, 0.7, -1.0},
      // within the limit
      {0.5, 0.1, 1, 3, 0.1, 0.7, 0.6},
  };
  for (const Case& c : cases) {
    // Four entries for three steps: at step 3 the check of rfac[kstep] reads the fourth, which
    // must still be 0.7 because there is no next step to receive the removed part.
    std::vector<double> rfac = {0.7, 0.7, 0.7, 0.7};
    rfac[c.kstep - 1] = c.c;
    const PassFactors f = passFactors(3, c.nstep, 1, 1, 1, 1, c.kstep, 0, 0, c.rho, 1.0, 0.1,
                                      rfac.data());
    EXPECT_NEAR(rfac[c.kstep - 1], c.rfacK, 1e-15) << c.rho;
    EXPECT_NEAR(rfac[c.kstep], c.rfacNext, 1e-15) << c.rho;
    EXPECT_DOUBLE_EQ(f.FACCUR, c.faccur) << c.rho;
    // The factor of the previous state stays RHO even when the step is cut; only the current
    // factor is limited.
    EXPECT_EQ(f.FACPRV, c.rho);
  }
}

TEST(PassFactorsTable, BucklingModes) {
  // The ninth argument switches the buckling analysis: value 2 gives KDIFF 1 in pass 1 with MODEX
  // 2 and 3 in pass 3 with MODEX 3. MODEX 3 in pass 1 gives 0, as does the first call repeated
  // with a ninth argument of 1.
  std::vector<double> rfac(3, 1.0);
  EXPECT_EQ(passFactors(2, 1, 1, 1, 0, 0, 1, 0, 2, 0, 1, 0, rfac.data()).KDIFF, 1);
  EXPECT_EQ(passFactors(3, 1, 1, 3, 0, 1, 1, 0, 2, 0, 1, 0, rfac.data()).KDIFF, 3);
  EXPECT_EQ(passFactors(3, 1, 1, 1, 0, 1, 1, 0, 2, 0, 1, 0, rfac.data()).KDIFF, 0);
  EXPECT_EQ(passFactors(2, 1, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, rfac.data()).KDIFF, 0);
}

}  // namespace
