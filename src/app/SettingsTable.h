// The game's text settings and their defaults: identifiers of outside services and links.
#pragma once

namespace velk {

// Defines every key with its default; `headless` picks the defaults that differ headless.
void DefineSettings(bool headless);

}  // namespace velk
