// A game's replay, in one place: what a game starts from (its ticket, its start state), keeping
// each finished game's replay and numbering the kept ones, handing the replay to the service
// with the score, and playing one back (watching, --replay, --verify-replay). A replay starts at
// its game, never at a launch: nothing a launch shows or counts can change what it plays.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "app/Options.h"
#include "platform/automation/Script.h"
#include "platform/services/gameservice/GameTicket.h"

namespace velk {

class App;

class GameReplays {
  public:
    // A kept replay's game starts at this frame of its run, when the launch behind it has settled;
    // none starts earlier.
    static constexpr int64_t kGameStartFrame = 61;
    static constexpr int kKept = 20;
    static constexpr const char* kSuffix = ".velkreplay";
    // A game suspended and resumed more often than this goes unverified.
    static constexpr int kMaxResumes = 16;

    // The settings that change how a game plays, which recordings and replays carry.
    static bool IsRecordedSetting(const std::string& key);

    explicit GameReplays(App& app);
    ~GameReplays();
    GameReplays(const GameReplays&) = delete;
    GameReplays& operator=(const GameReplays&) = delete;

    // --replay / --verify-replay: reads the file and fits the run's options to it; false with the
    // reason in `error` when it cannot be played.
    bool Load(const std::string& path, std::string* error);
    bool otherVersion() const { return m_otherVersion; }
    // The folder a replay plays in, filled with the data files its game started from.
    bool MakeScratchFolder(std::string* error);
    const std::string& scratchFolder() const { return m_scratchDir; }

    // Hooks the play field's game start and end (and, when recording, the service's tickets).
    void Install();
    // How the run began, for its recording: what the game reads at the start.
    ScriptSetup SessionSetup() const;
    // Called as a frame's input is read: a replay starts its game at its frame.
    void BeforeInterface();

    // A run of --replay or --verify-replay: the game it played to its end, once it has.
    struct FinishedGame {
        long frame = 0;
        int score = 0;
        int turns = 0;
        bool resumed = false;
    };
    const std::optional<FinishedGame>& replayedGame() const { return m_replayedGame; }
    // A replay's game as it was last suspended (written to its suspended-game file), while it went on.
    const std::optional<AppOptions::SavePoint>& lastSave() const { return m_lastSave; }
    // How far a replay has played its game, 0 at its start to 1 at its end.
    float Progress() const;
    bool Loading() const;
    // A replay in a window whose game stands paused: those frames run unwatched.
    bool Skipping() const;
    // A replay whose game has ended, or whose input has: the viewer shows its end.
    bool Ended() const;
    float LoadProgress() const;
    // Where the last finished game's replay was kept; empty before one.
    const std::string& lastReplayPath() const { return m_lastReplay; }
    // Waits until the replay kept beside the suspended game is written as of the last save.
    void FinishResumeFile();
    // The ticket the game now going on was started from, when it had one.
    const std::optional<GameTicket>& currentTicket() const { return m_ticket; }
    // Plays the last game's replay in another velk, in a scratch folder, and waits for it.
    bool WatchLast();
    // The game's own check of a replay before its score is sent: empty when the replay plays from
    // its ticket to `score`, else why not. Runs the verifier at low priority and waits for it.
    std::string CheckReplay(int64_t score, const GameProof& proof) const;

  private:
    void OnGameStarted();
    // Tells the service which starts the next game may have, when that changes.
    void WishTickets();
    GameProof OnGameFinished(int score, int turns);
    void OnGameSaved(const std::vector<uint8_t>& pause, bool resumable);
    // The writer of the replay kept beside the suspended game, on a thread of its own.
    void WriteResumeFiles();
    void OnGameResumed();
    // Where the replay of the game so far is kept beside its suspended-game file.
    std::string ResumeFilePath() const;
    // The replay's text of the game going on, up to `end`; empty when none can be made.
    std::string ReplayText(long end) const;
    // The replay's bytes as written to replays/; empty when none could be kept.
    std::string Keep();
    std::string NextReplayPath();

    App& m_app;
    bool m_otherVersion = false;
    std::string m_scratchDir;
    long m_gameStartFrame = 0;
    ScriptSetup m_gameSetup;  // what the running game started from: its replay begins there
    std::optional<GameTicket> m_ticket;
    bool m_givenTicketUsed = false;
    int m_wishedBalls = -1, m_wishedStageStart = -1;  // --ticket: only the first game that fits takes it
    bool m_gameResumed = false;
    // The resumed game's replay up to its suspension and the random state it had then, from the
    // file kept beside the suspended game; none when that file did not fit the game resumed.
    std::optional<ScriptSetup::Resume> m_resumedFrom;
    int m_resumedDepth = 0;  // how many suspensions that replay holds
    std::optional<AppOptions::SavePoint> m_lastSave;
    struct ResumeWrite {
        std::string path, head, text;  // no text: the file goes
    };
    std::mutex m_writeMutex;
    std::condition_variable m_writeReady, m_writeDone;
    std::optional<ResumeWrite> m_pendingWrite;
    bool m_writing = false, m_stopWriting = false;
    std::thread m_writer;
    std::atomic<bool> m_resumeFileFailing = false;  // said once until writing it works again
    bool m_recorderForgot = false;  // earlier games' input is gone: no whole-run replay can be made
    // Replaying: the game is started by the replay itself; the launch's own game start is not it.
    bool m_startingReplayedGame = false;
    bool m_replayGameStarted = false;
    std::optional<FinishedGame> m_replayedGame;
    std::string m_lastReplay;
};

// --verify-replay: prints one line of JSON; 0 verified, 3 not, 2 when this machine could not tell.
int VerifyReplay(const AppOptions& options);

}  // namespace velk
