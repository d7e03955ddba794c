// SPDX-License-Identifier: Apache-2.0
#include "frame/Platform.h"
#include "tests/support/GuiTestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zentra::test;

namespace {

class ShortcutTest : public testing::Test {
protected:
    // Each test starts from ResetFiles and writes a small shell script at bin/zentra, so the
    // shortcut's target exists.
    void SetUp() override {
        ResetFiles();
        m_program = ScratchPath() + u"/bin/zentra"_s;
        WriteFile(m_program, "#!/bin/sh\n");
    }
    QString m_program;
};

TEST_F(ShortcutTest, TheDesktopGetsAnExecutableLauncherForTheProgram) {
    // GIVEN an old launcher of that name
    const QString launcher = DesktopPath() + u"/Zentra.desktop"_s;
    // The old content is there so the test can show the launcher is overwritten, not skipped.
    WriteFile(launcher, "old");

    // WHEN the login window's call runs
    ASSERT_TRUE(CreateDesktopShortcut(m_program, u"Zentra"_s, {}, -1));

    // THEN it is replaced by a launcher of the program in its own folder
    const QString bin = ScratchPath() + u"/bin"_s;
    // Exec holds the quoted full program path, and Path is the program's own folder. Here the
    // folder is empty and the special value is -1, so the launcher goes to DesktopPath.
    EXPECT_EQ(ReadFile(launcher), (u"[Desktop Entry]\nType=Application\nVersion=1.0\nName=Zentra\nExec=\""_s + bin +
                                   u"/zentra\"\nPath="_s + bin + u"\nTerminal=false\n"_s)
                                      .toUtf8());
    EXPECT_TRUE(QFileInfo(launcher).isExecutable());
}

// Every case must return false. Afterwards the desktop and links folders are empty and bin still
// holds only zentra, so nothing was written anywhere, including in the program's own folder.
TEST_F(ShortcutTest, CasesThatWriteNothing) {
    ASSERT_TRUE(QDir().mkpath(ScratchPath() + u"/links"_s));
    const struct {
        const char* what;
        QString target;
        QString folder;
        int special;
    } cases[] = {
        {"missing target", ScratchPath() + u"/bin/none"_s, {}, -1},
        {"missing named folder", m_program, ScratchPath() + u"/nowhere"_s, -1},
        {"the program's own folder", m_program, ScratchPath() + u"/bin"_s, -1},
        {"the program's own folder with a slash", m_program, ScratchPath() + u"/bin/"_s, -1},
        {"a special folder other than the desktop", m_program, {}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(CreateDesktopShortcut(c.target, u"Zentra"_s, c.folder, c.special));
    }
    EXPECT_TRUE(QDir(DesktopPath()).isEmpty());
    EXPECT_TRUE(QDir(ScratchPath() + u"/links"_s).isEmpty());
    EXPECT_EQ(QDir(ScratchPath() + u"/bin"_s).entryList(QDir::Files), QStringList{u"zentra"_s});
}

TEST_F(ShortcutTest, TheProgramRunFromTheDesktopGetsNoShortcut) {
    const QString onDesktop = DesktopPath() + u"/zentra"_s;
    WriteFile(onDesktop, "#!/bin/sh\n");

    // A program that itself sits on the desktop gets no launcher there; only the program file
    // remains.
    EXPECT_FALSE(CreateDesktopShortcut(onDesktop, u"Zentra"_s, {}, -1));
    EXPECT_EQ(QDir(DesktopPath()).entryList(QDir::Files), QStringList{u"zentra"_s});
}

TEST_F(ShortcutTest, ANamedFolderAndADerivedName) {
    // A trailing slash on the folder is dropped; an empty name comes from
    // the program's file name without its extension.
    const QString program = ScratchPath() + u"/bin/fleet.client.bin"_s;
    WriteFile(program, "");
    ASSERT_TRUE(QDir().mkpath(ScratchPath() + u"/links"_s));

    // With an empty name, "fleet.client.bin" loses only its last extension, giving
    // "fleet.client.desktop". The trailing slash on the folder is dropped.
    ASSERT_TRUE(CreateDesktopShortcut(program, {}, ScratchPath() + u"/links/"_s, -1));

    EXPECT_TRUE(QFileInfo::exists(ScratchPath() + u"/links/fleet.client.desktop"_s));
    EXPECT_TRUE(QDir(DesktopPath()).isEmpty());
}

TEST_F(ShortcutTest, AnAwkwardProgramPathIsQuotedForTheLauncher) {
    const QString program = ScratchPath() + u"/my \"apps\" $HOME 100%/zentra"_s;
    WriteFile(program, "");

    ASSERT_TRUE(CreateDesktopShortcut(program, u"Zentra"_s, {}, -1));

    const QString text = QString::fromUtf8(ReadFile(DesktopPath() + u"/Zentra.desktop"_s));
    // In the file, each quote in the path becomes \\", the dollar sign becomes \\$ and 100%
    // becomes 100%%. For example, "apps" is written as \\"apps\\".
    EXPECT_TRUE(text.contains(u"\nExec=\""_s + ScratchPath() + u"/my \\\\\"apps\\\\\" \\\\$HOME 100%%/zentra\"\n"_s))
        << text.toStdString();
}

TEST_F(ShortcutTest, ANameCannotLeaveTheFolder) {
    // A name with "../" must be refused, and no launcher may appear in the folder above the
    // desktop.
    EXPECT_FALSE(CreateDesktopShortcut(m_program, u"../escape"_s, {}, -1));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(DesktopPath()).absolutePath() + u"/escape.desktop"_s));
}

} // namespace
