#pragma once
// Vector and matrix operations with the conventions of the show: row vectors, left-handed
// coordinates, depth from 0 to 1. Products read left to right (world, view, projection).

#include "core/types.h"

namespace core {

// Vectors: only x, y and z take part unless a name says otherwise.
Float4 add(Float4 a, Float4 b);
Float4 subtract(Float4 a, Float4 b);
Float4 scale(Float4 v, float s);
float dot3(Float4 a, Float4 b);
Float4 cross3(Float4 a, Float4 b);
Float4 normalize3(Float4 v);                       // w is kept; a zero vector stays zero
Float4 transformPoint(Float4 p, const Matrix& m);  // (x, y, z, 1) * m, all four components

Matrix matrixIdentity();
Matrix matrixMultiply(const Matrix& a, const Matrix& b);  // a then b: p * a * b
Matrix matrixTranspose(const Matrix& m);
// General 4 x 4 inverse by cofactors; the determinant is not checked (a singular matrix gives
// non-finite entries), as callers of a camera matrix never pass one.
Matrix matrixInverse(const Matrix& m);

Matrix matrixRotationX(float angle);
Matrix matrixRotationY(float angle);
Matrix matrixRotationZ(float angle);
Matrix matrixScaling(float sx, float sy, float sz);
Matrix matrixTranslation(float x, float y, float z);

// Left-handed view matrix from eye looking along direction with the given up vector.
Matrix matrixLookToLH(Float4 eye, Float4 direction, Float4 up);
// Left-handed perspective with a vertical field of view (radians), depth 0 at near, 1 at far.
Matrix matrixPerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ);

}  // namespace core
