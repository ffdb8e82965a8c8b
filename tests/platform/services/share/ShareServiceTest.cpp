// The share sheet of the desktop: its three targets with their exact results, the links it finds,
// and the chooser drawn over the game with its buttons and the back key.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Input.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"
#include "platform/services/AppServices.h"
#include "platform/services/share/ShareService.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISystem.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

class ShareServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs that go on at the same time out of each other's folder. A
        // folder left behind by an earlier process with the same id is removed before use.
        dir = (fs::temp_directory_path() / ("velk-share-" + std::to_string(::getpid()))).string();
        fs::remove_all(dir);
        // The log level is shared by the whole process, so TearDown sets it back to Info for the
        // tests that follow.
        SetLogStderrLevel(LogLevel::Error);
        AppServicesConfig config;
        config.dataDir = dir;
        config.logToFile = false;
        services.emplace(config);
        services->SetStoreWebLink("https://store.example/?id={0}");
        // Links are recorded here instead of being opened. Both the mail and the link target end
        // in this call, so `handed` shows exactly what either of them passed on.
        services->SetLinkOpener([this](const std::string& url) { handed.push_back(url); });
    }
    void TearDown() override {
        // The services go before the folder they were given is removed, and while `handed`, which
        // their link opener writes to, still exists.
        services.reset();
        SetLogStderrLevel(LogLevel::Info);
        fs::remove_all(dir);
    }
    ShareService& share() { return services->Share(); }
    // Only the subject and the text are set, so the type and the chooser title keep the defaults
    // of ShareRequest.
    void Open(std::string subject, std::string text) {
        ShareRequest r;
        r.subject = std::move(subject);
        r.text = std::move(text);
        share().Share(r);
    }

    std::string dir;
    std::optional<AppServices> services;
    std::vector<std::string> handed;
};

TEST_F(ShareServiceTest, EachTargetDoesWhatItSays) {
    struct Case {
        const char* subject;
        const char* text;
        // The subject, one newline and the text, with nothing trimmed or converted. The newline is
        // there even when both are empty, which is why the last case expects "\n".
        const char* clipboard;
        // Percent-encoded UTF-8, in which each line break becomes %0D%0A. A lone \r or \n and the
        // pair \r\n count as one break, while \n\r counts as two: the second case has %0D%0A%0D%0A
        // there.
        const char* mailto;
        const char* link;  // null: not offered
    };
    const Case cases[] = {
        {"I scored 1,234 points in Velk! \n https://velkgames.com/velk", "Play Velk for free.",
         "I scored 1,234 points in Velk! \n https://velkgames.com/velk\nPlay Velk for free.",
         "mailto:?subject=I%20scored%201%2C234%20points%20in%20Velk%21%20%0D%0A%20https%3A%2F%2Fvelkgames.com%2Fvelk"
         "&body=Play%20Velk%20for%20free.",
         "https://velkgames.com/velk"},
        // Non-ASCII text, every kind of line break, and the characters that mean something in a link.
        {"Velk에서 점수! \r\n a&b?c=d%", "Зайди\rи\n\rсыграй #1",
         "Velk에서 점수! \r\n a&b?c=d%\nЗайди\rи\n\rсыграй #1",
         "mailto:?subject=Velk%EC%97%90%EC%84%9C%20%EC%A0%90%EC%88%98%21%20%0D%0A%20a%26b%3Fc%3Dd%25"
         "&body=%D0%97%D0%B0%D0%B9%D0%B4%D0%B8%0D%0A%D0%B8%0D%0A%0D%0A%D1%81%D1%8B%D0%B3%D1%80%D0%B0%D0%B9%20%231",
         nullptr},
        // The link may stand in the text; a sentence's full stop is not part of it.
        {"Play with me!", "See HTTPS://velkgames.com/velk/invite. Now",
         "Play with me!\nSee HTTPS://velkgames.com/velk/invite. Now",
         "mailto:?subject=Play%20with%20me%21&body=See%20HTTPS%3A%2F%2Fvelkgames.com%2Fvelk%2Finvite.%20Now",
         "HTTPS://velkgames.com/velk/invite"},
        {"", "", "\n", "mailto:?subject=&body=", nullptr},
    };
    for (const Case& c : cases) {
        // The order counts, as the lists are compared whole: copy, mail, then link if the request
        // holds one.
        std::vector<std::string> targets = {"copy", "mail"};
        if (c.link) targets.emplace_back("link");

        // Choosing an offered target closes the chooser, so each of the three targets gets an Open
        // of its own.
        Open(c.subject, c.text);
        EXPECT_TRUE(share().IsOpen());
        EXPECT_EQ(share().Targets(), targets) << c.subject;
        EXPECT_TRUE(share().Choose("copy"));
        EXPECT_FALSE(share().IsOpen());
        EXPECT_EQ(share().clipboard().GetText(), c.clipboard);

        Open(c.subject, c.text);
        // The record grows with each link or mail, so it is emptied first to leave only what this
        // choice hands over.
        handed.clear();
        EXPECT_TRUE(share().Choose("mail"));
        EXPECT_EQ(handed, std::vector<std::string>{c.mailto}) << c.subject;

        Open(c.subject, c.text);
        handed.clear();
        // Choose returns false for a target that is not offered, so the result must match whether
        // the case expects a link.
        EXPECT_EQ(share().Choose("link"), c.link != nullptr) << c.subject;
        if (c.link) {
            EXPECT_EQ(handed, std::vector<std::string>{c.link});
        } else {
            EXPECT_TRUE(handed.empty());
            EXPECT_TRUE(share().IsOpen()) << "a target that is not offered leaves the chooser open";
            // The refused choice left the chooser open; closing it lets the next case start from
            // the same state as the others.
            share().Close();
        }
    }
}

TEST_F(ShareServiceTest, ClosingSharesNothingAndTargetsNeedAnOpenChooser) {
    // The subject holds a link, so "link" would be on offer if the chooser were open. Its refusal
    // below can only come from the chooser being closed.
    Open("Play Velk with me! \n https://velkgames.com/velk/invite", "text");
    share().Close();
    EXPECT_FALSE(share().IsOpen());
    EXPECT_TRUE(share().Targets().empty());
    EXPECT_FALSE(share().Choose("copy"));
    EXPECT_FALSE(share().Choose("link"));
    EXPECT_EQ(share().clipboard().GetText(), "");
    EXPECT_TRUE(handed.empty());
    // The last request stays readable, as the dump shows it.
    EXPECT_EQ(share().request().text, "text");
    // Open() sets neither of these two, so they are the defaults of ShareRequest.
    EXPECT_EQ(share().request().type, "text/plain");
    EXPECT_EQ(share().request().chooserTitle, "Share Via");

    Open("s", "t");
    // An unknown or empty name is refused even while the chooser is open, and does not close it.
    EXPECT_FALSE(share().Choose("print"));
    EXPECT_FALSE(share().Choose(""));
    EXPECT_TRUE(share().IsOpen());
}

TEST(FindWebLink, TakesTheFirstHttpOrHttpsLink) {
    struct Case {
        const char* text;
        const char* link;
    };
    const Case cases[] = {
        {"see https://a.example/x and http://b.example", "https://a.example/x"},
        {"http://b.example then https://a.example", "http://b.example"},
        {"(https://a.example/p?q=1&r=2).", "https://a.example/p?q=1&r=2"},
        {"Http://A.example!", "Http://A.example"},
        {"line\nhttps://a.example\tnext", "https://a.example"},
        {"no link here", ""},
        {"ftp://a.example mailto:x@y market://details?id=x", ""},
        {"https:// alone", ""},
        {"xhttps://glued.example", ""},
        {"\"https://q.example\"", "https://q.example"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FindWebLink(c.text), c.link) << c.text;
}

// Counts the presses that reach the game's button under the chooser.
class GamePresses : public Behaviour<GamePresses> {
public:
    // Only "Game" is taken; false tells the caller that this component has no such handler.
    bool CallHandler(std::string_view handler, const std::string&) override {
        if (handler != "Game") return false;
        ++count;
        return true;
    }
    int count = 0;
};

// The chooser on a real scene: drawn under the overlay root, its buttons bound to ShareTarget.
class ShareChooserTest : public ShareServiceTest {
protected:
    void SetUp() override {
        ShareServiceTest::SetUp();
        // UISystem, Input, Screen and the current scene are static state, so what an earlier test
        // left is cleared before the new scene is built on it.
        UISystem::Reset();
        Input::Reset();
        Screen::SetSize(720, 1280);
        scene.emplace();
        Scene::SetCurrent(&*scene);
        Object* camObj = scene->CreateObject("UI Camera");
        camObj->SetLayer(kLayerUI);
        auto* cam = camObj->AddComponent<Camera>();
        // Half of the screen's 1280 pixels, which makes one UI unit one pixel.
        cam->orthographicSize = 640;
        cam->cullingMask = LayerBit(kLayerUI);
        Object* root = scene->CreateObject("UI Root");
        root->SetLayer(kLayerUI);
        gameButton = scene->CreateObject("GameButton", root);
        gameButton->SetLayer(kLayerUI);
        // Far larger than the 720 by 1280 screen, so a press that gets past the chooser lands on
        // this button wherever it is made.
        gameButton->AddComponent<UILabel>()->size = {4000, 4000};
        gameButton->AddComponent<UIButton>()->handler = "Game";
        // Sits on the button's own object, where the click finds its handler. The scene owns it,
        // so the pointer is good only until scene.reset().
        presses = gameButton->AddComponent<GamePresses>();
        UISystem::SetRoot(root, cam);
        Object* overlay = scene->CreateObject("Overlay Root");
        overlay->SetLayer(kLayerUI);
        UISystem::SetOverlayRoot(overlay);
    }
    void TearDown() override {
        services.reset();  // the service detaches from its chooser first
        scene.reset();
        UISystem::Reset();
        Input::Reset();
        // The base resets `services` once more, which does nothing to an empty optional, then
        // restores the log level and removes the folder.
        ShareServiceTest::TearDown();
    }
    // One frame without input. Input begins its frame first, so that a press or key of the frame
    // before is over by the time the UI looks.
    void Frame() {
        Input::BeginFrame();
        UISystem::BeginFrame();
    }
    std::vector<std::string> VisibleTargets() {
        std::vector<std::string> out;
        for (const ButtonRecord& b : UISystem::VisibleButtons()) {
            // The filter leaves out the chooser's close button, whose handler is ShareClose, and
            // any button of the game.
            if (b.handler == "ShareTarget") out.emplace_back(b.arg);
        }
        return out;
    }
    void Tap(const char* handler, const char* arg) {
        std::string a = arg;
        const ButtonRecord* b = UISystem::FindButton(handler, &a);
        // A failing ASSERT returns from Tap only, so the test goes on and its later expectations
        // run without the press.
        ASSERT_NE(b, nullptr) << handler << " " << arg;
        Vector2 c = b->rect.Center();
        // The press goes in between the two BeginFrame calls, after Input has started the frame
        // and before the UI reads it. Down and up fall in separate frames, as in a real tap.
        Input::BeginFrame();
        Input::PointerDown(c);
        UISystem::BeginFrame();
        Input::BeginFrame();
        Input::PointerUp(c);
        UISystem::BeginFrame();
    }

    // Unlike Tap, this aims at a bare point without looking for a button there, so it can press
    // beside the entries.
    void PressAt(Vector2 p) {
        Input::BeginFrame();
        Input::PointerDown(p);
        UISystem::BeginFrame();
        Input::BeginFrame();
        Input::PointerUp(p);
        UISystem::BeginFrame();
    }

    std::optional<Scene> scene;
    Object* gameButton = nullptr;
    GamePresses* presses = nullptr;
};

TEST_F(ShareChooserTest, ChooserShowsTheOfferedTargetsOverTheGame) {
    // The game's button is found before sharing, so its absence further down is the chooser's
    // doing.
    Frame();
    EXPECT_NE(UISystem::FindButton("Game", nullptr), nullptr);
    ShareLabels labels{"Kopyala", "E-posta", "Bağlantıyı aç", "Kapat"};
    ShareRequest r;
    r.subject = "Benimle Velk oyna! \n https://velkgames.com/velk/invite";
    r.text = "Velk";
    share().Share(r, labels);
    Frame();
    EXPECT_TRUE(UISystem::OverlayShown());
    EXPECT_EQ(VisibleTargets(), (std::vector<std::string>{"copy", "mail", "link"}));
    EXPECT_EQ(UISystem::FindButton("Game", nullptr), nullptr) << "the game's buttons are under the chooser";
    Object* chooser = ShareService::ChooserObject();
    ASSERT_NE(chooser, nullptr);
    // The title comes from the request, whose chooserTitle was left at its default, while the
    // entries take the given labels.
    EXPECT_EQ(chooser->Find("Panel/Title")->GetComponent<UILabel>()->text, "Share Via");
    EXPECT_EQ(chooser->Find("Panel/Link/Label")->GetComponent<UILabel>()->text, "Bağlantıyı aç");
    EXPECT_EQ(chooser->Find("Panel/Close/Label")->GetComponent<UILabel>()->text, "Kapat");

    Tap("ShareTarget", "link");
    EXPECT_FALSE(share().IsOpen());
    EXPECT_FALSE(UISystem::OverlayShown());
    EXPECT_EQ(handed, std::vector<std::string>{"https://velkgames.com/velk/invite"});

    // Without a link in the request there is no link entry.
    r.subject = "Play Velk with me!";
    share().Share(r);
    Frame();
    EXPECT_EQ(VisibleTargets(), (std::vector<std::string>{"copy", "mail"}));
    Tap("ShareTarget", "copy");
    // `r` still has the text "Velk" from the first share, hence the second line.
    EXPECT_EQ(share().clipboard().GetText(), "Play Velk with me!\nVelk");
}

TEST_F(ShareChooserTest, BackKeyAndCloseDismissWithoutReachingTheGame) {
    ShareRequest r;
    r.subject = "s";
    share().Share(r);
    Frame();
    Input::BeginFrame();
    Input::Back();
    UISystem::BeginFrame();
    EXPECT_FALSE(Input::BackPressedThisFrame()) << "the key went no further than the chooser";
    EXPECT_FALSE(share().IsOpen());
    Frame();
    EXPECT_FALSE(UISystem::OverlayShown());

    share().Share(r);
    Frame();
    Tap("ShareClose", "");
    EXPECT_FALSE(share().IsOpen());
    EXPECT_EQ(share().clipboard().GetText(), "");
    EXPECT_TRUE(handed.empty());
}

TEST_F(ShareChooserTest, PressesBesideTheEntriesReachNeitherTheGameNorAnEntry) {
    Frame();
    // The middle of the 720 by 1280 screen. This press shows that the button does count, without
    // which an unchanged count later would prove nothing.
    PressAt({360, 640});
    EXPECT_EQ(presses->count, 1) << "without the chooser the game's button takes the press";
    ShareRequest r;
    // With a link in the subject all three entries are shown, so a press that wrongly hit one
    // would close the chooser and could also leave a trace in `handed` or the clipboard.
    r.subject = "https://velkgames.com/velk";
    share().Share(r);
    Frame();
    // The panel's top margin, beside the title; then the dimmed backdrop near the screen's edge.
    Object* panel = ShareService::ChooserObject()->Find("Panel");
    Rect title;
    ASSERT_TRUE(UISystem::WidgetRect(panel->Find("Title"), &title));
    for (Vector2 p : {Vector2{title.x + 4, title.y + 2}, Vector2{8, 8}, Vector2{712, 1270}}) {
        PressAt(p);
        EXPECT_TRUE(share().IsOpen()) << p.x << "," << p.y;
    }
    // Still the one press made before the chooser opened; had the three others come through, it
    // would be 4.
    EXPECT_EQ(presses->count, 1);
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(share().clipboard().GetText(), "");
}

}  // namespace
}  // namespace velk
