// The desktop's "Share Via" chooser: a panel over the game with one button per share target and a
// close button. It only shows what the share service holds and passes the buttons' choice back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"

namespace velk {

class Object;
class Scene;
class ShareService;
struct ShareLabels;

class ShareChooser : public Behaviour<ShareChooser> {
public:
    static constexpr const char* kObjectName = "Share Via";

    // The chooser's tree under `overlayRoot`, hidden.
    static ShareChooser* Build(Scene& scene, Object* overlayRoot);

    // Shows `title` and the `targets` ("copy", "mail", "link") with their labels; the buttons'
    // choice goes to `service`.
    void Show(ShareService* service, const std::string& title, const std::vector<std::string>& targets,
              const ShareLabels& labels);
    void Hide();
    // The service is going away: the buttons only close the chooser from now on.
    void Detach() { m_service = nullptr; }

    // "ShareTarget" with the target's name; "ShareClose".
    bool CallHandler(std::string_view handler, const std::string& arg) override;

private:
    void Dismiss();

    ShareService* m_service = nullptr;
};

}  // namespace velk
