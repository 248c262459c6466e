/*
 * Checks the matrix and vector helpers against results worked out by hand. Points are row vectors
 * multiplied from the left, so translation sits in the fourth row and the left factor of a product
 * acts first; the product, view, projection and inverse tests all rest on that. Two helpers
 * compare within an absolute tolerance, one over all sixteen entries of a matrix, the other over
 * x, y and z of a point.
 */
#include "core/math.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace core {
namespace {

constexpr float tolerance = 1e-5f;

void expectMatrixNear(const Matrix& actual, const float (&expected)[4][4], float eps = tolerance) {
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      EXPECT_NEAR(actual.m[row][col], expected[row][col], eps) << "row " << row << " col " << col;
    }
  }
}

// Leaves w uncompared, so the w of an expected point only fills the Float4.
void expectPointNear(Float4 actual, Float4 expected) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Rotation, QuarterTurnsMapAxesLeftHanded) {
  const float quarter = std::numbers::pi_v<float> / 2.0f;
  struct Case {
    Matrix rotation;
    Float4 point;
    Float4 expected;
  };
  // At a quarter turn an axis lands on another axis, so a wrong sign shows as a difference of 2.
  const Case cases[] = {
      {matrixRotationY(quarter), {1, 0, 0, 1}, {0, 0, -1, 1}},
      {matrixRotationX(quarter), {0, 0, -1, 1}, {0, 1, 0, 1}},
      {matrixRotationX(quarter), {0, 1, 0, 1}, {0, 0, 1, 1}},
      {matrixRotationZ(quarter), {1, 0, 0, 1}, {0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    expectPointNear(transformPoint(c.point, c.rotation), c.expected);
  }
}

TEST(Multiply, AppliesLeftOperandFirst) {
  // Ry then Rx: (1, 0, 0) goes to (0, 0, -1) and then to (0, 1, 0).
  const float quarter = std::numbers::pi_v<float> / 2.0f;
  // The reverse order would leave (1, 0, 0) in place under Rx and then take it to (0, 0, -1), so
  // the check tells the two orders apart.
  const Matrix yThenX = matrixMultiply(matrixRotationY(quarter), matrixRotationX(quarter));
  expectPointNear(transformPoint({1, 0, 0, 1}, yThenX), {0, 1, 0, 1});

  // Scale then translate keeps the translation unscaled in the fourth row.
  const Matrix st = matrixMultiply(matrixScaling(2, 3, 4), matrixTranslation(1, 2, 3));
  expectMatrixNear(st, {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {1, 2, 3, 1}});
}

TEST(Perspective, MatchesTheCameraProjectionRows) {
  const Matrix p = matrixPerspectiveFovLH(1.0471976f, 800.0f / 600.0f, 0.01f, 100.0f);
  // The cotangent of half the 60-degree field of view, 1 / tan(30°); dividing it by the 4:3 aspect
  // gives the factor 0.75 for x.
  const float h = 1.7320508f;
  // far / (far - near). At z = 100 the depth row gives 100r - 0.01r = 100, and w = z = 100, hence
  // depth 1; at z = 0.01 the two terms cancel.
  const float r = 100.0f / 99.99f;
  expectMatrixNear(p, {{h * 0.75f, 0, 0, 0}, {0, h, 0, 0}, {0, 0, r, 1}, {0, 0, -r * 0.01f, 0}});

  // A point on the near plane lands at depth 0, one on the far plane at depth 1.
  const Float4 nearPoint = transformPoint({0, 0, 0.01f, 1}, p);
  const Float4 farPoint = transformPoint({0, 0, 100.0f, 1}, p);
  EXPECT_NEAR(nearPoint.z / nearPoint.w, 0.0f, tolerance);
  EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, tolerance);
}

TEST(LookTo, BuildsOrthonormalRowsAndMovesTheEyeToTheOrigin) {
  const Matrix straight = matrixLookToLH({0, 0, -1, 0}, {0, 0, 1, 0}, {0, 1, 0, 0});
  expectMatrixNear(straight, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 1}});

  // An unnormalised direction along -x: the view's z axis is -x, its x axis is +z.
  const Float4 eye{3, 4, 5, 0};
  const Matrix v = matrixLookToLH(eye, {-2, 0, 0, 0}, {0, 1, 0, 0});
  expectMatrixNear(v, {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {-5, -4, 3, 1}});
  // The eye has w 0 and still has to reach the origin, which holds only if transformPoint applies
  // the translation as though w were 1.
  expectPointNear(transformPoint(eye, v), {0, 0, 0, 1});
  expectPointNear(transformPoint({1, 4, 5, 1}, v), {0, 0, 2, 1});
}

TEST(Inverse, UndoesCameraAndPlacementMatrices) {
  const Matrix view = matrixLookToLH({11.74265f, 6.45f, -9.35581f, 0},
                                     {-0.9995736f, 0, 0.02919978f, 0}, {0, 1, 0, 0});
  const Matrix projection = matrixPerspectiveFovLH(1.0471976f, 800.0f / 600.0f, 0.01f, 100.0f);
  const Matrix placement = matrixMultiply(
      matrixMultiply(matrixRotationY(0.7f), matrixScaling(2, 3, 4)), matrixTranslation(1, -2, 5));
  const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  // The camera's products mix entries near 100 with entries near 1; checking them in float
  // needs a tolerance of the float rounding of such sums.
  struct Case {
    Matrix m;
    float eps;
  };
  const Case cases[] = {{matrixMultiply(view, projection), 2e-3f},
                        {matrixTranspose(matrixMultiply(view, projection)), 2e-3f},
                        {placement, 1e-5f}};
  for (const Case& c : cases) {
    // In exact arithmetic one order implies the other, but float rounding differs between them, so
    // each is held to eps.
    expectMatrixNear(matrixMultiply(c.m, matrixInverse(c.m)), identity, c.eps);
    expectMatrixNear(matrixMultiply(matrixInverse(c.m), c.m), identity, c.eps);
  }
  expectMatrixNear(matrixInverse(matrixTranslation(1, 2, 3)),
                   {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-1, -2, -3, 1}});
}

TEST(Transpose, SwapsRowsAndColumns) {
  Matrix m;
  for (int i = 0; i < 16; ++i) {
    m.m[i / 4][i % 4] = static_cast<float>(i);
  }
  const Matrix t = matrixTranspose(m);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(t.m[i % 4][i / 4], static_cast<float>(i));
  }
}

TEST(Vectors, NormalizeKeepsZeroAndW) {
  // The length covers x, y and z only: sqrt(9 + 16) = 5 gives 0.6 and 0.8, and w passes through.
  const Float4 n = normalize3({3, 0, 4, 7});
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.z, 0.8f);
  EXPECT_FLOAT_EQ(n.w, 7.0f);
  // A plain division by the zero length would give NaN here.
  const Float4 zero = normalize3({0, 0, 0, 0});
  EXPECT_EQ(zero.x, 0.0f);
  expectPointNear(cross3({1, 0, 0, 0}, {0, 1, 0, 0}), {0, 0, 1, 0});
}

}  // namespace
}  // namespace core
