// SPDX-License-Identifier: Apache-2.0
#include "frame/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTranslator>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

#ifdef Q_OS_WIN
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windows.h>
#endif

QString SettingsFilePath() {
#ifdef Q_OS_WIN
    wchar_t dir[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(dir, MAX_PATH);
    return QDir::fromNativeSeparators(QString::fromWCharArray(dir, static_cast<qsizetype>(length))) + u"/config.ini";
#else
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rule: a relative value is invalid and is ignored.
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + u"/.config";
    }
    return base + u"/zentra/config.ini";
#endif
}

QString DesktopDir() {
#ifndef Q_OS_WIN
    const QString fromEnvironment = qEnvironmentVariable("XDG_DESKTOP_DIR");
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
#endif
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

namespace {

#ifdef Q_OS_WIN
// Saves a shell link to target with its folder as working directory.
bool SaveShellLink(const QString& target, const QString& workingDir, const QString& linkPath) {
    const HRESULT init = CoInitialize(nullptr);
    IShellLinkW* link = nullptr;
    bool saved = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        link->SetPath(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(target).utf16()));
        link->SetWorkingDirectory(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(workingDir).utf16()));
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            saved = SUCCEEDED(
                file->Save(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(linkPath).utf16()), TRUE));
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(init)) {
        CoUninitialize();
    }
    return saved;
}
#else
// An argument of a launcher's Exec line: quoted, with the characters the
// launcher format reserves inside quotes escaped, and "%" doubled so it is
// not read as a field code. The backslashes are doubled once more because
// the whole value is also a string in the key file's own escaping.
QString ExecArgument(const QString& path) {
    QString quoted;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    quoted.replace(u'%', u"%%"_s);
    quoted.replace(u'\\', u"\\\\"_s);
    return u'"' + quoted + u'"';
}

// A string value of a launcher file: its own escapes, on one line.
QString DesktopString(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == u'\\') {
            out += u"\\\\";
        } else if (c == u'\n') {
            out += u"\\n";
        } else if (c == u'\r') {
            out += u"\\r";
        } else if (c == u'\t') {
            out += u"\\t";
        } else {
            out += c;
        }
    }
    return out;
}

bool SaveLauncher(const QString& target, const QString& workingDir, const QString& name, const QString& linkPath) {
    const QString text = u"[Desktop Entry]\n"
                         u"Type=Application\n"
                         u"Version=1.0\n"
                         u"Name=" +
                         DesktopString(name) + u"\nExec=" + ExecArgument(target) + u"\nPath=" +
                         DesktopString(workingDir) + u"\nTerminal=false\n";
    QSaveFile file(linkPath);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // A launcher is only started by the desktop when it is executable.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::ExeOther);
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
#endif

// Two folders are the same when they resolve to the same place, so a
// desktop reached through a link or written with a trailing "/" still counts.
bool SameFolder(const QString& a, const QString& b) {
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    const QString canonicalB = QFileInfo(b).canonicalFilePath();
    if (!canonicalA.isEmpty() && !canonicalB.isEmpty()) {
        return canonicalA == canonicalB;
    }
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

} // namespace

bool CreateDesktopShortcut(const QString& target, const QString& name, const QString& folder, int specialFolder) {
    const QFileInfo targetInfo(target);
    if (target.isEmpty() || !targetInfo.exists()) {
        return false;
    }
    const QString linkName = name.isEmpty() ? targetInfo.completeBaseName() : name;
    // The name becomes a file name in someone else's folder: it must stay there.
    if (linkName.isEmpty() || linkName.contains(u'/') || linkName.contains(u'\\') || linkName == u"." ||
        linkName == u"..") {
        return false;
    }
    const QString targetDir = targetInfo.absolutePath();

    if (folder.isEmpty() && specialFolder == -1) {
        specialFolder = 0;
    }
    QString dir;
    if (specialFolder >= 0) {
#ifdef Q_OS_WIN
        wchar_t path[MAX_PATH] = {};
        if (!SHGetSpecialFolderPathW(nullptr, path, specialFolder, FALSE)) {
            return false;
        }
        dir = QDir::fromNativeSeparators(QString::fromWCharArray(path));
#else
        // Only the desktop has a meaning outside Windows.
        if (specialFolder != 0) {
            return false;
        }
        dir = DesktopDir();
#endif
    } else {
        dir = folder;
        if (dir.endsWith(u'/') || dir.endsWith(u'\\')) {
            dir.chop(1);
        }
        if (!QFileInfo(dir).isDir()) {
            return false;
        }
    }
    if (dir.isEmpty() || SameFolder(dir, targetDir)) {
        return false;
    }
#ifdef Q_OS_WIN
    return SaveShellLink(targetInfo.absoluteFilePath(), targetDir, dir + u'/' + linkName + u".lnk");
#else
    return SaveLauncher(targetInfo.absoluteFilePath(), targetDir, linkName, dir + u'/' + linkName + u".desktop");
#endif
}

void PrepareWebEngine() {
    // The embedded browser's pages share the windows' GL context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#ifndef Q_OS_WIN
    // Its sandbox refuses to start for root; only then is it turned off.
    if (::geteuid() == 0 && qgetenv("QTWEBENGINE_DISABLE_SANDBOX").isEmpty()) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
#endif
}

namespace {

constexpr char kGlIntegration[] = "QT_XCB_GL_INTEGRATION";

bool& GlSkipped() {
    static bool skipped = false;
    return skipped;
}

} // namespace

void SkipOpenGL() {
    if (!qEnvironmentVariableIsSet(kGlIntegration)) {
        qputenv(kGlIntegration, "none");
        GlSkipped() = true;
    }
}

void RestoreOpenGLForChildren() {
    if (GlSkipped()) {
        qunsetenv(kGlIntegration);
        GlSkipped() = false;
    }
}

bool UseChinese(const QStringList& modules) {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool all = true;
    for (const QString& module : modules) {
        // Owned by the application, which keeps it for the whole run.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(chinese, module, u"_"_s, folder)) {
            QCoreApplication::installTranslator(translator);
        } else {
            delete translator;
            all = false;
        }
    }
    return all;
}

void SetupFonts() {
    // The windows ask for 宋体 by its Windows name; where it is missing the
    // Song face of the system stands in, so Chinese text is drawn the same.
    const QStringList song = {u"AR PL UMing CN"_s, u"AR PL UMing TW"_s, u"AR PL SungtiL GB"_s, u"NSimSun"_s};
    QFont::insertSubstitutions(u"SimSun"_s, song);
    QFont::insertSubstitutions(u"宋体"_s, QStringList{u"SimSun"_s} + song);
}
