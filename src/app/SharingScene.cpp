// The scene's side of sharing, links and the version check: the dump's sections for the links
// asked for, the share sheet, the clipboard and the stored settings, and the version check that
// starts once at launch.
#include "app/App.h"
#include "app/Dump.h"
#include "app/SceneBuilder.h"
#include "frontend/UIManager.h"
#include "platform/automation/StateWriter.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/services/AppServices.h"
#include "platform/services/share/ShareService.h"

namespace velk {
namespace {

// Starts the screen controller's version check after the start-up (it is created after the screens).
class VersionCheckAtLaunch : public Behaviour<VersionCheckAtLaunch> {
public:
    void Start() override {
        UIManager* ui = UIManager::Instance();
        if (!ui || !ui->CallHandler("GetVersion", "")) {
            LogWarning("version check: the screen controller has no GetVersion; not checked");
        }
    }
};

void WriteLinks(StateWriter& root) {
    ArrayWriter links = root.Array("links");
    AppServices* services = AppServices::Current();
    if (!services) return;
    for (const LinkRecord& link : services->LinkRecords()) {
        StateWriter w = links.AddObject();
        w.Field("asked", link.asked);
        if (link.opened) {
            w.Field("opened", *link.opened);
        } else {
            w.Null("opened");
        }
    }
}

void WriteShare(StateWriter& root) {
    StateWriter share = root.Object("share");
    AppServices* services = AppServices::Current();
    if (!services) return;
    const ShareService& s = services->Share();
    share.Field("open", s.IsOpen());
    share.Field("title", s.request().chooserTitle);
    share.Field("type", s.request().type);
    share.Field("subject", s.request().subject);
    share.Field("text", s.request().text);
    share.Field("targets", std::span<const std::string>(s.Targets()));
}

void WriteClipboard(StateWriter& root) {
    AppServices* services = AppServices::Current();
    root.Field("clipboard", services ? services->Share().clipboard().GetText() : std::string());
}

void WriteSettings(StateWriter& root) {
    StateWriter settings = root.Object("settings");
    AppServices* services = AppServices::Current();
    if (!services) return;
    for (const auto& [key, value] : services->AllInts()) settings.Field(key, value);
}

}  // namespace

void BuildSharing(Scene& scene, App& app, SceneContext& ctx) {
    SetDumpSection("links", WriteLinks);
    SetDumpSection("share", WriteShare);
    SetDumpSection("clipboard", WriteClipboard);
    SetDumpSection("settings", WriteSettings);
    // Once per launch: a reload (a cloud load) builds the scene again, but the app goes on.
    if (app.frame() == 0) {
        scene.CreateObject("VersionCheck", ctx.controllers)->AddComponent<VersionCheckAtLaunch>();
    }
}

}  // namespace velk
