/*
 * Implements the camera arithmetic on rows-first 4 x 4 matrices. Each transform helper
 * right-multiplies its argument, so for a row vector a chain takes effect in the order it is
 * written. ViewMatrix builds translation, then roll, heading and pitch, and InverseViewMatrix
 * undoes those steps in reverse. ModelViewGL builds the OpenGL counterpart directly in
 * column-vector form. Projection yields the one matrix both engines take.
 */
#include "gallery/gallery_camera.h"

#include <cmath>

namespace gallery {

namespace {

// Element (r, c) of rows-first storage; the const overload reads, this one writes.
float& At(Mat4& m, int r, int c) { return m[size_t(r * 4 + c)]; }
float At(const Mat4& m, int r, int c) { return m[size_t(r * 4 + c)]; }

constexpr float kTwoPi = 6.2831855f;

}  // namespace

Mat4 Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Returns a x b, so p x (a x b) applies a first, then b.
Mat4 Multiply(const Mat4& a, const Mat4& b) {
    Mat4 out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += At(a, r, k) * At(b, k, c);
            At(out, r, c) = s;
        }
    return out;
}

// With the offsets in row 3, (1, 2, 3, 1) x T(5, 0, 0) gives (6, 2, 3, 1).
Mat4 Translate(const Mat4& m, float tx, float ty, float tz) {
    Mat4 t = Identity();
    At(t, 3, 0) = tx;
    At(t, 3, 1) = ty;
    At(t, 3, 2) = tz;
    return Multiply(m, t);
}

Mat4 RotateX(const Mat4& m, float a) {
    const float c = std::cos(a), s = std::sin(a);
    return Multiply(m, {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1});
}

Mat4 RotateY(const Mat4& m, float a) {
    const float c = std::cos(a), s = std::sin(a);
    return Multiply(m, {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1});
}

Mat4 RotateZ(const Mat4& m, float a) {
    const float c = std::cos(a), s = std::sin(a);
    return Multiply(m, {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

// The inverse is the adjugate over the determinant; the determinant is expanded along row 0 using
// cofactors that are already computed.
Mat4 Inverse(const Mat4& m) {
    // Cofactor of element (r, c): the signed determinant of the 3 x 3 minor without row r and column c.
    auto cofactor = [&m](int r, int c) {
        float e[3][3];
        for (int i = 0, ri = 0; i < 4; ++i) {
            if (i == r) continue;
            for (int j = 0, cj = 0; j < 4; ++j) {
                if (j == c) continue;
                e[ri][cj++] = At(m, i, j);
            }
            ++ri;
        }
        const float det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                          e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                          e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
        return (r + c) % 2 ? -det : det;
    };
    Mat4 cof{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) At(cof, r, c) = cofactor(r, c);
    float det = 0;
    for (int c = 0; c < 4; ++c) det += At(m, 0, c) * At(cof, 0, c);
    // Only an exactly zero determinant is caught; a nearly singular matrix still divides.
    if (det == 0) return m;
    Mat4 inv{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) At(inv, r, c) = At(cof, c, r) / det;
    return inv;
}

float HeadingTo(Axes axes, float x1, float z1, float x2, float z2) {
    // Equal z would divide by zero, so this case answers 270 or 90 directly; identical points give
    // 90.
    if (z2 == z1) return x2 > x1 ? 270.0f : 90.0f;
    float t;
    if (axes == Axes::Direct3D) {
        // atan only spans -90..90 degrees, so the quadrant is restored. From (0, 0) to (1, -1), t
        // = atan(1) = pi/4, and z1 > z2 adds pi, giving 225 degrees.
        t = std::atan((x2 - x1) / (z1 - z2));
        if (z1 > z2) t += kPi;
        else if (x1 > x2) t += kTwoPi;
    } else {
        t = std::atan((x2 - x1) / (z2 - z1));
        if (z2 > z1) t += kPi;
        else if (x1 > x2) t += kTwoPi;
    }
    // Wraps into [0, 2 pi) before converting to degrees.
    if (t < 0) t += kTwoPi;
    else if (t >= kTwoPi) t -= kTwoPi;
    return t * kRadToDeg;
}

Mat4 ViewMatrix(const Camera& c) {
    Mat4 v = Translate(Identity(), c.tx, c.ty, c.tz);
    if (c.roll != 0) v = RotateZ(v, c.roll * kDegToRad);
    if (c.heading != 0) v = RotateY(v, c.heading * kDegToRad);
    if (c.pitch != 0) v = RotateX(v, c.pitch * kDegToRad);
    return v;
}

// Each rotation's inverse is its negated angle, so reversing the order and translating last gives
// exactly the inverse of ViewMatrix.
Mat4 InverseViewMatrix(const Camera& c) {
    Mat4 w = Identity();
    if (c.pitch != 0) w = RotateX(w, -c.pitch * kDegToRad);
    if (c.heading != 0) w = RotateY(w, -c.heading * kDegToRad);
    if (c.roll != 0) w = RotateZ(w, -c.roll * kDegToRad);
    return Translate(w, -c.tx, -c.ty, -c.tz);
}

Mat4 ModelViewGL(const Camera& c) {
    // Worked in rows-first column-vector form, stored transposed at the end.
    float m[4][4] = {{1, 0, 0, c.tx}, {0, 1, 0, c.ty}, {0, 0, 1, -c.tz}, {0, 0, 0, 1}};
    // The y rotation is written straight in; the translation column becomes rows 0 and 2 dotted
    // with (tx, ty, -tz), which is the rotation applied after the translation.
    if (c.heading != 0) {
        const float co = std::cos(c.heading * kDegToRad), si = std::sin(c.heading * kDegToRad);
        m[0][0] = co, m[0][2] = si;
        m[2][0] = -si, m[2][2] = co;
        m[0][3] = co * c.tx - si * c.tz;
        m[2][3] = -co * c.tz - si * c.tx;
    }
    // Left-multiplies a rotation in the plane of axes i and j: rows i and j become combinations.
    auto rotate = [&m](int i, int j, float deg) {
        const float co = std::cos(deg * kDegToRad), si = std::sin(deg * kDegToRad);
        for (int col = 0; col < 4; ++col) {
            const float a = m[i][col], b = m[j][col];
            m[i][col] = co * a - si * b;
            m[j][col] = si * a + co * b;
        }
    };
    if (c.pitch != 0) rotate(1, 2, c.pitch);
    if (c.roll != 0) rotate(0, 1, c.roll);
    Mat4 out{};
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) out[size_t(col * 4 + r)] = m[r][col];
    return out;
}

Mat4 Projection(float fovDeg, int w, int h, float nearZ, float farZ) {
    Mat4 p = Identity();
    // yScale is the cotangent of half the field of view, and x is scaled by h / w. At 90 degrees
    // on 800 x 600, that gives 1 and 0.75.
    const float yScale = 1.0f / std::tan(fovDeg * kDegToRad * 0.5f);
    At(p, 0, 0) = yScale * float(h) / float(w);
    At(p, 1, 1) = yScale;
    At(p, 2, 2) = nearZ / (farZ - nearZ);
    At(p, 2, 3) = 1;
    // (3, 3) keeps the identity's 1, as both engines have always drawn it.
    At(p, 3, 2) = -nearZ * At(p, 2, 2);
    return p;
}

}  // namespace gallery
