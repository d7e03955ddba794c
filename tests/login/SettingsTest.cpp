// SPDX-License-Identifier: Apache-2.0
#include "frame/Settings.h"

#include "frame/Platform.h"
#include "login/Config.h"
#include "tests/support/GuiTestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace zentra::test;

namespace {

// Returns the permission bits (07777 keeps setuid, setgid and sticky too), or 0 if stat fails, so
// a missing file fails a 0600 check instead of passing.
unsigned Mode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777u : 0u;
}

class SettingsTest : public testing::Test {
protected:
    // Each test starts with the files reset.
    void SetUp() override { ResetFiles(); }
};

TEST_F(SettingsTest, TheSettingsFileLivesInTheConfigFolder) {
    // The login settings and the other sections are kept in a single file.
    EXPECT_EQ(SettingsFilePath(), ConfigPath());
}

TEST_F(SettingsTest, WritingKeepsEveryOtherSectionAndKeyAndReplacesInPlace) {
    // GIVEN a file another window wrote, with a comment and a key of ours
    WriteFile(ConfigPath(), "; hand note\n[GRID]\ncol0=140\ncol1=267\n\n[HALVEK]\nremember=1\nuser=old\n");

    // WHEN the login settings are written
    ASSERT_TRUE(WriteConfig(TConfig{u"新用户"_s, u"pw"_s, false, true}));

    // THEN the grid keeps its keys, ours replace theirs in place and the new
    // ones follow in their order
    EXPECT_EQ(ReadFile(ConfigPath()), QByteArray("[GRID]\ncol0=140\ncol1=267\n\n"
                                                 "[HALVEK]\nremember=0\nuser=新用户\npassword=pw\nautologin=1\n"));
    // The GRID value still reads back as a number through the settings reader.
    EXPECT_EQ(ReadIntSetting(u"GRID"_s, u"col1"_s, 0), 267);
}

TEST_F(SettingsTest, AFreshFileHasTheKeysInTheirOrderAndIsPrivate) {
    ASSERT_TRUE(WriteConfig(TConfig{u"demo"_s, u""_s, false, false}));

    // An empty password is still written as its own "password=" line.
    EXPECT_EQ(ReadFile(ConfigPath()), QByteArray("[HALVEK]\nuser=demo\npassword=\nremember=0\nautologin=0\n"));
    EXPECT_EQ(Mode(ConfigPath()), 0600u);
    // Nothing but the file itself is left in the folder (no temporary copy).
    EXPECT_EQ(QDir(QFileInfo(ConfigPath()).absolutePath()).entryList(QDir::Files), QStringList{u"config.ini"_s});
}

TEST_F(SettingsTest, AnExistingWorldReadableFileBecomesPrivateOnTheNextWrite) {
    WriteFile(ConfigPath(), "[HALVEK]\nuser=a\n");
    // The file is made readable by others (0604) before the write.
    QFile::setPermissions(ConfigPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    // A write to a different section also makes the file private and keeps the HALVEK keys.
    ASSERT_TRUE(WriteSettings(u"GRID"_s, {{u"col0"_s, u"90"_s}}));

    EXPECT_EQ(Mode(ConfigPath()), 0600u);
    EXPECT_EQ(ReadSetting(u"HALVEK"_s, u"user"_s), u"a"_s);
}

TEST_F(SettingsTest, ValuesRoundTripExactlyAsTyped) {
    // Values with outer spaces, '=', ';' and '#', backslashes, a newline and a carriage return, a
    // section header, a trailing backslash and an empty string.
    const QStringList values = {u" lead and trail "_s, u"a=b;c#d"_s, u"C:\\dir\\n"_s, u"two\nlines\r"_s, u"[HALVEK]"_s,
                                u"密码 \\"_s,          u""_s};
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        ASSERT_TRUE(WriteSettings(u"HALVEK"_s, {{u"password"_s, value}, {u"user"_s, u"u"_s}}));
        // The default "missing" tells an empty value apart from a key that was not found.
        EXPECT_EQ(ReadSetting(u"HALVEK"_s, u"password"_s, u"missing"_s), value);
        // A value never breaks out of its line into another key.
        EXPECT_EQ(ReadSetting(u"HALVEK"_s, u"user"_s), u"u"_s);
    }
}

TEST_F(SettingsTest, SwitchesReadAsNonZeroWholeNumbers) {
    const struct {
        QByteArray text;
        bool on;
    } cases[] = {{"1", true}, {"0", false},   {"2", true},     {"-1", true},   {" 1 ", true},
                 {"", false}, {"yes", false}, {"true", false}, {"1.5", false}, {"99999999999", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        WriteFile(ConfigPath(), "[HALVEK]\nremember=" + c.text + "\nautologin=" + c.text + "\n");
        const TConfig config = ReadConfig();
        EXPECT_EQ(config.remember, c.on);
        EXPECT_EQ(config.autologin, c.on);
    }
}

TEST_F(SettingsTest, MissingDamagedOrUnreadableFilesReadAsTheDefaults) {
    // Defaults: empty user and password and both switches off.
    const auto expectDefaults = [] {
        const TConfig config = ReadConfig();
        EXPECT_EQ(config.user, QString());
        EXPECT_EQ(config.password, QString());
        EXPECT_FALSE(config.remember);
        EXPECT_FALSE(config.autologin);
    };
    {
        SCOPED_TRACE("missing");
        expectDefaults();
    }
    {
        SCOPED_TRACE("binary");
        // The length is given as 18 because the literal contains NUL bytes, and a QByteArray built
        // from the pointer alone would stop at the first one.
        WriteFile(ConfigPath(), QByteArray("\x00\xff\xfe[HALVEK\x00]\nuser\x00=x\n", 18));
        expectDefaults();
    }
    {
        SCOPED_TRACE("keys outside any section");
        // Keys before any section and a header without its closing bracket: none of it is read,
        // not even the "user=y" after the broken header.
        WriteFile(ConfigPath(), "user=x\nremember=1\n[HALVEK\nuser=y\n");
        expectDefaults();
    }
    {
        SCOPED_TRACE("oversized");
        // Over 2 MiB of padding makes the file read as defaults, although a valid section sits at
        // its start.
        WriteFile(ConfigPath(), "[HALVEK]\nuser=x\n" + QByteArray(2 * 1024 * 1024, ';'));
        expectDefaults();
    }
    {
        SCOPED_TRACE("a folder in the file's place");
        QFile::remove(ConfigPath());
        // A folder takes the file's place, so reading it as a file fails.
        ASSERT_TRUE(QDir().mkpath(ConfigPath()));
        expectDefaults();
        // and a write fails rather than pretending
        EXPECT_FALSE(WriteConfig(TConfig{u"u"_s, {}, false, false}));
    }
}

TEST_F(SettingsTest, ADamagedFileIsReplacedWholeKeepingWhatCouldBeRead) {
    // GIVEN a file with a line of invalid UTF-8 and a stray line among good ones
    WriteFile(ConfigPath(), "[GRID]\ncol0=140\ncol1=\xff\xfe\ngarbage line\n[HALVEK]\nuser=kept\n");

    // Writing GRID rewrites the whole file: the line with invalid UTF-8 and the stray line are
    // dropped, and the good lines are kept.
    ASSERT_TRUE(WriteSettings(u"GRID"_s, {{u"col2"_s, u"159"_s}}));

    // col2 follows the kept col0 in GRID, and a blank line now separates the sections.
    EXPECT_EQ(ReadFile(ConfigPath()), QByteArray("[GRID]\ncol0=140\ncol2=159\n\n[HALVEK]\nuser=kept\n"));
}

TEST_F(SettingsTest, SectionAndKeyNamesIgnoreCase) {
    WriteFile(ConfigPath(), "[halvek]\nUser=mixed\n");

    // A lower-case section and a mixed-case key are still found.
    EXPECT_EQ(ReadConfig().user, u"mixed"_s);
    ASSERT_TRUE(WriteConfig(TConfig{u"new"_s, {}, false, false}));
    // Writing keeps the file's own spelling of the section and key, and adds the missing keys in
    // TConfig order.
    EXPECT_EQ(ReadFile(ConfigPath()), QByteArray("[halvek]\nUser=new\npassword=\nremember=0\nautologin=0\n"));
}

} // namespace
