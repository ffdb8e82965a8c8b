// The bot of --autoplay: aims and fires whenever a turn is open, through the same input a player makes.
#pragma once

namespace velk {

class App;

void InstallAutoplay(App& app);
// The headless demo's closing paragraph: turns played, score, balls, where the screenshot is.
void PrintDemoReport(App& app);

}  // namespace velk
