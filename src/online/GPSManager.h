// The online-services controller: signs the player in at every creation, reports each finished
// game's score to the leaderboard, opens the service's leaderboard screen, and copies the player
// record to the saved game "Velk_UserData" and back, restarting the scene with a loaded copy.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/services/gameservice/GameService.h"

namespace velk {

// The service's identifiers (settings): only leaderboard_rank is used.
struct GPGSIds {
    static const std::string& leaderboard_rank();
    static const std::string& leaderboard_ranking();
    static const std::string& achievement___level_1();
    static const std::string& achievement___level_2();
    static const std::string& achievement___level_3();
    static const std::string& achievement___level_4();
    static const std::string& achievement___level_5();
};

class GPSManager : public Behaviour<GPSManager> {
public:
    static inline const std::string FILE_NAME = "Velk_UserData";
    // The same value as GPGSIds::leaderboard_rank().
    static const std::string& LEADERBOARD_ID();

    static GPSManager* Instance() { return inst; }
    static void ResetStatics();

    std::string m_SaveDataName;

    void UpdateScore(int score, GameProof proof = {});
    void OnShowLeaderBoard();
    void GoogleSaveMyData();
    void LoadSavedGames();
    void GoogleLoadData(const std::string& text);

    void Awake() override;
    void Start() override;
    // The online-services page shows the service's sign-in state; it follows every change.
    void Update() override;
    void OnDestroy() override;
    const char* StateName() const override { return "GPSManager"; }
    void WriteState(StateWriter& out) const override;

    // The read's completion (public so that tests can hand it a status and bytes).
    void OnSavedGameDataReadComplete(SavedGameRequestStatus status, const std::vector<uint8_t>& data);

private:
    // Replaces the record with the payload's text, saves it, clears the pool and reloads the scene.
    void ApplyPayloadText(const std::string& text);
    // The state the page was last told: -1 not yet, 0 signed out, 1 signed in.
    int m_shownSignedIn = -1;
    static inline GPSManager* inst = nullptr;
};

}  // namespace velk
