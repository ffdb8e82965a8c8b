// A stand-in for `velk --headless --verify-replay FILE --data-dir DIR [--ticket-seed N
// --ticket-stage S --ticket-balls B]` that keeps to the verifier's contract but takes its verdict
// from the file's first word, so the server's side can be tried without the game:
//   play SCORE TURNS   a replay that plays through      refuse TEXT   one that does not
//   spin               burns CPU forever                hog           allocates without end
//   sleep              waits forever                    chatter       answers on two lines
//   lie                says verified, exits as refused  probe PORT    reports what it was given
//   wait GATE SCORE TURNS   makes GATE.started, plays once GATE exists
//   old                a replay another version of the game made
//   seeded SEED STAGE BALLS SCORE TURNS   plays through only from that ticket's start
//   limits             refuses, naming its CPU limit, its nice value and the ticket it was given
//   note FILE NAME SCORE TURNS   adds the line NAME to FILE, then plays through
//   log FILE GATE NAME SCORE TURNS   adds "start NAME PID" to FILE, waits for GATE, adds "done NAME PID", plays
// A replay file ("VELKRPLY", format 1, a zlib stream) is read too when its stream is one stored
// block: the text inside, past its `0 setup` lines.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

int Refuse(const std::string& reason) {
    std::printf("{\"verified\":false,\"reason\":\"%s\"}\n", reason.c_str());
    return 3;
}

// What the server gave this run, as words the test can look for.
std::string Probe(int port, const std::string& dataDir) {
    std::string out;
    char c;
    const ssize_t n = read(0, &c, 1);  // before anything else is opened
    out += n < 0 && errno == EBADF ? "stdin=closed" : n == 0 ? "stdin=empty" : "stdin=open";
    int vars = 0;
    bool service = false;
    for (char** e = environ; *e; ++e) {
        ++vars;
        const std::string v = *e;
        if (v.find("URL") != std::string::npos || v.find("SERVICE") != std::string::npos ||
            v.find("proxy") != std::string::npos || v.find("PROXY") != std::string::npos) {
            service = true;
        }
    }
    out += service ? " env=service" : " env=clean";
    out += " vars=" + std::to_string(vars);
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    out += s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? " net=reached"
                                                                                      : " net=none";
    if (s >= 0) close(s);
    // The data folder is ours to write, and sits in the folder the run started in.
    std::ofstream(dataDir + "/written.txt") << "x";
    char cwd[4096];
    const std::string here = getcwd(cwd, sizeof cwd) ? cwd : "";
    out += std::ifstream(dataDir + "/written.txt").good() ? " data=writable" : " data=readonly";
    out += dataDir.rfind(here + "/", 0) == 0 ? " cwd=parent" : " cwd=elsewhere";
    out += " fds=";
    int open = 0;
    for (int fd = 3; fd < 1024; ++fd) open += fcntl(fd, F_GETFD) != -1;
    out += std::to_string(open);
    return out;
}

}  // namespace

// The start the command line gave: three flags together, or none.
struct Start {
    bool given = false;
    std::string seed, stage, balls;
};

bool ParseStart(int argc, char** argv, Start* start) {
    if (argc == 6) return true;
    if (argc != 12) return false;
    for (int i = 6; i < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        std::string* into = flag == "--ticket-seed"    ? &start->seed
                            : flag == "--ticket-stage" ? &start->stage
                            : flag == "--ticket-balls" ? &start->balls
                                                       : nullptr;
        if (!into || !into->empty() || value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
            return false;
        *into = value;
    }
    start->given = !start->seed.empty() && !start->stage.empty() && !start->balls.empty();
    return start->given;
}

// The file's text: as it is, or inside a replay file's one stored deflate block.
std::string TextOf(const std::string& bytes) {
    static const std::string kMagic = std::string("VELKRPLY") + '\x01';
    if (bytes.compare(0, kMagic.size(), kMagic) != 0) return bytes;
    // The zlib header (2 bytes), the block's header (1 byte and its length twice), the text, Adler-32.
    const size_t at = kMagic.size() + 2 + 5;
    if (bytes.size() < at + 4) return "";
    std::stringstream in(bytes.substr(at, bytes.size() - at - 4));
    std::string text, line;
    while (std::getline(in, line)) {
        if (line.rfind("0 setup ", 0) != 0) text += line + "\n";
    }
    return text;
}

int main(int argc, char** argv) {
    Start start;
    if (argc < 6 || std::string(argv[1]) != "--headless" || std::string(argv[2]) != "--verify-replay" ||
        std::string(argv[4]) != "--data-dir" || !ParseStart(argc, argv, &start)) {
        std::fprintf(stderr,
                     "usage: velk --headless --verify-replay FILE --data-dir DIR "
                     "[--ticket-seed N --ticket-stage S --ticket-balls B]\n");
        return 2;
    }
    std::ifstream file(argv[3], std::ios::binary);
    if (!file) return Refuse("cannot read the replay");
    std::stringstream raw;
    raw << file.rdbuf();
    file.close();
    std::stringstream text(TextOf(raw.str()));
    std::string mode;
    text >> mode;
    if (mode == "play") {
        long long score = -1, turns = -1;
        text >> score >> turns;
        if (score < 0 || turns < 0) return Refuse("a broken play line");
        std::printf("{\"verified\":true,\"score\":%lld,\"turns\":%lld}\n", score, turns);
        return 0;
    }
    if (mode == "old") {
        std::printf("{\"verified\":false,\"reason\":\"made by velk 0.0.1\",\"otherVersion\":true}\n");
        return 3;
    }
    if (mode == "refuse") {
        std::string reason;
        std::getline(text >> std::ws, reason);
        return Refuse(reason);
    }
    if (mode == "spin") {
        volatile unsigned long long n = 0;
        for (;;) n = n + 1;
    }
    if (mode == "hog") {
        std::vector<char*> blocks;
        for (;;) {
            // Without a cap it stops by itself at 2 GiB rather than take the machine's memory.
            if (blocks.size() >= 2048)
                return Refuse("no cap met after " + std::to_string(blocks.size()) + " MiB");
            char* block = static_cast<char*>(std::malloc(1 << 20));
            if (!block) return Refuse("out of memory after " + std::to_string(blocks.size()) + " MiB");
            std::memset(block, 1, 1 << 20);
            blocks.push_back(block);
        }
    }
    if (mode == "sleep") {
        for (;;) pause();
    }
    if (mode == "chatter") {
        std::printf(
            "{\"verified\":true,\"score\":1,\"turns\":1}\n{\"verified\":true,\"score\":1,\"turns\":1}\n");
        return 0;
    }
    if (mode == "lie") {
        std::printf("{\"verified\":true,\"score\":10,\"turns\":1}\n");
        return 3;
    }
    if (mode == "wait") {
        std::string gate;
        long long score = -1, turns = -1;
        text >> gate >> score >> turns;
        std::ofstream(gate + ".started") << "x";
        while (access(gate.c_str(), F_OK) != 0) usleep(5000);
        std::printf("{\"verified\":true,\"score\":%lld,\"turns\":%lld}\n", score, turns);
        return 0;
    }
    if (mode == "log") {
        std::string log, gate, name;
        long long score = -1, turns = -1;
        text >> log >> gate >> name >> score >> turns;
        auto note = [&](const char* what) {
            const std::string line = std::string(what) + " " + name + " " + std::to_string(getpid()) + "\n";
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (fd >= 0 && write(fd, line.data(), line.size()) < 0) {}
            if (fd >= 0) close(fd);
        };
        note("start");
        while (access(gate.c_str(), F_OK) != 0) usleep(5000);
        note("done");
        std::printf("{\"verified\":true,\"score\":%lld,\"turns\":%lld}\n", score, turns);
        return 0;
    }
    if (mode == "seeded") {
        std::string seed, stage, balls;
        long long score = -1, turns = -1;
        text >> seed >> stage >> balls >> score >> turns;
        if (score < 0 || turns < 0) return Refuse("a broken seeded line");
        if (!start.given || start.seed != seed || start.stage != stage || start.balls != balls) {
            return Refuse("played from another start: seed " + (start.given ? start.seed : "none") + " stage " +
                          start.stage + " balls " + start.balls);
        }
        std::printf("{\"verified\":true,\"score\":%lld,\"turns\":%lld}\n", score, turns);
        return 0;
    }
    if (mode == "limits") {
        rlimit cpu{};
        getrlimit(RLIMIT_CPU, &cpu);
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, 0);
        return Refuse("cpu=" + std::to_string(static_cast<long long>(cpu.rlim_cur)) + " nice=" + std::to_string(nice) +
                      " ticket=" + (start.given ? start.seed + "/" + start.stage + "/" + start.balls : "none"));
    }
    if (mode == "note") {
        std::string path, name;
        long long score = -1, turns = -1;
        text >> path >> name >> score >> turns;
        std::ofstream(path, std::ios::app) << name << "\n";
        std::printf("{\"verified\":true,\"score\":%lld,\"turns\":%lld}\n", score, turns);
        return 0;
    }
    if (mode == "probe") {
        int port = 0;
        text >> port;
        return Refuse(Probe(port, argv[5]));
    }
    return Refuse("unknown mode " + mode);
}
