// SPDX-License-Identifier: Apache-2.0
#include "exchange/ReplacedFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Zentra::Exchange {

ReplacedFile::ReplacedFile(std::string path, std::string& error) : m_path(std::move(path)) {
    const std::filesystem::path target(m_path);
    m_folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    struct stat existing {};
    m_hadFile = ::stat(m_path.c_str(), &existing) == 0;
    // Hidden, and named after the file it becomes, so a leftover of a
    // crash tells what it was.
    std::string name = (std::filesystem::path(m_folder) / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // mkstemp creates the file with mode 0600, whatever the umask.
    m_fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (m_fd < 0) {
        error = failure(reasonOf(errno));
        return;
    }
    m_temporary = buffer.data();
}

ReplacedFile::~ReplacedFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (!m_committed && !m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
    }
}

bool ReplacedFile::commit(std::string& error) {
    // The data must be on the disk before the name points at it, or a
    // crash right after the rename could leave an empty file in its place.
    const int fd = ::open(m_temporary.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    const int syncError = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!synced) {
        error = failure(reasonOf(syncError));
        return false;
    }
    if (std::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        error = failure(reasonOf(errno));
        return false;
    }
    m_committed = true;
    return true;
}

std::string_view ReplacedFile::reasonOf(int error_number) {
    switch (error_number) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "磁盘空间不足或文件超过大小限制";
    case EACCES:
    case EPERM:
    case EROFS:
        return "没有写入权限";
    case ENOENT:
    case ENOTDIR:
        return "文件夹不存在";
    default:
        return {};
    }
}

std::string ReplacedFile::failure(std::string_view reason) const {
    std::string text = "无法写入文件: " + m_path;
    if (!reason.empty()) {
        text += " (" + std::string(reason) + ")";
    }
    if (m_hadFile) {
        text += ", 原来的文件没有改动";
    }
    return text;
}

} // namespace Zentra::Exchange
