// The folder lock: flock on a lock file, so the lock dies with the process however it ends.
#include "platform/io/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velk {

FolderLock::Result FolderLock::Take(const std::string& folder) {
    Result r;
    const std::string path = folder + "/velk.lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        r.reason = "cannot open " + path + ": " + std::strerror(errno);
        return r;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            r.outcome = Outcome::Busy;
            r.reason = "another game is using the data folder " + folder;
        } else {
            r.reason = "cannot lock " + path + ": " + std::strerror(err);
        }
        return r;
    }
    r.outcome = Outcome::Taken;
    r.lock.reset(new FolderLock(fd));
    return r;
}

FolderLock::~FolderLock() { ::close(m_fd); }

}  // namespace velk
