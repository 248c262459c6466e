/*
 * Float4 and Matrix arithmetic for row vectors, which fixes the signs and indices below:
 * translation sits in row 3 and the left factor of a product acts first. The builders start either
 * from matrixIdentity or from a zero-filled Matrix and set just the entries that differ. Results
 * are returned as new values and the inputs stay unchanged.
 */
#include "core/math.h"

#include <cmath>

namespace core {

// w takes part here and in subtract and scale: adding two points with w 1 gives w 2, subtracting
// them gives w 0.
Float4 add(Float4 a, Float4 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

Float4 subtract(Float4 a, Float4 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}

Float4 scale(Float4 v, float s) {
  return {v.x * s, v.y * s, v.z * s, v.w * s};
}

float dot3(Float4 a, Float4 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The order of the arguments sets the sign: x cross y gives +z, y cross x gives -z. The result's w
// is 0 whatever the inputs hold.
Float4 cross3(Float4 a, Float4 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

Float4 normalize3(Float4 v) {
  const float length = std::sqrt(dot3(v, v));
  // Dividing by a zero length would fill x, y and z with NaN.
  if (length == 0.0f) {
    return v;
  }
  return {v.x / length, v.y / length, v.z / length, v.w};
}

// p.w is not read; row 3 is added as if it were 1. The result is not divided by its w, which a
// caller has to do after a projection.
Float4 transformPoint(Float4 p, const Matrix& m) {
  Float4 r;
  r.x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
  r.y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
  r.z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
  r.w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
  return r;
}

Matrix matrixIdentity() {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    r.m[i][i] = 1.0f;
  }
  return r;
}

Matrix matrixMultiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      r.m[row][col] = a.m[row][0] * b.m[0][col] + a.m[row][1] * b.m[1][col] +
                      a.m[row][2] * b.m[2][col] + a.m[row][3] * b.m[3][col];
    }
  }
  return r;
}

Matrix matrixTranspose(const Matrix& m) {
  Matrix r;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      r.m[row][col] = m.m[col][row];
    }
  }
  return r;
}

Matrix matrixInverse(const Matrix& matrix) {
  // Cofactors from the 2 x 2 minors of the upper and lower row pairs.
  // Worked in double precision and rounded once: camera matrices mix entries near 1 with
  // entries near 100, and a float cofactor sum would lose the small ones.
  double m[4][4];
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      m[row][col] = matrix.m[row][col];
    }
  }
  // The s values are minors of rows 0 and 1, the c values of rows 2 and 3. Equal numbers mean
  // equal column pairs: 0 is columns 0 and 1, 5 is columns 2 and 3.
  const double s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
  const double s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
  const double s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
  const double s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
  const double s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
  const double s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
  const double c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
  const double c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
  const double c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
  const double c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
  const double c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
  const double c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];

  // Laplace expansion over the upper two rows: each s meets the c of the two columns it leaves
  // out, so their numbers add up to 5.
  const double determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  const double inv = 1.0 / determinant;

  Matrix r;
  // Entry (row, col) is the signed cofactor of (col, row), so the transposition is already in the
  // indices. The first two columns of the result use the c minors, the last two the s minors.
  r.m[0][0] = static_cast<float>(((m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3)) * inv);
  r.m[0][1] = static_cast<float>(((-m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3)) * inv);
  r.m[0][2] = static_cast<float>(((m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3)) * inv);
  r.m[0][3] = static_cast<float>(((-m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3)) * inv);
  r.m[1][0] = static_cast<float>(((-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1)) * inv);
  r.m[1][1] = static_cast<float>(((m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1)) * inv);
  r.m[1][2] = static_cast<float>(((-m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1)) * inv);
  r.m[1][3] = static_cast<float>(((m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1)) * inv);
  r.m[2][0] = static_cast<float>(((m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0)) * inv);
  r.m[2][1] = static_cast<float>(((-m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0)) * inv);
  r.m[2][2] = static_cast<float>(((m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0)) * inv);
  r.m[2][3] = static_cast<float>(((-m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0)) * inv);
  r.m[3][0] = static_cast<float>(((-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0)) * inv);
  r.m[3][1] = static_cast<float>(((m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0)) * inv);
  r.m[3][2] = static_cast<float>(((-m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0)) * inv);
  r.m[3][3] = static_cast<float>(((m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0)) * inv);
  return r;
}

// A positive quarter turn takes +y to +z.
Matrix matrixRotationX(float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  Matrix r = matrixIdentity();
  r.m[1][1] = c;
  r.m[1][2] = s;
  r.m[2][1] = -s;
  r.m[2][2] = c;
  return r;
}

// A positive quarter turn takes +z to +x, which is why the minus sign sits above the diagonal here
// and below it in the X and Z rotations.
Matrix matrixRotationY(float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  Matrix r = matrixIdentity();
  r.m[0][0] = c;
  r.m[0][2] = -s;
  r.m[2][0] = s;
  r.m[2][2] = c;
  return r;
}

// A positive quarter turn takes +x to +y.
Matrix matrixRotationZ(float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  Matrix r = matrixIdentity();
  r.m[0][0] = c;
  r.m[0][1] = s;
  r.m[1][0] = -s;
  r.m[1][1] = c;
  return r;
}

Matrix matrixScaling(float sx, float sy, float sz) {
  Matrix r = matrixIdentity();
  r.m[0][0] = sx;
  r.m[1][1] = sy;
  r.m[2][2] = sz;
  return r;
}

Matrix matrixTranslation(float x, float y, float z) {
  Matrix r = matrixIdentity();
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

Matrix matrixLookToLH(Float4 eye, Float4 direction, Float4 up) {
  const Float4 zAxis = normalize3(direction);
  // up must not be parallel to direction: the cross product would be zero, normalize3 would return
  // it as it is, and the x and y columns would vanish.
  const Float4 xAxis = normalize3(cross3(up, zAxis));
  // Needs no normalizing, being the product of two perpendicular unit vectors.
  const Float4 yAxis = cross3(zAxis, xAxis);
  Matrix r;
  const Float4 axes[3] = {xAxis, yAxis, zAxis};
  // With the axes in columns, multiplying a point takes its dot product with each axis, and row 3
  // brings eye to the origin. For eye (0, 0, -5) looking along +z, m[3][2] is 5, so the world
  // origin lands at depth 5.
  for (int col = 0; col < 3; ++col) {
    r.m[0][col] = axes[col].x;
    r.m[1][col] = axes[col].y;
    r.m[2][col] = axes[col].z;
    r.m[3][col] = -dot3(axes[col], eye);
  }
  r.m[3][3] = 1.0f;
  return r;
}

Matrix matrixPerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ) {
  const float halfAngle = 0.5f * fovY;
  // Cotangent of the half angle: a 90 degree field of view gives about 1, and with aspect 4/3 the
  // width factor is about 0.75.
  const float height = std::cos(halfAngle) / std::sin(halfAngle);
  const float width = height / aspect;
  const float range = farZ / (farZ - nearZ);
  Matrix r;
  r.m[0][0] = width;
  r.m[1][1] = height;
  r.m[2][2] = range;
  // Copies view-space z into w for the later perspective divide; m[3][3] stays 0. With near 1 and
  // far 101, range is 1.01: z 1 gives 0, and z 101 gives 101, which divided by w 101 is 1.
  r.m[2][3] = 1.0f;
  r.m[3][2] = -range * nearZ;
  return r;
}

}  // namespace core
