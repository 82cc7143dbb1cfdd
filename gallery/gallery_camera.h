#pragma once
// The gallery's camera and the small matrix routines of its view: plain arithmetic, no GL.
// Matrices are 16 floats, rows first, in the row-vector convention (a point p goes to p x M)
// unless a function says otherwise.
#include <array>

namespace gallery {

using Mat4 = std::array<float, 16>;

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kPi = 3.14159265f;

Mat4 Identity();
// M x T(tx, ty, tz): the translation in the fourth row.
Mat4 Translate(const Mat4& m, float tx, float ty, float tz);
// M x Rx(a), M x Ry(a), M x Rz(a): the left-handed rotations, angle in radians.
Mat4 RotateX(const Mat4& m, float a);
Mat4 RotateY(const Mat4& m, float a);
Mat4 RotateZ(const Mat4& m, float a);
Mat4 Multiply(const Mat4& a, const Mat4& b);
// The inverse by cofactors; a matrix whose determinant is exactly 0 comes back unchanged.
Mat4 Inverse(const Mat4& m);

// Which renderer's axes a gallery is built in: the OpenGL one mirrors every height, stores the
// view's z the other way and turns a pair of floor points into a heading by its own rule.
enum class Axes { Direct3D, OpenGL };

// The heading in degrees, 0..360, that looks from floor point 1 towards floor point 2.
float HeadingTo(Axes axes, float x1, float z1, float x2, float z2);

struct Camera {
    float pitch = 0, heading = 0, roll = 0;  // degrees
    float tx = 0, ty = 0, tz = 0;            // view translation: the eye stands at its negation
};

// Direct3D: the view matrix and its inverse (camera to world).
Mat4 ViewMatrix(const Camera& c);
Mat4 InverseViewMatrix(const Camera& c);
// OpenGL: the model-view matrix, column vectors, stored column-major as OpenGL takes it.
Mat4 ModelViewGL(const Camera& c);

// The projection for a field of view in degrees on a target of w x h pixels, with the
// clipping planes at near and far; both engines take these sixteen floats in this order.
Mat4 Projection(float fovDeg, int w, int h, float nearZ, float farZ);

}  // namespace gallery
