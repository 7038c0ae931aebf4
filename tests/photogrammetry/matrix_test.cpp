/*
 * Checks the matrix products, determinants, square root and vector helpers against values worked
 * by hand. Matrices are flat vectors stored column by column, with their sizes passed beside them,
 * and FromRows turns readable rows into that layout. The product tests separate two kinds of bad
 * input: sizes that do not fit each other return false, and arrays too short for their stated
 * sizes throw. Either way the result array must keep its old contents. The angle tests also hand
 * GetVectorAngle a calculation library.
 */
#include "photogrammetry/matrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "calcclient/calc_client.h"

namespace quorv::photogrammetry {
namespace {

// Builds a column-by-column matrix from rows written as they read on paper.
std::vector<double> FromRows(const std::vector<std::vector<double>>& rows) {
  std::vector<double> flat;
  // There must be at least one row, and no row may be shorter than the first, because row[j] is
  // not checked.
  const std::size_t cols = rows.front().size();
  // Columns form the outer loop, so {{1, 2}, {3, 4}} becomes 1, 3, 2, 4.
  for (std::size_t j = 0; j < cols; ++j) {
    for (const auto& row : rows) {
      flat.push_back(row[j]);
    }
  }
  return flat;
}

TEST(MatrixProduct, MultipliesSecondArgumentFromTheLeft) {
  // M1 is 2 x 3, M2 is 2 x 2: only M2 * M1 is defined, and worked by hand it is
  // [[1*1 + 2*4, 1*2 + 2*5, 1*3 + 2*6], [3*1 + 4*4, 3*2 + 4*5, 3*3 + 4*6]].
  const auto m1 = FromRows({{1, 2, 3}, {4, 5, 6}});
  const auto m2 = FromRows({{1, 2}, {3, 4}});
  // The -7 filling shows that MMUL_D overwrites its result, whereas MATVECMULT_D adds to it.
  std::vector<double> c(6, -7.0);
  ASSERT_TRUE(MMUL_D(m1, 2, 3, m2, 2, 2, c));
  EXPECT_EQ(c, FromRows({{9, 12, 15}, {19, 26, 33}}));
}

TEST(MatrixProduct, NonSquareResultTakesRowsOfM2AndColumnsOfM1) {
  // M2 (3 x 2) * M1 (2 x 1) is a 3 x 1 column.
  const auto m1 = FromRows({{2}, {-1}});
  const auto m2 = FromRows({{1, 0}, {0, 1}, {3, 4}});
  std::vector<double> c(3, 0.0);
  ASSERT_TRUE(MMUL_D(m1, 2, 1, m2, 3, 2, c));
  // The last entry is 3*2 + 4*(-1) = 2.
  EXPECT_EQ(c, (std::vector<double>{2, -1, 2}));
}

TEST(MatrixProduct, IdentityFromTheLeftReturnsM1) {
  const auto m1 = FromRows({{0.5, -2, 7}, {1e-9, 3, 4}, {-1, 0, 2.25}});
  const auto identity = FromRows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  std::vector<double> c(9, 99.0);
  ASSERT_TRUE(MMUL_D(m1, 3, 3, identity, 3, 3, c));
  // Exact equality holds because products with 1 and sums with 0 do not round.
  EXPECT_EQ(c, m1);
}

TEST(MatrixProduct, DimensionConflictLeavesResultUntouched) {
  struct Case {
    const char* name;
    int r1, c1, r2, c2;
    bool accepted;
  };
  // Only c2 against r1 decides; r2 and c1 merely bound the loops.
  const Case cases[] = {
      {"c2 differs from r1", 3, 3, 3, 2, false},
      {"c2 equals r1, other sizes free", 2, 1, 1, 2, true},
      {"c2 equals c1 but not r1", 2, 3, 3, 3, false},
  };
  // Nine values are enough for each case, and longer arrays than needed are accepted, so the sizes
  // alone decide.
  const std::vector<double> m(9, 1.0);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<double> c(9, 42.0);
    EXPECT_EQ(MMUL_D(m, test.r1, test.c1, m, test.r2, test.c2, c), test.accepted);
    if (!test.accepted) {
      EXPECT_EQ(c, std::vector<double>(9, 42.0));
    }
  }
}

// The stated sizes agree in all three calls, so the exception comes from the array lengths: four
// values for a 3 x 3 factor, or eight for a result of nine. It must come before the first write,
// which the untouched fives show.
TEST(MatrixProduct, TooSmallArraysThrowBeforeWriting) {
  const std::vector<double> m(9, 1.0);
  const std::vector<double> small(4, 1.0);
  std::vector<double> c(9, 5.0);
  std::vector<double> small_c(8, 5.0);
  EXPECT_THROW((void)MMUL_D(small, 3, 3, m, 3, 3, c), std::out_of_range);
  EXPECT_THROW((void)MMUL_D(m, 3, 3, small, 3, 3, c), std::out_of_range);
  EXPECT_THROW((void)MMUL_D(m, 3, 3, m, 3, 3, small_c), std::out_of_range);
  EXPECT_EQ(c, std::vector<double>(9, 5.0));
  EXPECT_EQ(small_c, std::vector<double>(8, 5.0));
}

TEST(MatrixVectorProduct, AddsToWhatTheVectorHolds) {
  // [[1, 2], [3, 4], [5, 6]] * (1, -1) = (-1, -1, -1), added onto (10, 20, 30).
  const auto a = FromRows({{1, 2}, {3, 4}, {5, 6}});
  const std::vector<double> x{1, -1};
  std::vector<double> y{10, 20, 30};
  // The vector and its length come first, then the matrix with rows and columns, and last the
  // vector that is added to.
  ASSERT_TRUE(MATVECMULT_D(x, 2, a, 3, 2, y));
  EXPECT_EQ(y, (std::vector<double>{9, 19, 29}));
  // A second call adds the same contribution again.
  ASSERT_TRUE(MATVECMULT_D(x, 2, a, 3, 2, y));
  EXPECT_EQ(y, (std::vector<double>{8, 18, 28}));
}

TEST(MatrixVectorProduct, DimensionConflictLeavesVectorUntouched) {
  const auto a = FromRows({{1, 2}, {3, 4}});
  const std::vector<double> x{1, 1, 1};
  std::vector<double> y{7, 8};
  EXPECT_FALSE(MATVECMULT_D(x, 3, a, 2, 2, y));
  EXPECT_EQ(y, (std::vector<double>{7, 8}));
  std::vector<double> short_y{7};
  // Here the sizes agree and the surplus value in x does no harm; only y is too short for two
  // rows.
  EXPECT_THROW((void)MATVECMULT_D(x, 2, a, 2, 2, short_y), std::out_of_range);
  EXPECT_EQ(short_y, (std::vector<double>{7}));
}

TEST(Determinants, HandWorkedValues) {
  const auto d2 = FromRows({{1, 2}, {3, 4}});
  // Flat, the matrix reads 1, 3, 2, 4, and 1*4 - 3*2 = -2. A transposed matrix has the same
  // determinant, so this value does not depend on the layout.
  EXPECT_DOUBLE_EQ(Det2x2({d2[0], d2[1], d2[2], d2[3]}), -2.0);

  struct Case {
    const char* name;
    std::vector<std::vector<double>> rows;
    double det;
  };
  // The second case along its first row: 2*(0*5 + 1*4) + 3*(2*5 + 1*1) + 1*(2*4 - 0*1) = 8 + 33 +
  // 8 = 49. The triangular one is the product of its diagonal, 2 * 3 * -0.5 = -3.
  const Case cases[] = {
      {"identity", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1.0},
      {"worked by cofactors", {{2, -3, 1}, {2, 0, -1}, {1, 4, 5}}, 49.0},
      {"two equal rows", {{1.5, -2, 3}, {4, 0.25, 6}, {1.5, -2, 3}}, 0.0},
      {"row swap flips the sign", {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, -1.0},
      {"triangular", {{2, 7, -4}, {0, 3, 9}, {0, 0, -0.5}}, -3.0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto flat = FromRows(test.rows);
    std::array<double, 9> a{};
    std::copy(flat.begin(), flat.end(), a.begin());
    EXPECT_NEAR(Det3x3(a), test.det, 1e-12);
  }
}

TEST(SafeSqrt, RefusesNegativeAndNotANumber) {
  struct Case {
    double x;
    double value;
    bool refused;
  };
  // A refused input still yields a value, 0.0001, which is also the true root of 1e-8, so only the
  // flag tells them apart. NaN needs care because x < 0 is false for it.
  const Case cases[] = {
      {0.0, 0.0, false},         {6.25, 2.5, false},   {1e-8, 1e-4, false},
      {-0.000001, 0.0001, true}, {-4.0, 0.0001, true}, {std::nan(""), 0.0001, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.x);
    const SafeSqrtResult result = SafeSqrt(test.x);
    EXPECT_EQ(result.refused, test.refused);
    EXPECT_DOUBLE_EQ(result.value, test.value);
  }
}

TEST(VectorHelpers, LengthAndNormalize) {
  EXPECT_DOUBLE_EQ(GetVectorLength({3, 4, 12}), 13.0);
  EXPECT_DOUBLE_EQ(GetVectorLength({-2, 0, 0}), 2.0);

  XyzRecord v = MakeVector(3, 0, 4);
  EXPECT_EQ(v.X, 3.0);
  EXPECT_EQ(v.Y, 0.0);
  EXPECT_EQ(v.Z, 4.0);
  // The vector is scaled in place: its length is 5, so 3 and 4 become 0.6 and 0.8.
  ASSERT_TRUE(NormalizeVector(v));
  EXPECT_DOUBLE_EQ(v.X, 0.6);
  EXPECT_DOUBLE_EQ(v.Y, 0.0);
  EXPECT_DOUBLE_EQ(v.Z, 0.8);

  XyzRecord zero{};
  // A zero vector has no direction: the call reports false and leaves it as it is.
  EXPECT_FALSE(NormalizeVector(zero));
  EXPECT_EQ(zero.X, 0.0);
  EXPECT_EQ(zero.Y, 0.0);
  EXPECT_EQ(zero.Z, 0.0);
}

// The angle goes through the calculation library, which sits beside the test program.
class VectorAngle : public ::testing::Test {
 protected:
  calc::CalcLibrary library_;
};

TEST_F(VectorAngle, KnownAngles) {
  struct Case {
    const char* name;
    XyzRecord a;
    XyzRecord b;
    double angle;
  };
  // The orthogonal pair gives 1*(-2) + 2*1 + 0*5 = 0. For sixty degrees the cosine is 1 / (1 * 2)
  // = 0.5.
  const Case cases[] = {
      {"equal", {1, 1, 1}, {1, 1, 1}, 0.0},
      {"same direction, other length", {0.1, 0.2, 0.3}, {0.3, 0.6, 0.9}, 0.0},
      {"opposite", {1, 1, 1}, {-1, -1, -1}, std::numbers::pi},
      {"opposite, other length", {0.1, 0.2, 0.3}, {-0.3, -0.6, -0.9}, std::numbers::pi},
      {"orthogonal", {1, 2, 0}, {-2, 1, 5}, std::numbers::pi / 2},
      {"sixty degrees", {1, 0, 0}, {1, std::sqrt(3.0), 0}, std::numbers::pi / 3},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::optional<double> angle = GetVectorAngle(library_, test.a, test.b);
    ASSERT_TRUE(angle.has_value());
    EXPECT_FALSE(std::isnan(*angle));
    // The arc cosine is steep near 1 and -1: a rounding error of about 1e-16 in the cosine moves
    // the angle by about 1e-8, so the tolerance cannot be much tighter.
    EXPECT_NEAR(*angle, test.angle, 1e-7);
  }
}

TEST_F(VectorAngle, RoundingPastOneStillGivesZero) {
  // (a . b) / (|b| |a|) comes out a little above 1 for these vectors: without clamping the arc
  // cosine would not be a number.
  const XyzRecord a{1, 1, 1};
  const double length = GetVectorLength(a);
  // This makes sure the vector really triggers the case: the rounded square of its length falls
  // just below 3. Without that the checks below would pass even with no clamping.
  ASSERT_GT(3.0 / (length * length), 1.0);
  EXPECT_EQ(GetVectorAngle(library_, a, a), 0.0);
  const XyzRecord opposite{-1, -1, -1};
  // Taking the library's own value for -1 allows an exact comparison however it rounds pi.
  EXPECT_EQ(GetVectorAngle(library_, a, opposite), library_.Acos(-1.0));
}

TEST_F(VectorAngle, ZeroVectorHasNoAngle) {
  EXPECT_FALSE(GetVectorAngle(library_, {0, 0, 0}, {1, 2, 3}).has_value());
  EXPECT_FALSE(GetVectorAngle(library_, {1, 2, 3}, {0, 0, 0}).has_value());
}

}  // namespace
}  // namespace quorv::photogrammetry
