// The scene's parts for ads and the game service: the objects that give the platform's services
// their frame, the ads and online-services controllers, the gold shop's ad entry, and the load
// message's close button; and the services themselves, made from the settings.
#include "app/ServicesScene.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "online/AdMobManager.h"
#include "online/GoldAddADSCheck.h"
#include "app/App.h"
#include "app/GameReplays.h"
#include "app/Dump.h"
#include "app/LinkCodeScene.h"
#include "app/SceneBuilder.h"
#include "frontend/LanguageManager.h"
#include "frontend/LumerfoldGames.h"
#include "frontend/UIManager.h"
#include "online/GPSManager.h"
#include "online/IGCManager.h"
#include "platform/automation/StateWriter.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/render/ArtCache.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/SpriteLibrary.h"
#include "platform/services/ads/AdArt.h"
#include "platform/services/AppServices.h"
#include "platform/services/ads/LocalAdNetwork.h"
#include "platform/services/gameservice/HttpGameService.h"
#include "platform/services/gameservice/NullGameService.h"
#include "platform/services/Resources.h"
#include "platform/services/SystemText.h"
#include "platform/services/ServicePump.h"
#include "platform/core/WallClock.h"
#include "platform/services/Settings.h"
#include "platform/services/gameservice/SqliteGameService.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"

namespace velk {
namespace {

// How each of the maker's games looks in its house ad.
struct HouseAdLook {
    // Matched exactly, case included, against a sibling's name in LookFor. MakeAdNetwork compares
    // it again to tell a game's own look from a borrowed one.
    const char* name;
    // Shown only when the look belongs to the game by name; a borrowed look lends its motif and
    // colours but not this line.
    const char* tagline;
    HouseAdMotif motif;
    // The rows of kLooks fill these by position, so reordering them would silently swap colours,
    // as all four have the same type.
    Color skyTop, skyBottom, ground, accent;
};

// Row order matters as well as the names: a game without a row of its own borrows one by its index
// in the sibling list.
const HouseAdLook kLooks[] = {
    {"Fernhop", "Hop the lily pads. Mind the water.", HouseAdMotif::Hop, {0.42f, 0.78f, 0.86f, 1},
     {0.08f, 0.32f, 0.42f, 1}, {0.32f, 0.74f, 0.34f, 1}, {1.0f, 0.84f, 0.3f, 1}},
    {"Dashmoor", "Race the dusk across the moor.", HouseAdMotif::Dash, {0.38f, 0.22f, 0.6f, 1},
     {0.98f, 0.55f, 0.36f, 1}, {0.2f, 0.1f, 0.3f, 1}, {1.0f, 0.74f, 0.32f, 1}},
    {"Pebblerun", "Roll, bounce and skip to the finish.", HouseAdMotif::Dash, {0.62f, 0.82f, 0.95f, 1},
     {0.95f, 0.86f, 0.66f, 1}, {0.62f, 0.5f, 0.34f, 1}, {0.95f, 0.45f, 0.3f, 1}},
    {"Skyloom", "Weave the clouds into a path.", HouseAdMotif::Hop, {0.5f, 0.72f, 1.0f, 1},
     {0.2f, 0.42f, 0.85f, 1}, {0.95f, 0.97f, 1.0f, 1}, {1.0f, 0.62f, 0.72f, 1}},
    {"Knotwise", "Untie the knots, one loop at a time.", HouseAdMotif::Hop, {0.3f, 0.8f, 0.76f, 1},
     {0.04f, 0.3f, 0.34f, 1}, {0.16f, 0.56f, 0.56f, 1}, {1.0f, 0.9f, 0.5f, 1}},
    {"Glimmerdrift", "Drift through the night, gather the glimmer.", HouseAdMotif::Dash, {0.06f, 0.07f, 0.2f, 1},
     {0.2f, 0.22f, 0.5f, 1}, {0.08f, 0.08f, 0.22f, 1}, {0.7f, 0.9f, 1.0f, 1}},
    {"Tidecrank", "Turn the tide with gears and grit.", HouseAdMotif::Hop, {0.3f, 0.66f, 0.8f, 1},
     {0.04f, 0.2f, 0.36f, 1}, {0.62f, 0.52f, 0.36f, 1}, {0.98f, 0.7f, 0.25f, 1}},
    {"Mossbell", "Ring the bells of the mossy wood.", HouseAdMotif::Hop, {0.72f, 0.8f, 0.42f, 1},
     {0.28f, 0.36f, 0.12f, 1}, {0.42f, 0.56f, 0.2f, 1}, {0.98f, 0.86f, 0.4f, 1}},
    {"Emberling", "Keep the little flame alive.", HouseAdMotif::Dash, {0.3f, 0.06f, 0.08f, 1},
     {0.95f, 0.45f, 0.15f, 1}, {0.2f, 0.05f, 0.05f, 1}, {1.0f, 0.82f, 0.35f, 1}},
    {"Quillstack", "Stack the letters, spell the tower.", HouseAdMotif::Dash, {0.98f, 0.94f, 0.84f, 1},
     {0.78f, 0.68f, 0.5f, 1}, {0.45f, 0.34f, 0.22f, 1}, {0.3f, 0.5f, 0.9f, 1}},
    {"Brambleway", "Find the way through the thorns.", HouseAdMotif::Hop, {0.56f, 0.22f, 0.32f, 1},
     {0.2f, 0.04f, 0.1f, 1}, {0.3f, 0.5f, 0.22f, 1}, {0.95f, 0.4f, 0.5f, 1}},
    {"Orbitoad", "A toad in orbit. Mind the gravity.", HouseAdMotif::Dash, {0.16f, 0.1f, 0.36f, 1},
     {0.5f, 0.36f, 0.88f, 1}, {0.1f, 0.06f, 0.22f, 1}, {0.55f, 0.95f, 0.5f, 1}},
};

// The strings of the house ads' lines: the maker's line for a game without its own, then one per
// look, in the order of kLooks.
constexpr int kMakersTagline = 127;
constexpr int kTaglineStrings = 128;

int GameLanguageOf(SystemLanguage system) {
    switch (system) {
        case SystemLanguage::Korean:
            return eLanguageKor;
        case SystemLanguage::ChineseTraditional:
        case SystemLanguage::Chinese:
            return eLanguageChinese;
        case SystemLanguage::ChineseSimplified:
            return eLanguageChineseSimp;
        case SystemLanguage::Russian:
            return eLanguageRussian;
        case SystemLanguage::Turkish:
            return eLanguageTurkish;
        case SystemLanguage::Portuguese:
            return eLanguagePortuguese;
        case SystemLanguage::Vietnamese:
            return eLanguageVietnamese;
        default:
            return eLanguageEng;
    }
}

// Returns a reference into the static table, so it stays valid for the whole run and callers need
// not copy it.
const HouseAdLook& LookFor(const std::string& name, size_t index) {
    for (const HouseAdLook& look : kLooks) {
        if (name == look.name) return look;
    }
    // The modulo keeps any index inside the table. With the twelve rows above, an unlisted game at
    // index 13 gets row 1, Dashmoor's look, and the same index gives the same look each time.
    return kLooks[index % std::size(kLooks)];
}

// The package comes from the table's andUrl column or from the settings, and the icon is a sprite
// name that the library may or may not have.
struct Sibling {
    std::string name, package, icon;
};

// The maker's other games: the sibling-games table, or the two sibling games when it cannot be read.
std::vector<Sibling> SiblingGames() {
    const char* kTable = "table/LumerfoldGames";
    AppServices* services = AppServices::Current();
    // Without running services the package id comes from the settings, so the table can still be
    // read.
    const std::string own = services ? services->PackageId() : Settings::Get("app.packageId");
    std::vector<Sibling> out;
    for (const LUMERFOLD_GAMES_DATA& e : LumerfoldGames::ReadGamesTable(Resources::LoadText(kTable), kTable, own)) {
        // Rows without an Android address are dropped, since that address becomes the package the
        // house ad carries.
        if (!e.andUrl.empty()) out.push_back({e.name, e.andUrl, e.iconName});
    }
    // This also covers a table that was read but had no row with an Android address, so the list
    // returned always has at least two entries.
    if (out.empty()) {
        out.push_back({"Fernhop", Settings::Get("siblings.fernhop"), "icon_fernhop"});
        out.push_back({"Dashmoor", Settings::Get("siblings.dashmoor"), "icon_dashmoor"});
    }
    return out;
}

// A descendant by name, depth first.
Object* FindNamed(Object* root, std::string_view name) {
    // A null root gives null, so callers can pass a group that may not exist and test only the
    // result.
    if (!root) return nullptr;
    // The root's own name is not tested. Each child is checked before its descendants, and its
    // whole subtree before the next child, so with duplicate names the first in that order wins.
    for (Object* c : root->children()) {
        if (c->name() == name) return c;
        if (Object* o = FindNamed(c, name)) return o;
    }
    return nullptr;
}

// A null root counts as having no such button. Buttons are told apart by their handler, not by
// object name, so a button authored under any name is found.
bool HasButton(Object* root, std::string_view handler) {
    std::vector<UIButton*> buttons;
    if (root) root->GetComponentsInChildren(buttons, true);
    for (UIButton* b : buttons) {
        if (b->handler == handler) return true;
    }
    return false;
}

// The gold shop's ad entry: the screens author its play button ("ShowADS") and wait label; the
// entry's controller goes on their group.
void AttachGoldShopEntry(UIManager* ui) {
    Object* ads = FindNamed(ui->m_GoldShop, "Ads");
    // An entry that already has its controller is left alone, so running this again on a kept
    // screen does not add a second one.
    if (!ads || ads->GetComponent<GoldAddADSCheck>()) return;
    Object* play = FindNamed(ads, "PlayButton");
    Object* wait = FindNamed(ads, "Wait");
    UILabel* waitLabel = wait ? wait->GetComponent<UILabel>() : nullptr;
    // Both parts are checked before the controller is added, so it is never attached with either
    // of them null. NoVideo is not required, and its field may be null.
    if (!play || !waitLabel) {
        LogWarning("BuildServices: the gold shop's Ads group lacks its PlayButton or Wait label");
        return;
    }
    auto* check = ads->AddComponent<GoldAddADSCheck>();
    check->m_GoldShopAdsPlayButton = play;
    check->m_GoldShopAdsWaitButton = waitLabel;
    check->m_GoldShopAdsNoVideo = FindNamed(ads, "NoVideo");
}

// A load refused while signed out, or whose open failed, never completes: the message gets a
// close button so the player is not stuck behind it.
void GiveLoadMessageAClose(Scene& scene, UIManager* ui) {
    Object* message = ui->m_GoogleLoadMessage;
    // The handler tested here is the one given to the new button below, so a message that was
    // authored with a close button, or got one on an earlier call, is not given another.
    if (!message || HasButton(message, "GoogleLoadOK")) return;
    Object* card = message->Find("Card");
    if (!card) card = message;
    auto* cardSprite = card->GetComponent<UISprite>();
    const Vector2 size = cardSprite ? cardSprite->size : Vector2{560, 400};
    Object* close = scene.CreateObject("Close", card);
    close->SetLayer(kLayerUI);
    // Offsets run from the card's origin by half its size, less a margin. For the 560 by 400
    // fallback that is 280 - 56 = 224 across and 200 - 60 = 140 up or down the y axis.
    close->SetLocalPosition({size.x / 2 - 56, size.y / 2 - 60, 0});
    auto* round = close->AddComponent<UISprite>();
    round->spriteName = SpriteLibrary::Has("ui_round") ? "ui_round" : "circle";
    round->size = {72, 72};
    round->color = {0.28f, 0.3f, 0.4f, 1};
    auto* button = close->AddComponent<UIButton>();
    button->handler = "GoogleLoadOK";
    // The handler is a name, looked for on the target, so the target has to be the object that
    // carries the UIManager.
    button->target = ui->gameObject()->ref();
    // The touch area is 16 units wider and taller than the 72-unit disc, which makes the button
    // easier to hit.
    button->hitSize = {88, 88};
    Object* icon = scene.CreateObject("Icon", close);
    icon->SetLayer(kLayerUI);
    // Without the icon sprite the cross is drawn as text, a multiplication sign, so the button
    // never shows as a blank disc.
    if (SpriteLibrary::Has("icon_close")) {
        auto* s = icon->AddComponent<UISprite>();
        s->spriteName = "icon_close";
        s->size = {42, 42};
    } else {
        auto* l = icon->AddComponent<UILabel>();
        l->text = "\u00d7";
        l->fontSize = 50;
        l->size = {72, 72};
    }
}

}  // namespace

std::unique_ptr<AdNetwork> MakeAdNetwork(App& app) {
    LocalAdNetworkConfig config;
    config.fill = AdFillFromName(Settings::Get("ads.fill")).value_or(app.options().headless ? AdFill::Fail : AdFill::Ok);
    config.rewardedSeconds = Settings::GetInt("ads.rewardedSeconds", 5);
    std::vector<HouseAdArt> art;
    const std::vector<Sibling> siblings = SiblingGames();
    // The network outlives the scene and may come before the screens load the texts.
    LanguageManager::LoadStringTableOnce();
    const int adLanguage = GameLanguageOf(CurrentSystemLanguage());
    for (size_t i = 0; i < siblings.size(); ++i) {
        const HouseAdLook& look = LookFor(siblings[i].name, i);
        HouseAd ad;
        ad.name = siblings[i].name;
        // The ad's copy in the language its chrome speaks: the phone's.
        const int number = look.name == siblings[i].name ? kTaglineStrings + int(&look - kLooks) : kMakersTagline;
        const std::string* line = LanguageManager::FindString(number, adLanguage);
        if (!line) line = LanguageManager::FindString(number, eLanguageEng);
        ad.tagline = line ? *line : look.tagline;
        ad.package = siblings[i].package;
        // One icon per game wherever it shows: the games page's, when it has one.
        const bool ownIcon = SpriteLibrary::Has(siblings[i].icon);
        ad.iconSprite = ownIcon ? siblings[i].icon : "ad_icon_" + std::to_string(i);
        ad.heroSprite = "ad_hero_" + std::to_string(i);
        ad.accent = look.accent;
        config.houseAds.push_back(ad);
        art.push_back({ownIcon ? std::string() : ad.iconSprite, ad.heroSprite, look.motif, look.skyTop, look.skyBottom,
                       look.ground, look.accent});
    }
    // One cached family per game, so that a cold cache paints them side by side.
    std::vector<SpriteFamily> families;
    for (size_t i = 0; i < art.size(); ++i) {
        const HouseAdArt& a = art[i];
        char key[256];
        std::snprintf(key, sizeof key, "%s %s %d %a %a %a %a %a %a %a %a %a %a %a %a", a.iconSprite.c_str(),
                      a.heroSprite.c_str(), int(a.motif), double(a.skyTop.r), double(a.skyTop.g),
                      double(a.skyTop.b), double(a.skyBottom.r), double(a.skyBottom.g), double(a.skyBottom.b),
                      double(a.ground.r), double(a.ground.g), double(a.ground.b), double(a.accent.r),
                      double(a.accent.g), double(a.accent.b));
        families.push_back({"ads-" + std::to_string(i), key,
                            [&app, a] { MakeAdArt(app.device(), app.device().PixelDensity(), {a}); }});
    }
    ArtCache::MakeFamilies(app.device(), families);
    return std::make_unique<LocalAdNetwork>(std::move(config));
}

std::unique_ptr<GameService> MakeGameService(App& app) {
    if (Settings::Get("service.backend") == "none") return std::make_unique<NullGameService>();
    if (const std::string& url = Settings::Get("service.url"); !url.empty()) {
        HttpGameServiceConfig http;
        http.url = url;
        if (app.services().DataFolderReady()) http.dataFolder = app.services().DataFolder();
        http.playerName = Settings::Get("service.player");
        http.linkCode = Settings::Get("service.linkCode");
        // Headless runs repeat exactly: the frame after a call waits for its answer.
        http.waitForResults = app.options().headless;
#ifndef __EMSCRIPTEN__
        // A replay this machine cannot bear out goes no further: its score is sent unverified.
        http.checkReplay = [&app](int64_t score, const GameProof& proof) {
            return app.replays().CheckReplay(score, proof);
        };
#endif
        return std::make_unique<HttpGameService>(std::move(http));
    }
    SqliteGameServiceConfig config;
    config.dbPath = Settings::Get("service.db");
    if (config.dbPath.empty()) config.dbPath = app.services().DataFolder() + "/gameservice.sqlite";
    config.player = Settings::Get("service.player");
    // The local file answers at the frame after each call, in a window too: a run, and the
    // replay of its recording, then see the same answers at the same frames.
    config.waitForResults = true;
    // Headless, the scores and saves are stamped with the run's own clock, as everything else.
    if (app.options().headless) {
        config.nowMs = [] {
            constexpr int64_t kUnixEpochTicks = 621355968000000000LL;
            return (WallClock::NowLocalTicks() - kUnixEpochTicks) / 10000;
        };
    }
    return std::make_unique<SqliteGameService>(std::move(config));
}

// Expects ctx.controllers to exist and the UIManager, with its screens, to be built already,
// because the UI parts below are attached to what it holds.
void BuildServices(Scene& scene, App&, SceneContext& ctx) {
    // The services answer on later frames, also across reloads: their pump is kept.
    if (!scene.FindRoot(ServicePump::kObjectName)) {
        Object* pump = scene.CreateObject(ServicePump::kObjectName);
        pump->AddComponent<ServicePump>();
        scene.KeepOnReload(pump);
    }
    scene.CreateObject("AdMobManager", ctx.controllers)->AddComponent<AdMobManager>();
    scene.CreateObject("GPSManager", ctx.controllers)->AddComponent<GPSManager>();
    // The other platform's game centre switches its own object off.
    auto* igc = scene.CreateObject("IGCManager", ctx.controllers)->AddComponent<IGCManager>();
    igc->leaderboardId = GPGSIds::leaderboard_rank();

    // A scene without a UIManager still gets its pump and controllers; only the UI additions are
    // skipped.
    if (UIManager* ui = UIManager::Instance()) {
        AttachGoldShopEntry(ui);
        GiveLoadMessageAClose(scene, ui);
        BuildLinkCodePage(scene, ui);
    }

    // The writer looks up the current network when a dump is made and captures nothing, so it
    // stays valid if the network is replaced. With no network the section is still opened but left
    // unfilled.
    SetDumpSection("ads", [](StateWriter& root) {
        StateWriter ads = root.Object("ads");
        if (AdNetwork* network = AdNetwork::Current()) network->WriteState(ads);
    });
    SetDumpSection("gameService", [](StateWriter& root) {
        StateWriter service = root.Object("gameService");
        if (GameService* gs = GameService::Current()) gs->WriteState(service);
    });
}

}  // namespace velk
