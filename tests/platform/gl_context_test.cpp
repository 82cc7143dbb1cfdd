// The off-screen OpenGL context: made without an X server, with a pbuffer on demand.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gl_context.h"

// DISPLAY is cleared before Create, so the context must come up without an X server. It is put
// back right after Create, before any ASSERT can return early, and only if it was set and not
// empty.
TEST(GlContext, CompatibilityContextWithoutADisplayAndAPbuffer) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    std::string why;
    auto context = platform::GlContext::Create(why);
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
    ASSERT_TRUE(context) << why;
    EXPECT_TRUE(context->IsCurrent());
    EXPECT_NE(context->ProcAddress("glGenFramebuffers"), nullptr);
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_NE(version.find("Compatibility"), std::string::npos) << version;

    ASSERT_TRUE(context->UsePbuffer(40, 30, why)) << why;
    EXPECT_TRUE(context->HasPbuffer());
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    // The far corner (39, 29) of the 40x30 pbuffer shows that the clear filled the whole surface.
    // The red byte is 255 from the clear colour (1, 0, 0, 1).
    glReadPixels(39, 29, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    // The corner (79, 59) lies inside only if the pbuffer really became 80x60. The clear colour is
    // not set again, so red is expected again.
    ASSERT_TRUE(context->UsePbuffer(80, 60, why)) << why;
    glClear(GL_COLOR_BUFFER_BIT);
    glReadPixels(79, 59, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
}

TEST(GlContext, ExtensionNamesMatchWholeWords) {
    const char* list = "GL_EXT_bgra GL_ARB_texture_mirrored_repeat_x GL_IBM_texture_mirrored_repeat";
    EXPECT_TRUE(platform::HasExtensionName(list, "GL_EXT_bgra"));
    EXPECT_TRUE(platform::HasExtensionName(list, "GL_IBM_texture_mirrored_repeat"));
    // This name appears in the list only as the front of the ..._x entry, so a match must end at a
    // space or at the list's end. GL_EXT_bgr fails for the same reason.
    EXPECT_FALSE(platform::HasExtensionName(list, "GL_ARB_texture_mirrored_repeat"));
    EXPECT_FALSE(platform::HasExtensionName(list, "GL_EXT_bgr"));
    EXPECT_FALSE(platform::HasExtensionName(nullptr, "GL_EXT_bgra"));
}
