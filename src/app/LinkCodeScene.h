// The online-services page's link-code button and its two dialogs, when the service offers codes.
#pragma once

namespace velk {

class Scene;
class UIManager;

void BuildLinkCodePage(Scene& scene, UIManager* ui);

}  // namespace velk
