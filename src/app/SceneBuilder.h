// The scene as authored: objects, templates, widgets and button bindings.
#pragma once

namespace velk {

class App;
class Scene;

// The whole scene, built at start and again on every reload.
void BuildScene(Scene& scene, App& app);
// The engine's test card: sprites, a glowing material, a dashed scrolling line, and a label in
// each of the eight languages.
void BuildTestCard(Scene& scene, App& app);

}  // namespace velk
