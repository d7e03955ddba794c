// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

// A file that takes the place of another only once it is whole: written
// under a temporary name in the same folder (so the rename cannot cross
// file systems), flushed to the disk, then renamed over the old one.
namespace Zentra::Exchange {

class ReplacedFile {
public:
    // Creates the temporary file, mode 0600, beside `path`; fd() is -1 and
    // `error` says why when it cannot.
    ReplacedFile(std::string path, std::string& error);
    // Removes the temporary file unless commit() succeeded.
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    int fd() const { return m_fd; }
    // The open descriptor is the caller's from now on (fdopen took it).
    void release() { m_fd = -1; }
    const std::string& temporary() const { return m_temporary; }
    const std::string& path() const { return m_path; }
    const std::string& folder() const { return m_folder; }

    // Flushes the temporary file to the disk and renames it over the path.
    bool commit(std::string& error);
    // The message of a failed write: what failed, `reason` when it is
    // known, and that an earlier file of that name is unchanged.
    std::string failure(std::string_view reason) const;
    // A reason for failure() from an errno value (empty when it tells the
    // user nothing useful).
    static std::string_view reasonOf(int error_number);

private:
    std::string m_path;
    std::string m_folder;
    std::string m_temporary;
    int m_fd = -1;
    bool m_committed = false;
    bool m_hadFile = false;
};

} // namespace Zentra::Exchange
