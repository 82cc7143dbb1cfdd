// The camera: heading rules, view transforms, the projection and the matrix inverse.
#include <gtest/gtest.h>

#include "gallery/gallery_camera.h"

using namespace gallery;

namespace {

struct HeadingCase {
    float x1, z1, x2, z2;
    float direct3d, openGL;
};

// Row vector p (w = 1) times m, rows first.
std::array<float, 4> Apply(const Mat4& m, float x, float y, float z) {
    std::array<float, 4> out{};
    const float p[4] = {x, y, z, 1};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k) out[size_t(c)] += p[k] * m[size_t(k * 4 + c)];
    return out;
}

void ExpectIdentity(const Mat4& m) {
    const Mat4 id = Identity();
    for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(m[i], id[i], 1e-5f) << "element " << i;
}

}  // namespace

TEST(GalleryCamera, HeadingRulesOfBothEngines) {
    const HeadingCase cases[] = {
        {0, 0, 0, 5, 0, 180},  {0, 0, 5, 0, 270, 270}, {0, 0, -5, 0, 90, 90}, {0, 0, 0, -5, 180, 0},
        {0, 0, -1, 1, 45, 135}, {0, 0, 1, 1, 315, 225}, {2, 3, 2, 3, 90, 90},
    };
    for (const HeadingCase& c : cases) {
        EXPECT_NEAR(HeadingTo(Axes::Direct3D, c.x1, c.z1, c.x2, c.z2), c.direct3d, 1e-3f)
            << c.x1 << "," << c.z1 << " -> " << c.x2 << "," << c.z2;
        EXPECT_NEAR(HeadingTo(Axes::OpenGL, c.x1, c.z1, c.x2, c.z2), c.openGL, 1e-3f)
            << c.x1 << "," << c.z1 << " -> " << c.x2 << "," << c.z2;
    }
}

TEST(GalleryCamera, ViewPutsThePointAheadAndItsInverseUndoesIt) {
    Camera cam;
    cam.heading = 90;
    cam.tx = -2;
    cam.tz = -3;  // the eye at (2, 0, 3), looking along -x
    const auto eye = Apply(ViewMatrix(cam), 1, 0, 3);
    EXPECT_NEAR(eye[0], 0, 1e-5f);
    EXPECT_NEAR(eye[1], 0, 1e-5f);
    EXPECT_NEAR(eye[2], 1, 1e-5f);

    cam.pitch = 12;
    cam.roll = 30;
    ExpectIdentity(Multiply(ViewMatrix(cam), InverseViewMatrix(cam)));
    ExpectIdentity(Multiply(ViewMatrix(cam), Inverse(ViewMatrix(cam))));
}

TEST(GalleryCamera, InverseOfSingularMatrixIsTheMatrix) {
    Mat4 m = Identity();
    m[5] = 0;  // a zero row: determinant 0
    m[3] = 7;
    EXPECT_EQ(Inverse(m), m);
}

TEST(GalleryCamera, OpenGLModelViewTurnsTheTranslation) {
    Camera cam;
    cam.tx = 2;
    cam.ty = 0.5f;
    cam.tz = 3;
    Mat4 mv = ModelViewGL(cam);
    // Column-major: the translation sits in elements 12..14.
    EXPECT_FLOAT_EQ(mv[12], 2);
    EXPECT_FLOAT_EQ(mv[13], 0.5f);
    EXPECT_FLOAT_EQ(mv[14], -3);

    cam.heading = 90;  // c 0, s 1: (c tx - s tz, ty, -c tz - s tx)
    mv = ModelViewGL(cam);
    EXPECT_NEAR(mv[12], -3, 1e-5f);
    EXPECT_NEAR(mv[14], -2, 1e-5f);
    EXPECT_NEAR(mv[8], 1, 1e-5f);   // row 0, column 2: s
    EXPECT_NEAR(mv[2], -1, 1e-5f);  // row 2, column 0: -s

    cam.pitch = 20;
    cam.roll = 5;
    const Mat4 withTilt = ModelViewGL(cam);
    // Rx and Rz keep lengths: the turned translation is as long as before.
    const float before = mv[12] * mv[12] + mv[13] * mv[13] + mv[14] * mv[14];
    const float after = withTilt[12] * withTilt[12] + withTilt[13] * withTilt[13] + withTilt[14] * withTilt[14];
    EXPECT_NEAR(before, after, 1e-4f);
}

TEST(GalleryCamera, ProjectionAndItsInverse) {
    const Mat4 p = Projection(45, 1600, 900, 0.1f, 55.0f);
    EXPECT_NEAR(p[0], 1.3579950f, 1e-6f);
    EXPECT_NEAR(p[5], 2.4142134f, 1e-6f);
    EXPECT_NEAR(p[10], 0.0018214936f, 1e-9f);
    EXPECT_FLOAT_EQ(p[11], 1);
    EXPECT_NEAR(p[14], -0.00018214936f, 1e-10f);
    ExpectIdentity(Multiply(p, Inverse(p)));
}
