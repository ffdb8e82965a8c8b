// Whole-file reads and crash-safe writes (own temp file, fsync, rename, fsync of the folder).
#include "platform/io/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/core/Log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace velk {
namespace {
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {  // no progress and no error: give up rather than spin
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A failing file is named once until it can be written again: a full disk must not fill the log.
class FailureNotes {
  public:
    void Failed(const std::string& path, const std::string& line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_failing.insert(path).second) LogError(line);
    }
    void Succeeded(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failing.erase(path);
    }

  private:
    std::mutex m_mutex;
    std::set<std::string> m_failing;
};
FailureNotes& Notes() {
    static FailureNotes notes;
    return notes;
}

std::atomic<bool> g_writesDisabled{false};

bool IsTempName(std::string_view name) {
    // "<file>.tmp-XXXXXX" from this writer, "<file>.tmp" from older ones.
    if (name.size() > 4 && name.substr(name.size() - 4) == ".tmp") return true;
    size_t at = name.rfind(".tmp-");
    return at != std::string_view::npos && at > 0 && name.size() - at == 5 + 6;
}
}  // namespace

void SetFileWritesDisabled(bool disabled) { g_writesDisabled = disabled; }
bool FileWritesDisabled() { return g_writesDisabled; }

bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes, unsigned mode) {
    if (g_writesDisabled) return true;
    // A name of its own, created exclusively: no other writer shares it, and a link planted under
    // any name is never followed (O_EXCL fails on an existing name, links included).
    std::string tmp = path + ".tmp-XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        Notes().Failed(path, "cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    // Made 0600 by mkostemp, so a secret is never readable by others on its way to `mode`.
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && WriteAll(fd, bytes.data(), bytes.size()) &&
              ::fsync(fd) == 0;
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        Notes().Failed(path, "cannot write " + path + ": " + std::strerror(err));
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        Notes().Failed(path, "cannot replace " + path + ": " + std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename itself must reach the disk too.
    int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    Notes().Succeeded(path);
#ifdef __EMSCRIPTEN__
    // In the browser the files live in memory until they are copied to IndexedDB (page.js does it,
    // on the page's thread, whichever thread saved).
    MAIN_THREAD_ASYNC_EM_ASM({
        if (Module.velkSyncData) Module.velkSyncData();
    });
#endif
    return true;
}

int RemoveLeftoverTempFiles(const std::string& folder) {
    if (g_writesDisabled) return 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (!IsTempName(name)) continue;
        struct stat st;
        const std::string full = folder + "/" + std::string(name);
        // Files and links only: a folder of such a name is not ours to remove.
        if (::lstat(full.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) continue;
        if (::unlink(full.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool WriteFileAtomic(const std::string& path, const std::string& text, unsigned mode) {
    return WriteFileAtomic(path, std::vector<uint8_t>(text.begin(), text.end()), mode);
}

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path) {
    // Plain reads: a stream would throw on a folder of that name, and a FIFO must not block us.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[16384];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return bytes;
}

std::optional<std::string> ReadFileText(const std::string& path) {
    auto bytes = ReadFileBytes(path);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace velk
