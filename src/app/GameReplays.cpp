// Replays of games: kept from a live run, played back from a file, checked for the service.
#include "app/GameReplays.h"

#include <spawn.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>

#include "app/App.h"
#include "gamecore/FN.h"
#include "frontend/UIManager.h"
#include "online/GPSManager.h"
#include "persistence/SaveDataManager.h"
#include "platform/automation/ReplayFile.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/engine/Engine.h"
#include "platform/engine/WindowEvents.h"
#include "platform/io/AtomicFile.h"
#include "platform/io/Json.h"
#include "platform/render/RenderDevice.h"
#include "platform/services/AppServices.h"
#include "platform/services/Settings.h"
#include "platform/services/gameservice/GameService.h"
#include "playfield/GameManager.h"

namespace velk {

namespace {
// The settings that change how a game plays, kept in recordings; the rest (links, paths, the
// link code, which is a secret) are the machine's own.
constexpr const char* kRecordedSettings[] = {"ads.fill", "ads.rewardedSeconds", "service.backend", "service.player"};
// A replay plays alone: no service but the local one in its scratch folder, no fetches, no cache.
const std::pair<const char*, const char*> kReplaySettings[] = {
    {"service.url", ""}, {"service.linkCode", ""}, {"service.db", ""}, {"version.url", ""}, {"art.cache", "off"}};

// The suspended-game file's name in the data folder, as replays carry it.
std::string PauseFileName() { return GameManager::m_SaveDataFile.substr(1); }

// Files of the data folder a recording carries: what the game reads at the start.
bool IsRecordedDataFile(const std::string& name) {
    if (!IsScriptWord(name) || !IsRecordedFileName(name)) return false;
    if (name == "velk.lock" || name.rfind("velk.log", 0) == 0 || name.rfind("gameservice.sqlite", 0) == 0) return false;
    // Settings travel as the few that change play, never as the file (links, paths, a link code);
    // nor do the service's files: the account's token is a secret, and a replay is shown to anyone.
    if (name == "settings.json" || name.rfind("service-", 0) == 0) return false;
    // The replay kept beside a suspended game travels inside the replay that resumes it.
    if (name == PauseFileName() + ".replay") return false;
    return name.find(".tmp-") == std::string::npos;
}

// A folder of its own under `base`, removed with all it holds when this goes.
class ScratchFolder {
  public:
    ScratchFolder(const std::filesystem::path& base, const char* prefix) {
        std::error_code ec;
        std::filesystem::create_directories(base, ec);
        std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data())) m_path = std::move(pattern);
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    bool ok() const { return !m_path.empty(); }
    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
};

// The start a game would ask a ticket for: the stage (0, or the stage start the record offers)
// and the owned ball types.
int OwnedBalls() { return Record().m_BallData & ((1 << GameManager::kBallTypeCount) - 1); }

// Runs the process `args` and returns its standard output (a few KiB at most); -1 when it could
// not be started. `nice` runs it at the lowest priority.
int RunForOutput(const std::vector<std::string>& args, std::string* output, bool nice) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1;
    }
    // The child cannot lower itself before exec with posix_spawn; it is lowered at once after.
    if (nice) setpriority(PRIO_PROCESS, static_cast<id_t>(child), 19);
    char buf[1024];
    for (;;) {
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (output->size() < 8192) output->append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
}  // namespace

bool GameReplays::IsRecordedSetting(const std::string& key) {
    return std::find(std::begin(kRecordedSettings), std::end(kRecordedSettings), key) != std::end(kRecordedSettings);
}

GameReplays::GameReplays(App& app) : m_app(app) {}

GameReplays::~GameReplays() {
    // The last suspension's replay is written out before the app goes.
    {
        std::lock_guard lock(m_writeMutex);
        m_stopWriting = true;
    }
    m_writeReady.notify_one();
    if (m_writer.joinable()) m_writer.join();
    if (!m_scratchDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_scratchDir, ec);
    }
}

bool GameReplays::Load(const std::string& path, std::string* error) {
    ReplayLoadResult r = LoadReplay(path);
    if (!r.ok()) {
        *error = r.error;
        return false;
    }
    if (r.setup.version != VELK_VERSION) {
        *error = path + ": made by velk " + ScriptQuote(r.setup.version) + ", this is velk " VELK_VERSION;
        m_otherVersion = true;
        return false;
    }
    // A game alone starts at its own frame; a resumed game's replay is its whole run.
    if (r.setup.gameState && *r.setup.gameStart < kGameStartFrame) {
        *error = path + ": its game starts at frame " + std::to_string(*r.setup.gameStart) +
                 ", before the launch behind it has settled (frame " + std::to_string(kGameStartFrame) + ")";
        return false;
    }
    AppOptions& options = m_app.m_options;
    if (r.setup.resumes) {
        // Only a run from its launch resumes: the suspended game comes up as the app starts.
        if (r.setup.gameState) {
            *error = path + ": a replay that starts at its game resumes no suspended game";
            return false;
        }
        const auto pause = std::find_if(r.setup.files.begin(), r.setup.files.end(),
                                        [](const auto& f) { return f.first == PauseFileName(); });
        if (pause == r.setup.files.end()) {
            *error = path + ": it resumes a suspended game but carries no suspended-game file";
            return false;
        }
        // Verifying part by part: this part resumes exactly what the part before it left.
        if (const auto& from = options.resumeFrom) {
            if (std::vector<uint8_t>(pause->second.begin(), pause->second.end()) != from->pause) {
                *error = path + ": the suspended game it resumes is not the one its game was suspended as";
                return false;
            }
            if (r.setup.resumes->random != from->random) {
                *error = path + ": the random state it resumes with is not the one its game was suspended with";
                return false;
            }
        }
    } else if (options.ticket && !r.setup.gameState) {
        // A ticket's game starts from the ticket: a whole run would start it from the run's own seed.
        *error = path + ": a game scored from a ticket is replayed from its own start, and this replay has none";
        return false;
    }
    // The picture it is drawn into stays of a sane size whatever the file says.
    const double pixels = double(r.setup.width ? r.setup.width : options.width) *
                          double(r.setup.height ? r.setup.height : options.height) *
                          double(r.setup.density ? r.setup.density : 1.0f) * double(r.setup.density ? r.setup.density : 1.0f);
    if (pixels > 16.0 * 1024 * 1024) {
        *error = path + ": its picture of " + std::to_string(long(pixels)) + " pixels is too large";
        return false;
    }
    m_app.m_inputSetup = std::move(r.setup);
    m_app.m_inputActions = std::move(r.actions);
    const ScriptSetup& setup = m_app.m_inputSetup;
    // The recording decides how the run begins; a replay's file is not trusted with more.
    options.seed = setup.seed;
    if (setup.width != 0) {
        options.width = setup.width;
        options.height = setup.height;
    }
    options.lang = setup.lang;
    std::vector<std::pair<std::string, std::string>> settings;
    for (const auto& kv : setup.settings) {
        if (IsRecordedSetting(kv.first)) {
            settings.push_back(kv);
        } else {
            LogWarning(path + ": the setting " + ScriptQuote(kv.first) + " is not one a replay sets; ignored");
        }
    }
    for (const auto& [key, value] : kReplaySettings) settings.emplace_back(key, value);
    options.settings = std::move(settings);
    // Up to the game's end; a window stays on the result until the viewer closes it.
    const long end = *setup.gameEnd + 1;
    if (options.headless) options.frames = options.frames >= 0 ? std::min(options.frames, end) : end;
    return true;
}

bool GameReplays::MakeScratchFolder(std::string* error) {
    std::error_code ec;
    const AppOptions& options = m_app.m_options;
    const std::filesystem::path base =
        options.dataDir.empty() ? std::filesystem::temp_directory_path(ec) : std::filesystem::path(options.dataDir);
    std::filesystem::create_directories(base, ec);
    std::string pattern = (base / "velk-replay-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        *error = "cannot make a folder to replay in under " + base.string();
        return false;
    }
    m_scratchDir = pattern;
    for (const auto& [name, bytes] : m_app.m_inputSetup.files) {
        if (!IsRecordedDataFile(name)) continue;
        if (!WriteFileAtomic(m_scratchDir + "/" + name, bytes)) {
            *error = "cannot write the replay's " + name + " into " + m_scratchDir;
            return false;
        }
    }
    return true;
}

ScriptSetup GameReplays::SessionSetup() const {
    const AppOptions& options = m_app.m_options;
    ScriptSetup s;
    s.version = VELK_VERSION;
    s.seed = m_app.m_seedUsed;
    s.wallClock = m_app.m_wallClockStart;
    s.width = options.width;
    s.height = options.height;
    if (m_app.m_device && m_app.m_device->PixelDensity() != 1.0f) s.density = m_app.m_device->PixelDensity();
    if (IsScriptWord(options.lang)) s.lang = options.lang;
    for (const auto& [key, value] : Settings::All()) {
        if (IsRecordedSetting(key) && IsScriptWord(value)) s.settings.emplace_back(key, value);
    }
    // What the game reads at the start, so a replay starts where this run started.
    std::error_code ec;
    std::vector<std::string> names;
    const std::string folder = m_app.m_services->DataFolder();
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && IsRecordedDataFile(name) && entry.file_size(ec) <= kScriptMaxFileBytes) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    size_t total = 0;
    for (const std::string& name : names) {
        std::optional<std::vector<uint8_t>> bytes = ReadFileBytes(folder + "/" + name);
        if (!bytes) continue;
        // What a replay may carry; past it the recording would be one no replay reader takes.
        if (s.files.size() >= kScriptMaxFiles || total + bytes->size() > kScriptMaxFilesBytes) {
            LogWarning("the recording leaves out " + name + ": the data folder holds more than a replay carries");
            continue;
        }
        total += bytes->size();
        s.files.emplace_back(name, std::string(bytes->begin(), bytes->end()));
    }
    return s;
}

void GameReplays::Install() {
    AppServices::GameWatch watch;
    watch.started = [this] { OnGameStarted(); };
    watch.resumed = [this] { OnGameResumed(); };
    watch.saved = [this](const std::vector<uint8_t>& pause, bool resumable) { OnGameSaved(pause, resumable); };
    watch.finished = [this](int score, int turns) { return OnGameFinished(score, turns); };
    watch.canWatchLast = [this] { return !m_app.replaying() && !m_lastReplay.empty(); };
    watch.watchLast = [this] { WatchLast(); };
    m_app.m_services->SetGameWatch(std::move(watch));
}

void GameReplays::BeforeInterface() {
    if (!m_app.replaying()) {
        WishTickets();
        return;
    }
    if (!m_app.m_inputSetup.gameState) return;
    const int64_t start = *m_app.m_inputSetup.gameStart;
    if (m_startingReplayedGame && m_app.frame() > start) {
        m_startingReplayedGame = false;
        m_app.Fail("the replay's game did not start");
        return;
    }
    if (m_replayGameStarted || m_app.frame() != start) return;
    UIManager* ui = UIManager::Instance();
    if (!ui) {
        m_app.Fail("the replay's game cannot start: the scene has no screens");
        return;
    }
    const ScriptSetup::GameState& g = *m_app.m_inputSetup.gameState;
    int stage = g.stage;
    if (const auto& ticket = m_app.m_options.ticket) {
        // The ticket's start, never the replay's: the owned balls set how rows are made.
        stage = ticket->stage;
        Record().m_BallData = ticket->balls;
        if (GameManager* gm = GameManager::Instance()) gm->SetBallSprite(GameManager::m_SelectBallType);
    }
    // The game starts now, or as the play field first wakes later in this frame.
    m_startingReplayedGame = true;
    ui->StartReplayedGame(stage);
}

void GameReplays::OnGameStarted() {
    m_gameStartFrame = m_app.frame();
    m_gameResumed = false;
    m_resumedFrom.reset();
    m_resumedDepth = 0;
    if (m_app.replaying()) {
        // Only the game the replay itself starts is its game.
        if (!m_startingReplayedGame) return;
        m_startingReplayedGame = false;
        m_replayGameStarted = true;
        // Everything the game plays from, as the game had it when it started; the random source
        // from the ticket's seed when a ticket is given.
        const ScriptSetup::GameState& g = *m_app.m_inputSetup.gameState;
        if (const auto& ticket = m_app.m_options.ticket) Random::Seed(ticket->seed);
        else Random::SetState(g.random);
        Time::Restore(g.gameTime, g.fixedTime, g.realTime);
        if (m_app.m_engine) m_app.m_engine->SetStepBacklog(g.stepBacklog);
        return;
    }
    if (!m_app.m_recorder) return;
    // A game started on the play screen is one the player plays: it takes a ticket when one is
    // ready for its start, and its random source starts from the ticket's seed.
    m_ticket.reset();
    GameService* service = m_app.m_gameService.get();
    const UIManager* ui = UIManager::Instance();
    const std::string& board = GPSManager::LEADERBOARD_ID();
    if (ui && ui->m_CurrentScene == eGameScene) {
        const auto& given = m_app.m_options.ticket;
        if (given && !m_givenTicketUsed && given->stage == GameManager::m_StartStage && given->balls == OwnedBalls()) {
            m_givenTicketUsed = true;
            m_ticket = GameTicket{given->id, board, given->seed, given->stage, given->balls};
        } else if (service) {
            m_ticket = service->TakeTicket(board, GameManager::m_StartStage, OwnedBalls());
        }
        if (m_ticket) Random::Seed(m_ticket->seed);
    }
    m_gameSetup = SessionSetup();
    m_gameSetup.gameState = ScriptSetup::GameState{Random::State(), Time::timeAsDouble(), Time::fixedTime(),
                                                   Time::realtimeAsDouble(),
                                                   m_app.m_engine ? m_app.m_engine->stepBacklog() : 0.0,
                                                   GameManager::m_StartStage};
}

void GameReplays::WishTickets() {
    // Only a change is told: a frame in steady play asks nothing of the service.
    GameService* service = m_app.m_gameService.get();
    if (!service || !m_app.m_recorder) return;
    const int best = Record().m_MaxStage;
    const int stageStart = best >= FN::SKIPSTAGE ? UIManager::UserStartStage(best) : 0;
    const int balls = OwnedBalls();
    if (m_wishedBalls == balls && m_wishedStageStart == stageStart) return;
    m_wishedBalls = balls;
    m_wishedStageStart = stageStart;
    // A ticket ready for each start the next game may have: from the first stage, or the stage start.
    const std::string& board = GPSManager::LEADERBOARD_ID();
    service->WantTicket(board, 0, balls);
    if (stageStart > 0) service->WantTicket(board, stageStart, balls);
}

GameProof GameReplays::OnGameFinished(int score, int turns) {
    if (m_app.replaying()) {
        const bool inGame = m_app.m_inputSetup.gameState ? m_replayGameStarted
                                                         : m_app.frame() >= *m_app.m_inputSetup.gameStart;
        if (inGame && !m_replayedGame) {
            m_replayedGame = FinishedGame{m_app.frame(), score, turns, m_gameResumed};
            // The verifier has its answer; a player watching sees the result in real time whatever
            // the speed, until leaving or watching again.
            if (!m_app.m_options.verifyReplayFile.empty()) m_app.m_quit = true;
            else if (m_app.m_replayClock && !m_app.m_options.headless) m_app.m_replayClock->SetSpeed(1);
        }
        return {};
    }
    GameProof proof;
    std::string replay = Keep();
    // A game resumed without the replay of its start has nothing a verifier can bear out.
    if ((!m_gameResumed || m_resumedFrom) && m_ticket && !replay.empty()) {
        proof.ticket = m_ticket;
        proof.replay.assign(replay.begin(), replay.end());
    }
    m_ticket.reset();
    // The next game's replay starts at its own start; without a recording to write, nothing
    // before this frame is needed again.
    if (m_app.m_recorder && m_app.m_recorder->Path().empty()) {
        m_app.m_recorder->ForgetBefore(m_app.frame());
        m_recorderForgot = true;
    }
    return proof;
}

std::string GameReplays::NextReplayPath() {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(m_app.m_services->DataFolder()) / "replays";
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::vector<long> kept;
    const size_t suffix = std::strlen(kSuffix);
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != 6 + suffix || name.substr(6) != kSuffix) continue;
        if (!std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= '0' && c <= '9'; })) continue;
        kept.push_back(std::stol(name.substr(0, 6)));
    }
    // The numbers go round after 999999: the oldest is the one after the widest gap, going round.
    constexpr long kNumbers = 1000000;
    std::sort(kept.begin(), kept.end());
    size_t oldest = 0;
    long widest = -1;
    for (size_t i = 0; i < kept.size(); ++i) {
        const long prev = kept[(i + kept.size() - 1) % kept.size()];
        const long gap = (kept[i] - prev + kNumbers) % kNumbers;
        if (gap > widest) {
            widest = gap;
            oldest = i;
        }
    }
    std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(oldest), kept.end());
    const long number = kept.empty() ? 1 : (kept.back() + 1) % kNumbers;
    auto fileName = [](long n) {
        char name[32];
        std::snprintf(name, sizeof name, "%06ld%s", n, kSuffix);
        return std::string(name);
    };
    // Room for the new one: the oldest go.
    kept.push_back(number);
    for (size_t i = 0; i + kKept < kept.size(); ++i) fs::remove(dir / fileName(kept[i]), ec);
    return (dir / fileName(number)).string();
}

std::string GameReplays::ReplayText(long end) const {
    if (!m_app.m_recorder) return {};
    const bool whole = m_gameResumed || !m_gameSetup.gameState;
    if (whole && m_recorderForgot) return {};
    // A resumed game is this run from its launch, with the replay of the game up to its suspension
    // when it was kept; without that, no verifier accepts it.
    if (whole) return m_app.m_recorder->TextWithGame(m_gameStartFrame, end, m_resumedFrom);
    // The game alone, from its own start: the launch it came after is no part of it, nor the
    // suspended game it did not resume.
    ScriptSetup setup = m_gameSetup;
    std::erase_if(setup.files, [](const auto& f) { return f.first == PauseFileName(); });
    return m_app.m_recorder->GameText(std::move(setup), m_gameStartFrame, end, kGameStartFrame, {});
}

std::string GameReplays::ResumeFilePath() const {
    return m_app.m_services->DataFolder() + GameManager::m_SaveDataFile + ".replay";
}

void GameReplays::OnGameSaved(const std::vector<uint8_t>& pause, bool resumable) {
    if (m_app.replaying()) {
        // The verifier of a resumed game takes the last suspension of the part before it.
        const bool inGame = m_replayGameStarted || m_gameResumed;
        if (resumable && inGame && !m_replayedGame) m_lastSave = AppOptions::SavePoint{pause, Random::State()};
        return;
    }
    // A look-ahead copy keeps nothing: its folder is the real game's.
    if (!m_app.m_recorder || !m_app.m_services->DataFolderReady() || FileWritesDisabled()) return;
    // A resumed game without its start, or past the suspensions a replay holds, cannot be verified.
    const bool keep = resumable && (!m_gameResumed || m_resumedFrom) && m_resumedDepth < kMaxResumes;
    ResumeWrite job;
    job.path = ResumeFilePath();
    if (keep) job.text = ReplayText(m_app.frame());
    if (!job.text.empty()) {
        // A line saying what it belongs to, then the replay: it is used only with the very
        // suspended game it was kept with.
        JsonValue head = JsonValue::Object();
        head.Add("version", JsonValue::String(VELK_VERSION));
        std::string pauseHex;
        AppendHex(pauseHex, std::string_view(reinterpret_cast<const char*>(pause.data()), pause.size()));
        head.Add("pause", JsonValue::String(std::move(pauseHex)));
        head.Add("random", JsonValue::String(Hex64(Random::State())));
        head.Add("resumes", JsonValue::Integer(m_gameResumed ? m_resumedDepth + 1 : 0));
        if (m_ticket) head.Add("ticket", TicketToJsonValue(*m_ticket));
        job.head = WriteJsonCompact(head);
    }
    // Compressing a long game's replay takes milliseconds: it is written beside the play, the
    // newest in place of one not yet begun.
    std::unique_lock lock(m_writeMutex);
    if (!m_writer.joinable()) m_writer = std::thread([this] { WriteResumeFiles(); });
    m_pendingWrite = std::move(job);
    lock.unlock();
    m_writeReady.notify_one();
}

void GameReplays::WriteResumeFiles() {
    std::unique_lock lock(m_writeMutex);
    for (;;) {
        m_writeReady.wait(lock, [this] { return m_pendingWrite || m_stopWriting; });
        if (!m_pendingWrite) return;
        ResumeWrite job = std::move(*m_pendingWrite);
        m_pendingWrite.reset();
        m_writing = true;
        lock.unlock();
        std::error_code ec;
        const std::string replay = job.text.empty() ? std::string() : EncodeReplay(job.text);
        if (replay.empty() || replay.size() > kReplayMaxFileBytes) {
            std::filesystem::remove(job.path, ec);
        } else if (!WriteFileAtomic(job.path, job.head + "\n" + replay)) {
            if (!m_resumeFileFailing) LogWarning("the replay of the suspended game could not be kept in " + job.path);
            m_resumeFileFailing = true;
            std::filesystem::remove(job.path, ec);
        } else {
            m_resumeFileFailing = false;
        }
        lock.lock();
        m_writing = false;
        m_writeDone.notify_all();
    }
}

void GameReplays::FinishResumeFile() {
    std::unique_lock lock(m_writeMutex);
    m_writeDone.wait(lock, [this] { return !m_pendingWrite && !m_writing; });
}

void GameReplays::OnGameResumed() {
    m_gameResumed = true;
    if (m_app.replaying()) {
        const auto& resumes = m_app.m_inputSetup.resumes;
        if (!resumes) return;
        // The game goes on from the state it was suspended with, whatever this launch drew; its
        // owned balls are the ticket's, as at its start.
        Random::SetState(resumes->random);
        if (const auto& ticket = m_app.m_options.ticket) Record().m_BallData = ticket->balls;
        return;
    }
    m_resumedFrom.reset();
    m_resumedDepth = 0;
    if (!m_app.m_recorder) return;
    const std::string path = ResumeFilePath();
    const std::optional<std::string> file = ReadFileText(path);
    if (!file) {
        LogInfo("the resumed game has no replay of its start: its score goes unverified");
        return;
    }
    auto refuse = [&](const std::string& why) {
        LogWarning(path + ": " + why + "; the resumed game's score goes unverified");
    };
    const size_t newline = file->find('\n');
    const JsonParseResult head = ParseJson(file->substr(0, newline == std::string::npos ? 0 : newline));
    if (newline == std::string::npos || !head.ok || head.value.GetKind() != JsonValue::Kind::Object) {
        return refuse("it is not a replay kept beside a suspended game");
    }
    const JsonValue* version = head.value.Find("version");
    if (!version || version->AsString() != VELK_VERSION) return refuse("it was kept by another version");
    const JsonValue* pauseHex = head.value.Find("pause");
    const std::optional<std::string> pause =
        pauseHex && pauseHex->GetKind() == JsonValue::Kind::String ? BytesOfHex(pauseHex->AsString()) : std::nullopt;
    const std::optional<std::string> onDisk = ReadFileText(m_app.m_services->DataFolder() + GameManager::m_SaveDataFile);
    if (!pause || !onDisk || *pause != *onDisk) return refuse("it belongs to another suspension of the game");
    const JsonValue* randomHex = head.value.Find("random");
    uint64_t random = 0;
    const JsonValue* depth = head.value.Find("resumes");
    if (!randomHex || randomHex->GetKind() != JsonValue::Kind::String || !ReadHex64(randomHex->AsString(), random) ||
        !depth || depth->GetKind() != JsonValue::Kind::Integer || depth->AsInteger() < 0 ||
        depth->AsInteger() >= kMaxResumes) {
        return refuse("its random state or its count of suspensions is missing or out of range");
    }
    std::optional<GameTicket> ticket;
    if (const JsonValue* t = head.value.Find("ticket")) {
        ticket = TicketFromJsonValue(*t);
        if (!ticket) return refuse("its game ticket is not whole");
    }
    m_resumedFrom = ScriptSetup::Resume{file->substr(newline + 1), random};
    m_resumedDepth = static_cast<int>(depth->AsInteger());
    // The game goes on from the random state it was suspended with: its verifier resumes it so.
    Random::SetState(random);
    m_ticket = ticket;
    LogInfo("the resumed game goes on from the replay kept beside it" +
            std::string(ticket ? ", with its game ticket" : ""));
}

std::string GameReplays::Keep() {
    // A look-ahead copy keeps nothing: its folder is the real game's.
    if (!m_app.m_recorder || !m_app.m_services->DataFolderReady() || FileWritesDisabled()) return {};
    const std::string text = ReplayText(m_app.frame());
    if (text.empty()) {
        LogInfo("no replay is kept of a game resumed after another game of this run");
        return {};
    }
    const std::string bytes = EncodeReplay(text);
    const std::string path = NextReplayPath();
    if (!WriteFileAtomic(path, bytes)) return {};
    m_lastReplay = path;
    LogInfo("the game's replay is kept in " + path);
    return bytes;
}

float GameReplays::Progress() const {
    const ScriptSetup& s = m_app.m_inputSetup;
    if (!m_app.replaying() || !s.gameStart) return 0;
    const long start = *s.gameStart, end = *s.gameEnd;
    if (m_app.frame() <= start) return 0;
    if (end <= start) return 1;
    return std::min(1.0f, float(m_app.frame() - start) / float(end - start));
}

bool GameReplays::Skipping() const {
    if (!m_app.replaying() || m_app.m_options.headless || !m_app.m_inputSetup.gameStart) return false;
    if (m_app.frame() <= *m_app.m_inputSetup.gameStart || Ended()) return false;
    return Time::timeScale() == 0;
}

bool GameReplays::Ended() const {
    const ScriptSetup& s = m_app.m_inputSetup;
    return m_app.replaying() && s.gameEnd && (m_replayedGame || m_app.frame() > *s.gameEnd);
}

bool GameReplays::Loading() const {
    return m_app.replaying() && m_app.m_inputSetup.gameStart && m_app.frame() < *m_app.m_inputSetup.gameStart;
}

float GameReplays::LoadProgress() const {
    if (!Loading()) return 1;
    return float(m_app.frame()) / float(*m_app.m_inputSetup.gameStart);
}

bool GameReplays::WatchLast() {
    if (m_lastReplay.empty() || !FileExists(m_lastReplay)) return false;
    // Another velk plays it in a scratch folder of its own: nothing of this run can change.
    std::vector<std::string> args = {"velk", "--replay", m_lastReplay, "--assets", m_app.m_assetsDir};
    if (m_app.m_options.headless) args.push_back("--headless");
    if (!m_app.watchDumpFile.empty()) {
        args.push_back("--dump");
        args.push_back(m_app.watchDumpFile);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, m_app.velkBinary.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        LogError("cannot start the replay of " + m_lastReplay);
        return false;
    }
    int status = 0;
    if (m_app.m_options.headless) {
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    } else {
        // The window stays answering the desktop while the other plays; what it is sent meanwhile
        // was meant for the replay, not for this game.
        for (;;) {
            const pid_t done = waitpid(child, &status, WNOHANG);
            if (done == child || (done < 0 && errno != EINTR)) break;
            KeepWindowAnswering(16);
        }
        DiscardWindowEvents();
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        LogWarning("the replay of " + m_lastReplay + " ended with status " + std::to_string(status));
        return false;
    }
    return true;
}

std::string GameReplays::CheckReplay(int64_t score, const GameProof& proof) const {
    if (!proof.ticket || proof.replay.empty()) return "it has no ticket or no replay";
    std::error_code ec;
    const ScratchFolder folder(std::filesystem::temp_directory_path(ec), "velk-check");
    if (!folder.ok()) return "no folder to verify it in";
    const std::string file = folder.path() + "/replay.velkreplay";
    if (!WriteFileAtomic(file, std::string(proof.replay.begin(), proof.replay.end()))) return "it could not be written";
    std::string output;
    const int code = RunForOutput({m_app.velkBinary,
                                   "--headless", "--verify-replay", file, "--data-dir", folder.path(), "--assets",
                                   m_app.m_assetsDir, "--ticket-seed", std::to_string(proof.ticket->seed),
                                   "--ticket-stage", std::to_string(proof.ticket->stage), "--ticket-balls",
                                   std::to_string(proof.ticket->balls)},
                                  &output, true);
    if (code < 0) return "the verifier could not be started";
    const JsonParseResult parsed = ParseJson(output);
    const JsonValue* verified = parsed.ok ? parsed.value.Find("verified") : nullptr;
    if (code != 0 || !verified || verified->GetKind() != JsonValue::Kind::Bool || !verified->AsBool()) {
        const JsonValue* reason = parsed.ok ? parsed.value.Find("reason") : nullptr;
        return reason && reason->GetKind() == JsonValue::Kind::String ? reason->AsString()
                                                                       : "the verifier ended with " + std::to_string(code);
    }
    const JsonValue* played = parsed.value.Find("score");
    if (!played || played->GetKind() != JsonValue::Kind::Integer || played->AsInteger() != score) {
        return "it plays to " +
               (played && played->GetKind() == JsonValue::Kind::Integer ? std::to_string(played->AsInteger())
                                                                        : std::string("no score")) +
               ", not " + std::to_string(score);
    }
    return {};
}

namespace {
// {"verified":false,"reason":WHY}, with "otherVersion":true when that is why.
std::string RefusalLine(std::string why, bool otherVersion = false) {
    JsonValue line = JsonValue::Object();
    line.Add("verified", JsonValue::Bool(false));
    line.Add("reason", JsonValue::String(std::move(why)));
    if (otherVersion) line.Add("otherVersion", JsonValue::Bool(true));
    return WriteJsonCompact(line);
}

// Whatever ends the verifier, its answer is one line: a failed allocation or a broken invariant
// says so rather than dying with nothing on standard output.
constexpr char kOutOfMemoryLine[] = "{\"verified\":false,\"reason\":\"the replay needs more memory than the verifier has\"}\n";
constexpr char kAbortLine[] = "{\"verified\":false,\"reason\":\"the verifier stopped on an internal error\"}\n";
bool g_answered = false;

[[noreturn]] void AnswerAndExit(const char* line, size_t size, int code) {
    if (!g_answered) {
        g_answered = true;
        ssize_t ignored = write(1, line, size);
        static_cast<void>(ignored);
    }
    _exit(code);
}

[[noreturn]] void OnTerminate() {
    std::exception_ptr e = std::current_exception();
    bool outOfMemory = false;
    if (e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (...) {
        }
    }
    if (outOfMemory) AnswerAndExit(kOutOfMemoryLine, sizeof kOutOfMemoryLine - 1, 3);
    AnswerAndExit(kAbortLine, sizeof kAbortLine - 1, 2);
}
}  // namespace

namespace {
// A resumed game's replay holds the replay of the game up to its suspension, which may hold an
// earlier one: the parts, the innermost first, each a whole replay file. Empty with `why` set when
// a part cannot be read.
std::vector<std::string> EarlierParts(const std::string& path, std::string* why) {
    std::vector<std::string> parts;
    ReplayLoadResult top = LoadReplay(path);
    if (!top.ok() || !top.setup.resumes) return parts;
    std::optional<ScriptSetup::Resume> next = std::move(top.setup.resumes);
    top = {};
    while (next) {
        if (parts.size() == static_cast<size_t>(GameReplays::kMaxResumes)) {
            *why = path + ": its game was suspended more than " + std::to_string(GameReplays::kMaxResumes) + " times";
            return {};
        }
        parts.push_back(std::move(next->replay));
        ReplayLoadResult part = DecodeReplay(parts.back(), path + " (its game before a suspension)");
        if (!part.ok()) {
            *why = part.error;
            return {};
        }
        next = std::move(part.setup.resumes);
    }
    std::reverse(parts.begin(), parts.end());
    return parts;
}

// Plays one earlier part of a resumed game, from `from` when it resumed too: the game as it was
// last suspended, or empty with `why` set.
std::optional<AppOptions::SavePoint> PlayEarlierPart(const AppOptions& options, const std::string& bytes,
                                                      std::optional<AppOptions::SavePoint> from, std::string* why) {
    std::error_code ec;
    const ScratchFolder folder(options.dataDir.empty() ? std::filesystem::temp_directory_path(ec)
                                                       : std::filesystem::path(options.dataDir),
                               "velk-part");
    if (!folder.ok()) {
        *why = "no folder to play the game before its suspension in";
        return std::nullopt;
    }
    const std::string file = folder.path() + "/part" + GameReplays::kSuffix;
    if (!WriteFileAtomic(file, bytes)) {
        *why = "the game before its suspension could not be written out";
        return std::nullopt;
    }
    AppOptions o = options;
    o.verifyReplayFile = file;
    o.dataDir = folder.path();
    o.resumeFrom = std::move(from);
    App app(o);
    std::string error;
    if (!app.Init(&error)) {
        *why = error;
        return std::nullopt;
    }
    app.Run();
    if (app.replays().replayedGame()) {
        *why = "its game ends before the suspension its replay resumes";
        return std::nullopt;
    }
    if (!app.replays().lastSave()) {
        *why = !app.exitMessage().empty() ? app.exitMessage() : "its game was never suspended";
        return std::nullopt;
    }
    return app.replays().lastSave();
}
}  // namespace

// The server's check of a submitted game: one line of JSON on stdout, nothing else there.
int VerifyReplay(const AppOptions& givenOptions) {
    std::set_terminate(OnTerminate);
    int code = 3;
    std::string line;
    try {
        // A resumed game is played part by part, each from where the one before it was suspended.
        AppOptions options = givenOptions;
        std::string why;
        const std::vector<std::string> parts = EarlierParts(options.verifyReplayFile, &why);
        for (const std::string& part : parts) {
            options.resumeFrom = PlayEarlierPart(options, part, std::move(options.resumeFrom), &why);
            if (!options.resumeFrom) break;
        }
        if (!why.empty()) {
            g_answered = true;
            std::fputs((RefusalLine(why) + "\n").c_str(), stdout);
            std::fflush(stdout);
            ShutDownPlatform();
            return 3;
        }
        App app(options);
        std::string error;
        if (!app.Init(&error)) {
            // A bad file is the file's fault (3); anything else is this machine's (2).
            code = app.exitCode() == 3 ? 3 : 2;
            // Another version's replay says nothing against its score: the service can take it unverified.
            line = RefusalLine(error, app.replays().otherVersion());
        } else {
            const int run = app.Run();
            const auto& game = app.replays().replayedGame();
            if (game && game->resumed && !options.resumeFrom) {
                line = RefusalLine("the game resumes a suspended game from an earlier run");
            } else if (game && !game->resumed && options.resumeFrom) {
                line = RefusalLine("its game is not the suspended game it says it resumes");
            } else if (game) {
                code = 0;
                JsonValue verified = JsonValue::Object();
                verified.Add("verified", JsonValue::Bool(true));
                verified.Add("score", JsonValue::Integer(game->score));
                verified.Add("turns", JsonValue::Integer(game->turns));
                line = WriteJsonCompact(verified);
            } else {
                const std::string why = !app.exitMessage().empty() ? app.exitMessage()
                                        : run != 0 ? "the replay could not be played"
                                                   : "the game does not end within the replay's input";
                line = RefusalLine(why);
            }
        }
    } catch (const std::bad_alloc&) {
        AnswerAndExit(kOutOfMemoryLine, sizeof kOutOfMemoryLine - 1, 3);
    }
    g_answered = true;
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
    ShutDownPlatform();
    return code;
}

}  // namespace velk
