// The screen flow on the real scene: the back key's rules in order, the stage-start offer, the time
// scale through pause and options, help, options and the launch check of the suspended game.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ScreensSceneHelpers.h"
#include "persistence/PauseGameFile.h"
#include "platform/core/Time.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"
#include "playfield/GameManager.h"

namespace velk {
namespace {

using test::RecordSetup;
using test::ScreensRun;
using test::Shown;
using test::Steps;

// The curtain takes every press for its first 0.7 s of game time; scripts start after it.
Steps AfterCurtain() {
    // Taps appended to this start at step 50, so a script's positions are counted from there. The
    // resume tests that tap nothing use a plain Steps{} instead.
    Steps s;
    s.next = 50;
    return s;
}

// One row of the back-key table. The taps bring up a screen, the key is pressed once, and check
// runs three frames later on what is left showing.
struct BackCase {
    const char* name;
    std::vector<std::string> taps;  // before the back key
    bool endGame = false;           // GameEnding before the back key
    std::function<void(UIManager&, ScreensRun&)> check;
};

// Every row gets a fresh run. Most checks look at two things: the panel on top, which has to be
// gone, and the one beneath, which has to be still there. If the key fell through to a second
// rule, the lower panel would close too.
TEST(ScreensBackKey, FirstMatchingRuleIsTheOnlyOneApplied) {
    const BackCase cases[] = {
        {"LanguageChooserOverPlayClosesOnlyItself",
         {"GameStartFirst", "GamePlayExitCheck", "GamePlayOption", "GameLanguageOption"},
         false,
         [](UIManager& ui, ScreensRun&) {
             // Three layers are involved here: the pause prompt was replaced by the options box,
             // and the chooser lies over that. One press takes off the chooser alone, so the
             // options box stays and the game stays paused.
             EXPECT_FALSE(Shown(ui.m_GamePlayLanguageOption));
             EXPECT_TRUE(Shown(ui.m_GamePlayOptionMessageBox));
             EXPECT_FALSE(Shown(ui.m_GamePlayExitMessageBox));
             EXPECT_EQ(Time::timeScale(), 0);
         }},
        {"GoldShopClosesOverTheLobby",
         {"ShowGoldShop"},
         false,
         [](UIManager& ui, ScreensRun& run) {
             EXPECT_FALSE(Shown(ui.m_GoldShop));
             EXPECT_EQ(ui.m_CurrentScene, eLobyScene);
             // A back key in the bare lobby quits, as the last row shows. A press that closed the
             // shop and then also reached the lobby rule would therefore stop the run, and this
             // line catches that.
             EXPECT_FALSE(run.stopped());
         }},
        {"GoldShopClosesOverTheBallShop",
         {"MoveBallListShopScene", "ShowGoldShop"},
         false,
         [](UIManager& ui, ScreensRun&) {
             EXPECT_FALSE(Shown(ui.m_GoldShop));
             // The gold shop is an overlay and not a scene of its own: m_CurrentScene still names
             // the ball shop, so one press must not go on to the lobby.
             EXPECT_EQ(ui.m_CurrentScene, eBallListShopScene);
         }},
        {"BallShopGoesToTheLobby",
         {"MoveBallListShopScene"},
         false,
         [](UIManager& ui, ScreensRun&) {
             EXPECT_EQ(ui.m_CurrentScene, eLobyScene);
             EXPECT_TRUE(Shown(ui.m_LobyScene));
             EXPECT_FALSE(Shown(ui.m_BallListShopScene));
         }},
        {"HelpInPlayClosesFirst",
         {"GameStartFirst", "GamePlayExitCheck", "GamePlayOption", "ShowHelpPage"},
         false,
         [](UIManager& ui, ScreensRun&) {
             EXPECT_FALSE(Shown(ui.m_HelpPage));
             EXPECT_TRUE(Shown(ui.m_GamePlayOptionMessageBox));
         }},
        {"OptionsGoBackToThePausePromptWithTimeStopped",
         {"GameStartFirst", "GamePlayExitCheck", "GamePlayOption"},
         false,
         [](UIManager& ui, ScreensRun&) {
             EXPECT_FALSE(Shown(ui.m_GamePlayOptionMessageBox));
             // Opening the options hid the prompt, so closing them has to bring it back. Otherwise
             // the player would be left in a stopped game with nothing to tap.
             EXPECT_TRUE(Shown(ui.m_GamePlayExitMessageBox));
             EXPECT_EQ(Time::timeScale(), 0);
         }},
        {"PlayOpensThePausePrompt",
         {"GameStartFirst"},
         false,
         [](UIManager& ui, ScreensRun&) {
             EXPECT_TRUE(Shown(ui.m_GamePlayExitMessageBox));
             EXPECT_EQ(Time::timeScale(), 0);
         }},
        {"ResultScreenIgnoresTheKey",
         {"GameStartFirst"},
         true,
         [](UIManager& ui, ScreensRun& run) {
             // This row needs a finished game, which no tap can bring about, so the loop below
             // calls GameEnding itself before the key arrives.
             EXPECT_EQ(ui.m_CurrentScene, eGameResultScene);
             EXPECT_TRUE(Shown(ui.m_GameResultScene));
             EXPECT_FALSE(run.stopped());
         }},
        {"CloudSaveMessageHoldsTheKey",
         {"LobyMenuShow", "GoogleOptionShow", "GoogleSaveShow", "GoogleSave"},
         false,
         [](UIManager& ui, ScreensRun& run) {
             // Unlike the confirmations in the next two rows, the message does not close on the
             // key. The press is used up, with neither the message nor the page under it changing.
             EXPECT_TRUE(Shown(ui.m_GoogleSaveMessage));
             EXPECT_TRUE(Shown(ui.m_GoogleOption));
             EXPECT_FALSE(run.stopped());
         }},
        {"CloudSaveConfirmationCloses",
         {"LobyMenuShow", "GoogleOptionShow", "GoogleSaveShow"},
         false,
         [](UIManager& ui, ScreensRun&) {
             EXPECT_FALSE(Shown(ui.m_SaveGoogleData));
             EXPECT_TRUE(Shown(ui.m_GoogleOption));
         }},
        {"CloudLoadConfirmationCloses",
         {"LobyMenuShow", "GoogleOptionShow", "GoogleLoadShow"},
         false,
         [](UIManager& ui, ScreensRun&) {
             EXPECT_FALSE(Shown(ui.m_LoadGoogleData));
             EXPECT_TRUE(Shown(ui.m_GoogleOption));
         }},
        {"ServicesPageGoesBackToTheMenu",
         {"LobyMenuShow", "GoogleOptionShow"},
         false,
         [](UIManager& ui, ScreensRun&) {
             EXPECT_FALSE(Shown(ui.m_GoogleOption));
             EXPECT_TRUE(Shown(ui.m_LobyMenu));
         }},
        {"LobbyMenuCloses",
         {"LobyMenuShow"},
         false,
         [](UIManager& ui, ScreensRun& run) {
             EXPECT_FALSE(Shown(ui.m_LobyMenu));
             EXPECT_FALSE(run.stopped());
         }},
        {"HelpOverTheLobbyClosesInsteadOfQuitting",
         {"ShowHelpPage"},
         false,
         [](UIManager& ui, ScreensRun& run) {
             EXPECT_FALSE(Shown(ui.m_HelpPage));
             EXPECT_FALSE(run.stopped());
         }},
        {"OtherGamesPanelClosesInsteadOfQuitting",
         {"ShowLumerfold"},
         false,
         [](UIManager& ui, ScreensRun& run) {
             EXPECT_FALSE(Shown(ui.m_Lumerfold));
             // The script never tapped LobyMenuShow, yet the lobby menu is up once the panel has
             // closed. The press lands there and not on the bare lobby.
             EXPECT_TRUE(Shown(ui.m_LobyMenu));
             EXPECT_FALSE(run.stopped());
         }},
        {"BareLobbyQuitsAtOnce",
         {},
         false,
         [](UIManager&, ScreensRun& run) { EXPECT_TRUE(run.app().services().QuitRequested()); }},
    };
    // The run takes the whole script when it is constructed, so the steps are laid out first and
    // the positions where the test must step in are noted as the script grows.
    for (const BackCase& c : cases) {
        SCOPED_TRACE(c.name);
        Steps steps = AfterCurtain();
        for (const std::string& t : c.taps) steps.Tap(t);
        const long endAt = steps.next;
        // Leaves a gap between the last tap and the back key. GameEnding is called at the start of
        // it, so the result screen has time to come up before the key arrives.
        if (c.endGame) steps.Wait(6);
        const long backAt = steps.next;
        steps.Back();
        ScreensRun run(c.name, RecordSetup{}, steps);
        run.To(endAt);
        if (c.endGame) run.ui().GameEnding(10, 1);
        run.To(backAt);
        // The key is due at backAt, and the extra three frames let it take effect before the
        // screens are read.
        run.To(backAt + 3);
        run.ExpectScriptOk();
        c.check(run.ui(), run);
    }
}

TEST(ScreensBackKey, TwoPressesInPlayPauseAndResume) {
    Steps steps = AfterCurtain();
    steps.Tap("GameStartFirst").Wait(20);
    const long first = steps.next;
    steps.Back();
    // Read before the second Back() is added, so it is the position of the second press. The first
    // check, at first + 3, must come before that press acts, or the prompt would already be closed
    // again.
    const long second = steps.next;
    steps.Back();
    ScreensRun run("two-backs", RecordSetup{}, steps);
    run.To(first + 3);
    EXPECT_TRUE(Shown(run.ui().m_GamePlayExitMessageBox));
    EXPECT_EQ(Time::timeScale(), 0);
    run.To(second + 3);
    EXPECT_FALSE(Shown(run.ui().m_GamePlayExitMessageBox));
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.25f);
    run.ExpectScriptOk();
}

// One row: the record the run starts from, what the ball shop then shows, and the state after the
// offer is tapped. Where nothing is offered, the last four fields describe a shop visit without a
// tap.
struct OfferCase {
    int maxStage;
    int gold;
    bool offered;
    const char* text;
    // After the offer is tapped:
    int goldAfter;
    SceneMode sceneAfter;
    bool goldShopOpens;
    int firstTurn;  // 0: not checked
};

// The best stage is rounded down to a hundred: 257 gives 200, while 99 gives 0 and so no offer,
// even with 5000 gold. Accepting with 1000 gold leaves 1000 - 500 = 500. With 499 the offer still
// shows, but tapping it takes nothing and opens the gold shop over the ball shop.
TEST(ScreensStageOffer, OfferedInStepsOfAHundredForFiveHundredGold) {
    const OfferCase cases[] = {
        {99, 5000, false, nullptr, 5000, eBallListShopScene, false, 0},
        {100, 500, true, "Start at stage 100", 0, eGameScene, false, 100},
        {257, 1000, true, "Start at stage 200", 500, eGameScene, false, 200},
        {257, 499, true, "Start at stage 200", 499, eBallListShopScene, true, 0},
    };
    for (const OfferCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "best stage " << c.maxStage << ", gold " << c.gold);
        Steps steps = AfterCurtain();
        steps.Tap("MoveBallListShopScene");
        const long shopAt = steps.next;
        if (c.offered) steps.Tap("GameStartUserStage");
        // Forty steps beyond the tap give an accepted offer time to start the game and reach its
        // first turn, which the last check reads.
        const long after = steps.next + 40;
        ScreensRun run("offer-" + std::to_string(c.maxStage) + "-" + std::to_string(c.gold),
                       RecordSetup{.gold = c.gold, .maxStage = c.maxStage}, steps);
        // The offer has to be looked at before its tap is played, because accepting it leaves the
        // shop.
        run.To(shopAt);
        UIManager& ui = run.ui();
        EXPECT_EQ(Shown(ui.m_StageStartButton), c.offered);
        if (c.text) {
            EXPECT_EQ(ui.m_StageStartLabel->text, c.text);
        }
        run.To(after);
        run.ExpectScriptOk();
        EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, c.goldAfter);
        EXPECT_EQ(ui.m_CurrentScene, c.sceneAfter);
        EXPECT_EQ(Shown(ui.m_GoldShop), c.goldShopOpens);
        // Only the rows that start a game have a turn to check. The count begins at the offered
        // stage itself, 100 or 200, and not at 1.
        if (c.firstTurn) {
            ASSERT_NE(GameManager::Instance(), nullptr);
            EXPECT_EQ(GameManager::Instance()->m_GameStepCount, c.firstTurn);
        }
    }
}

// Walks one script through pausing, resuming, leaving and starting again, once for each play
// speed. The speed-up comes from the saved record here, not from a tap on its button.
TEST(ScreensTimeScale, StopsWhilePausedAndStaysStoppedAfterLeaving) {
    for (bool speedUp : {false, true}) {
        SCOPED_TRACE(speedUp ? "speed-up on" : "speed-up off");
        const float playSpeed = speedUp ? 2.5f : 1.25f;
        Steps steps = AfterCurtain();
        struct Point {
            long at;
            float scale;
            SceneMode scene;
        };
        std::vector<Point> points;
        // Adds a tap together with what must hold after it. The position is taken after the tap is
        // added, so the check falls when the next step is due and this one has already acted.
        auto tap = [&](const char* h, float scale, SceneMode scene) {
            steps.Tap(h);
            points.push_back({steps.next, scale, scene});
        };
        tap("GameStartFirst", playSpeed, eGameScene);
        tap("GamePlayExitCheck", 0, eGameScene);
        tap("GamePlayOption", 0, eGameScene);
        tap("GamePlayOptionClose", 0, eGameScene);
        tap("GamePlayExitCancel", playSpeed, eGameScene);
        tap("GamePlayExitCheck", 0, eGameScene);
        // Leaving through the prompt does not restart time. The scale stays 0 in the lobby and the
        // ball shop, and only the next game start sets the play speed again.
        tap("GamePlayExit", 0, eLobyScene);
        tap("MoveBallListShopScene", 0, eBallListShopScene);
        tap("GoRoby", 0, eLobyScene);
        tap("GameStartFirst", playSpeed, eGameScene);
        ScreensRun run(speedUp ? "timescale-fast" : "timescale", RecordSetup{.speedUp = speedUp}, steps);
        // Before the first tap at 50, so this is the scale that start-up sets and not the result
        // of any button.
        run.To(40);
        EXPECT_FLOAT_EQ(Time::timeScale(), playSpeed);  // the lobby runs at the play speed too
        for (const Point& p : points) {
            run.To(p.at);
            SCOPED_TRACE(p.at);
            EXPECT_FLOAT_EQ(Time::timeScale(), p.scale);
            EXPECT_EQ(run.ui().m_CurrentScene, p.scene);
        }
        run.ExpectScriptOk();
    }
}

TEST(ScreensLeaveGame, AGameLeftThroughThePausePromptIsNotResumedAndKeepsTheRecord) {
    Steps steps = AfterCurtain();
    // The wait lets the game reach its first open turn. By then the resume flag has been written
    // as 1, as the interrupted-game test below shows, so a 0 later proves that leaving cleared it.
    steps.Tap("GameStartFirst").Wait(60).Tap("GamePlayExitCheck").Tap("GamePlayExit");
    std::string dir;
    {
        ScreensRun run("leave", RecordSetup{.gold = 50, .maxScore = 0}, steps);
        run.To(steps.next + 3);
        run.ExpectScriptOk();
        EXPECT_EQ(run.ui().m_CurrentScene, eLobyScene);
        auto bytes = ReadFileBytes(run.dir() + "/gamedata001.bin");
        ASSERT_TRUE(bytes.has_value());
        ASSERT_EQ(bytes->size(), PauseGameFile::kSize);
        EXPECT_EQ((*bytes)[0], 0);                          // the resume flag
        EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, 50);  // no end-of-game payment
        // Kept outside the block because the run ends with it. The second run then starts on the
        // same folder, as a new launch would.
        dir = run.dir();
    }
    ScreensRun again("leave-again", RecordSetup{}, Steps{}, 720, 1280, dir);
    again.To(5);
    EXPECT_EQ(again.ui().m_CurrentScene, eLobyScene);
    // The flag is clear: the curtain goes at once rather than fading.
    EXPECT_FALSE(Shown(again.ui().m_GameDataLoadEvent));
}

TEST(ScreensLaunch, AGameInterruptedBetweenTurnsIsResumedOnThePlayScreen) {
    Steps steps = AfterCurtain();
    // There is no pause and no exit in this script: the run simply ends in the middle of play,
    // which is the interruption.
    steps.Tap("GameStartFirst").Wait(60);
    std::string dir;
    {
        ScreensRun run("interrupted", RecordSetup{}, steps);
        run.To(steps.next);
        run.ExpectScriptOk();
        auto bytes = ReadFileBytes(run.dir() + "/gamedata001.bin");
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ((*bytes)[0], 1);  // written at the turn-ready moment
        dir = run.dir();
    }
    ScreensRun again("interrupted-again", RecordSetup{}, Steps{}, 720, 1280, dir);
    // One frame in and then five: the early stop catches the lobby before the resume check has
    // moved on to the game.
    again.To(1);
    EXPECT_EQ(again.ui().m_CurrentScene, eLobyScene);  // start-up shows the lobby; the check waits a frame
    again.To(5);
    EXPECT_EQ(again.ui().m_CurrentScene, eGameScene);
    EXPECT_TRUE(Shown(again.ui().m_GameDataLoadEvent));  // fading by itself
    // This run has an empty script, so nothing but time can have removed the curtain.
    again.To(60);
    EXPECT_FALSE(Shown(again.ui().m_GameDataLoadEvent));
}

TEST(ScreensHelp, NextOnTheLastPageClosesAndReopeningStartsAtPageOne) {
    Steps steps = AfterCurtain();
    // Opening shows index 0 and two taps on Next lead to index 2. Two more go to index 3, the last
    // page, and then close the help.
    steps.Tap("ShowHelpPage").Tap("HelpNextPage").Tap("HelpNextPage");
    const long third = steps.next;
    steps.Tap("HelpNextPage").Tap("HelpNextPage");
    const long closed = steps.next;
    steps.Tap("ShowHelpPage");
    ScreensRun run("help", RecordSetup{}, steps);
    UIManager& ui = run.ui();
    run.To(third);
    // Fatal, since the loops below index four pages.
    ASSERT_EQ(ui.m_HelpObject.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Shown(ui.m_HelpObject[i]), i == 2) << i;
    run.To(closed);
    EXPECT_FALSE(Shown(ui.m_HelpPage));
    run.To(steps.next);
    EXPECT_TRUE(Shown(ui.m_HelpPage));
    // Closing happened on the last page, so a page index that was not reset would show up here as
    // a wrong or second visible page.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Shown(ui.m_HelpObject[i]), i == 0) << i;
    run.ExpectScriptOk();
}

TEST(ScreensHelp, TheCloseButtonClosesFromAnyPageAndTheLastPageButtonSaysClose) {
    Steps steps = AfterCurtain();
    steps.Tap("ShowHelpPage").Tap("HelpNextPage");
    const long second = steps.next;
    steps.Tap("CloseHelpPage");
    const long closed = steps.next;
    ScreensRun run("help-close", RecordSetup{}, steps);
    UIManager& ui = run.ui();
    run.To(second);
    EXPECT_TRUE(Shown(ui.m_HelpObject[1]));
    run.To(closed);
    EXPECT_FALSE(Shown(ui.m_HelpPage));
    run.ExpectScriptOk();
    // Each page's own button: "Next" until the last, which says it closes.
    for (size_t i = 0; i < ui.m_HelpObject.size(); ++i) {
        // The help is closed at this point. The labels are read straight from the page objects,
        // without paging through them again.
        Object* button = ui.m_HelpObject[i]->Find("NextButton");
        ASSERT_NE(button, nullptr) << i;
        const UILabel* label = button->GetComponentInChildren<UILabel>(true);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text, i + 1 == ui.m_HelpObject.size() ? "Close" : "Next") << i;
    }
}

TEST(ScreensOptions, OnAndOffButtonsSwapSpritesAndTheRecordFollows) {
    Steps steps = AfterCurtain();
    steps.Tap("GameStartFirst").Tap("GamePlayExitCheck").Tap("GamePlayOption").Tap("GameSoundOff");
    const long soundOff = steps.next;
    steps.Tap("GameGuildOff");
    const long guideOff = steps.next;
    // Sound is switched back on while the guide stays off, so the two flags end up different and a
    // mix-up between them would show in the file.
    steps.Tap("GameSoundOn");
    ScreensRun run("options", RecordSetup{}, steps);
    UIManager& ui = run.ui();
    run.To(soundOff);
    // The sprites show which choice is active: after Off is tapped, the Off button wears btn_on
    // and the On button btn_off. The guide's pair must not move with it.
    EXPECT_EQ(ui.m_GameSoundOnSprite->spriteName, "btn_off");
    EXPECT_EQ(ui.m_GameSoundOffSprite->spriteName, "btn_on");
    EXPECT_EQ(ui.m_GameGuildOnSprite->spriteName, "btn_on");
    EXPECT_FALSE(GameManager::m_OptionGameSound);
    run.To(guideOff);
    EXPECT_EQ(ui.m_GameGuildOnSprite->spriteName, "btn_off");
    EXPECT_FALSE(GameManager::m_OptionGameGuild);
    run.To(steps.next);
    EXPECT_EQ(ui.m_GameSoundOnSprite->spriteName, "btn_on");
    // Saved as it changed: the file holds sound on and guide off.
    UnitDataReadResult stored = SaveDataManager::BinaryDeserialize(run.dir() + "/Data.bin");
    // The file is read while the run is still alive and the options are open, so saving cannot
    // depend on leaving the screen or quitting.
    ASSERT_TRUE(stored.ok) << stored.error;
    EXPECT_TRUE(stored.data.m_OptionGameSound);
    EXPECT_FALSE(stored.data.m_OptionGameGuild);
    run.ExpectScriptOk();
}

TEST(ScreensOptions, SpeedUpTwiceComesBackToTheNormalSpeed) {
    Steps steps = AfterCurtain();
    steps.Tap("GameStartFirst").Wait(20).Tap("GamePlaySpeedUp");
    const long once = steps.next;
    steps.Tap("GamePlaySpeedUp");
    ScreensRun run("speedup", RecordSetup{}, steps);
    run.To(once);
    // The toggle has to reach four places together: the engine's time scale, the game's own speed
    // value, the button's mark and the record. The second tap must undo it, from 2.5 back to 1.25.
    EXPECT_FLOAT_EQ(Time::timeScale(), 2.5f);
    EXPECT_FLOAT_EQ(GameManager::m_GamePlaySpeed, 2.5f);
    EXPECT_TRUE(Shown(run.ui().m_GameSpeedUpOn));
    EXPECT_TRUE(SaveDataManager::m_UnitData.m_GamePlaySpeedUp);
    run.To(steps.next);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.25f);
    EXPECT_FALSE(Shown(run.ui().m_GameSpeedUpOn));
    EXPECT_FALSE(SaveDataManager::m_UnitData.m_GamePlaySpeedUp);
    run.ExpectScriptOk();
}

}  // namespace
}  // namespace velk
