// What controllers do to the widgets a scene built for them: show a group, set a label's text,
// put a label in the dump. Each takes a missing widget quietly, since a scene may leave one unset.
#pragma once

#include <string>
#include <string_view>

namespace velk {

class ArrayWriter;
class Object;
class StateWriter;
class UILabel;

void Show(Object* o, bool shown);
void SetText(UILabel* label, std::string text);

// The label at `path` under `root`, and its text.
UILabel* FindLabel(Object* root, std::string_view path);
void SetText(Object* root, std::string_view path, std::string text);

// A label as the dump shows it: its text, whether it is shown, its colour; null when there is none.
void WriteLabel(StateWriter& out, std::string_view name, const UILabel* label);
void WriteLabel(ArrayWriter& out, const UILabel* label);

}  // namespace velk
