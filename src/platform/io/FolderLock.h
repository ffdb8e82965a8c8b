// One writer per folder: an exclusive lock on "<folder>/velk.lock", held while the object lives.
#pragma once

#include <memory>
#include <string>

namespace velk {

class FolderLock {
  public:
    enum class Outcome { Taken, Busy, Unavailable };
    struct Result {
        Outcome outcome = Outcome::Unavailable;
        std::unique_ptr<FolderLock> lock;  // when taken
        std::string reason;                // when not: another holder, or why the lock file cannot be had
    };
    // Busy when another process (or another lock in this one) holds it. Unavailable when the lock
    // file cannot be had (a read-only folder, or a folder, link or other file of its name).
    static Result Take(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    explicit FolderLock(int fd) : m_fd(fd) {}
    int m_fd;
};

}  // namespace velk
