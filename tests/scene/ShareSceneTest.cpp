// Sharing in the real scene: the "Share Via" chooser over the game in every language, its three
// entries, and the back key that closes it without reaching the game.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "HeadlessApp.h"
#include "SceneInput.h"
#include "frontend/LanguageManager.h"
#include "frontend/ShareTexts.h"
#include "frontend/UIManager.h"
#include "platform/services/AppServices.h"
#include "platform/services/Settings.h"
#include "platform/services/share/ShareService.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISystem.h"

namespace velk {
namespace {

using nlohmann::json;

json Dump(test::HeadlessApp& a) { return json::parse(a->DumpText()); }

// The three entries share the handler "ShareTarget" and differ only in their argument, so the
// argument has to be passed on to pick one of them.
bool Tap(test::HeadlessApp& a, const char* handler, const std::string& arg) { return test::Tap(a, handler, &arg); }

TEST(ShareScene, InvitationOpensTheChooserInEveryLanguage) {
    struct Case {
        const char* systemLanguage;
        int language;
    };
    // Pairs the system language given at launch with the game language it must select. The two
    // Chinese scripts are separate cases because each has its own texts.
    const Case cases[] = {{"ko", eLanguageKor},          {"en", eLanguageEng},     {"zh-Hant", eLanguageChinese},
                          {"zh-Hans", eLanguageChineseSimp}, {"ru", eLanguageRussian}, {"tr", eLanguageTurkish},
                          {"pt", eLanguagePortuguese},    {"vi", eLanguageVietnamese}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systemLanguage);
        AppOptions o = test::HeadlessApp::Options(test::TempDataDir(std::string("share-") + c.systemLanguage));
        o.lang = c.systemLanguage;
        test::HeadlessApp a(o);
        a.Frames(2);
        // Calls the share directly rather than through the Invite button, so no case has to wait
        // for the loading curtain.
        ShareInvite();
        a.Frames(1);
        json share = Dump(a)["share"];
        EXPECT_TRUE(share["open"].get<bool>());
        EXPECT_EQ(share["title"], "Share Via");
        EXPECT_EQ(share["type"], "text/plain");
        // The subject is the invitation line in the case's language, then a line break with a
        // space on either side, then the link from the settings.
        EXPECT_EQ(share["subject"], LanguageManager::GetString(LanguageManager::kInviteSubject, c.language) + " \n " +
                                        Settings::Get("share.inviteLink"));
        EXPECT_EQ(share["text"], LanguageManager::GetString(LanguageManager::kShareText, c.language));
        EXPECT_EQ(share["targets"], json::array({"copy", "mail", "link"}));
        // The loop variable is a std::string, not a character pointer, because FindButton takes
        // the address of a string as its argument filter.
        for (std::string target : {"copy", "mail", "link"}) {
            EXPECT_NE(UISystem::FindButton("ShareTarget", &target), nullptr) << target;
        }
        // The dump gives only the names of the entries, so the translated caption is read from the
        // chooser's own label.
        Object* copy = ShareService::ChooserObject()->Find("Panel/Copy/Label");
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetComponent<UILabel>()->text, LanguageManager::GetString(104, c.language));
    }
}

TEST(ShareScene, EachEntryDoesWhatItSays) {
    test::HeadlessApp a(test::HeadlessApp::Options(test::TempDataDir("share-entries")));
    a.Frames(2);
    ShareScore(1234);
    a.Frames(1);
    json share = Dump(a)["share"];
    // Kept from the first share as the reference for the second: sharing 1234 again must produce
    // the same subject and text in the mail link.
    std::string subject = share["subject"], text = share["text"];
    EXPECT_NE(subject.find("1234"), std::string::npos) << subject;
    ASSERT_TRUE(Tap(a, "ShareTarget", "copy"));
    json d = Dump(a);
    EXPECT_FALSE(d["share"]["open"].get<bool>());
    EXPECT_EQ(d["clipboard"], subject + "\n" + text);
    EXPECT_TRUE(d["links"].empty());

    // Choosing an entry closes the chooser, so it has to be opened again before the next one can
    // be tapped.
    ShareScore(1234);
    a.Frames(1);
    ASSERT_TRUE(Tap(a, "ShareTarget", "mail"));
    json links = Dump(a)["links"];
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]["asked"], MailtoLink(subject, text));
    // A mail link is opened exactly as asked, unlike a market link, which is turned into a web
    // page.
    EXPECT_EQ(links[0]["opened"], links[0]["asked"]);
    // Line breaks in a mailto address are written as an encoded carriage return and line feed, so
    // a bare "%0A" would not pass.
    EXPECT_NE(links[0]["asked"].get<std::string>().find("%0D%0A"), std::string::npos);

    ShareScore(1234);
    a.Frames(1);
    ASSERT_TRUE(Tap(a, "ShareTarget", "link"));
    links = Dump(a)["links"];
    // The links add up over the life of the app. Copying added none and mail added the first, so
    // the score link is the second, at index 1.
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1]["opened"], Settings::Get("share.scoreLink"));
}

TEST(ShareScene, ScoreShareBeforeAnyGameSharesNothing) {
    test::HeadlessApp a(test::HeadlessApp::Options(test::TempDataDir("share-nogame")));
    a.Frames(2);
    ASSERT_NE(UIManager::Instance(), nullptr);
    // Calls the handler by name, with no button involved. It must report that it was handled even
    // though there is no score to share, and the chooser must stay closed.
    EXPECT_TRUE(UIManager::Instance()->CallHandler("InviteSocre", ""));
    a.Frames(1);
    json d = Dump(a);
    EXPECT_FALSE(d["share"]["open"].get<bool>());
    EXPECT_EQ(d["share"]["subject"], "");
}

TEST(ShareScene, BackKeyClosesTheChooserAndNeverReachesTheGame) {
    test::HeadlessApp a(test::HeadlessApp::Options(test::TempDataDir("share-back")));
    a.Frames(90);  // the loading curtain takes presses until it has faded
    ASSERT_TRUE(test::Tap(a, "Invite"));
    ASSERT_TRUE(Dump(a)["share"]["open"].get<bool>());
    // The key has to be used up by the chooser: it closes, and neither the clipboard nor the links
    // show that an entry was chosen.
    test::BackKey(a);
    a.Frames(1);
    json d = Dump(a);
    EXPECT_FALSE(d["share"]["open"].get<bool>());
    EXPECT_EQ(d["clipboard"], "");
    EXPECT_TRUE(d["links"].empty());
    // In the lobby with nothing open, a back key that reached the game would quit it.
    EXPECT_FALSE(a->services().QuitRequested());
    // A further frame must still report that the app goes on running, which also catches a quit
    // that only takes effect a frame later.
    EXPECT_TRUE(a->Frame());

    // The second way out is the chooser's own close button, which must likewise open no link.
    ShareInvite();
    a.Frames(1);
    ASSERT_TRUE(Tap(a, "ShareClose", ""));
    EXPECT_FALSE(Dump(a)["share"]["open"].get<bool>());
    EXPECT_TRUE(Dump(a)["links"].empty());
}

}  // namespace
}  // namespace velk
