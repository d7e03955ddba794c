// SPDX-License-Identifier: Apache-2.0
// The client starts without OpenGL, yet the programs it starts afterwards
// (the history helper with its browser) must get GL as the user had it.
#include "frame/Platform.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

TEST(OpenGLChoice, SkippedForTheClientOnlyAndNeverOverTheUsersChoice) {
    const QByteArray saved = qgetenv("QT_XCB_GL_INTEGRATION");
    const bool wasSet = qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION");
    const struct {
        const char* user; // nullptr: not set
        const char* whileSkipped;
    } cases[] = {
        {nullptr, "none"},
        {"xcb_egl", "xcb_egl"},
        {"xcb_glx", "xcb_glx"},
        {"none", "none"},
    };
    for (const auto& each : cases) {
        const char* name = each.user != nullptr ? each.user : "(unset)";
        if (each.user != nullptr) {
            qputenv("QT_XCB_GL_INTEGRATION", each.user);
        } else {
            qunsetenv("QT_XCB_GL_INTEGRATION");
        }
        SkipOpenGL();
        EXPECT_EQ(qgetenv("QT_XCB_GL_INTEGRATION"), QByteArray(each.whileSkipped)) << name;
        RestoreOpenGLForChildren();
        EXPECT_EQ(qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"), each.user != nullptr) << name;
        if (each.user != nullptr) {
            EXPECT_EQ(qgetenv("QT_XCB_GL_INTEGRATION"), QByteArray(each.user)) << name;
        }
        // A second restore changes nothing the user set later.
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_glx");
        RestoreOpenGLForChildren();
        EXPECT_EQ(qgetenv("QT_XCB_GL_INTEGRATION"), QByteArray("xcb_glx")) << name;
    }
    if (wasSet) {
        qputenv("QT_XCB_GL_INTEGRATION", saved);
    } else {
        qunsetenv("QT_XCB_GL_INTEGRATION");
    }
}

} // namespace
