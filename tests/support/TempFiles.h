// For tests of saving: whether a write left its temporary file, and writes that fail as on a full disk.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace velk::test {

// Any "<path>.tmp" (older writers) or "<path>.tmp-XXXXXX" beside `path`.
inline bool HasTempFileOf(const std::string& path) {
    const std::filesystem::path p(path);
    std::error_code ec;
    const std::string prefix = p.filename().string() + ".tmp";
    for (const auto& entry : std::filesystem::directory_iterator(p.parent_path(), ec)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// While alive, no file of this process can grow past 0 bytes: every write of data fails with
// EFBIG, as one would on a full disk, whoever the user is (a read-only folder binds all but root).
class WritesFail {
  public:
    WritesFail() {
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit none = m_old;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~WritesFail() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    WritesFail(const WritesFail&) = delete;
    WritesFail& operator=(const WritesFail&) = delete;

  private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = nullptr;
};

}  // namespace velk::test
