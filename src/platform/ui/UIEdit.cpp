// Edits of built widgets.
#include "platform/ui/UIEdit.h"

#include "platform/automation/StateWriter.h"
#include "platform/core/Object.h"
#include "platform/ui/UILabel.h"

namespace velk {
namespace {

void WriteLabelFields(StateWriter w, const UILabel& label) {
    w.Field("text", label.text);
    w.Field("active", label.gameObject()->activeSelf());
    ArrayWriter c = w.Array("color");
    c.Add(label.color.r);
    c.Add(label.color.g);
    c.Add(label.color.b);
    c.Add(label.color.a);
}

}  // namespace

void Show(Object* o, bool shown) {
    if (o) o->SetActive(shown);
}

void SetText(UILabel* label, std::string text) {
    if (label) label->text = std::move(text);
}

UILabel* FindLabel(Object* root, std::string_view path) {
    Object* o = root ? root->Find(path) : nullptr;
    return o ? o->GetComponent<UILabel>() : nullptr;
}

void SetText(Object* root, std::string_view path, std::string text) {
    SetText(FindLabel(root, path), std::move(text));
}

void WriteLabel(StateWriter& out, std::string_view name, const UILabel* label) {
    if (label) {
        WriteLabelFields(out.Object(name), *label);
    } else {
        out.Null(name);
    }
}

void WriteLabel(ArrayWriter& out, const UILabel* label) {
    if (label) {
        WriteLabelFields(out.AddObject(), *label);
    } else {
        out.AddNull();
    }
}

}  // namespace velk
