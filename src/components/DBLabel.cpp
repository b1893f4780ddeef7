/*
 * Implements the docking label and the helper that reads the display label of a control's bound
 * field. Every setter that changes what the label shows or where it sits ends in Realign, which
 * refreshes the caption and then moves the label. FLink watches the bound control: the label
 * realigns when the control's bounds change and drops the binding when the control is gone. A
 * control already named by another TDBLabel of the same parent is refused with an error box, and
 * the binding stays as it was.
 */
#include "components/DBLabel.h"

#include <QMetaProperty>

#include <algorithm>

#include "platform/Dialogs.h"

namespace kv {

namespace {

const QString kSecondLabelError = QStringLiteral("不能同时有两个 DBLabel 指到同一个 Control.");
const QString kInitialCaption = QStringLiteral("挂靠标签");

}  // namespace

// ---- data source --------------------------------------------------------------------

bool FieldDisplayLabelOf(const QObject* control, QString& label) {
    if (!control) return false;
    const QMetaObject* meta = control->metaObject();
    const int index = meta->indexOfProperty("DataSource");
    if (index < 0) return false;
    const QMetaProperty property = meta->property(index);
    // Only a QObject-pointer property can be read as a QObject below; any other type returns false
    // and leaves label untouched.
    if (!(property.metaType().flags() & QMetaType::PointerToQObject)) return false;
    auto* source = qobject_cast<TDataSource*>(property.read(control).value<QObject*>());
    if (!source || !source->DataSet()) return false;
    const TField* field = source->DataSet()->FindField(control->property("DataField").toString());
    if (!field) return false;
    label = field->DisplayLabel();
    return true;
}

// ---- TDBLabel -----------------------------------------------------------------------

TDBLabel::TDBLabel(TComponent* AOwner) : TLabel(AOwner) { SetCaption(kInitialCaption); }

// Unbinding first means the link's callback, which captures this, is no longer bound once the
// label is destroyed.
TDBLabel::~TDBLabel() { FLink.Unbind(); }

void TDBLabel::SetAutoAlign(bool on) {
    FAutoAlign = on;
    Realign();
}

void TDBLabel::SetAutoCaption(bool on) {
    FAutoCaption = on;
    Realign();
}

void TDBLabel::SetFocusControl(TWinControl* control) {
    // A null control skips both checks, so unbinding always goes through.
    if (control) {
        if (control == FocusControl()) return;
        if (OtherLabelBoundTo(control)) {
            MessageDlg(kSecondLabelError, mtError, MsgDlgButton(mbOK));
            return;
        }
    }
    // The old link is dropped before the new control is set and watched.
    FLink.Unbind();
    TLabel::SetFocusControl(control);
    WatchControl();
    Realign();
}

void TDBLabel::SetGap(int gap) {
    // For example, 300 becomes 255 and -5 becomes 0; a clamped value equal to the current gap does
    // not realign.
    gap = std::clamp(gap, 0, 255);
    if (gap == FGap) return;
    FGap = gap;
    Realign();
}

void TDBLabel::SetPos(TPos pos) {
    if (pos == FPos) return;
    FPos = pos;
    Realign();
}

void TDBLabel::RefreshCaption() {
    if (!FocusControl() || !FAutoCaption) return;
    QString caption;
    if (FieldDisplayLabelOf(FocusControl(), caption)) SetCaption(caption);
}

void TDBLabel::AlignToControl() {
    const TWinControl* control = FocusControl();
    if (!control || !FAutoAlign) return;
    int left = control->Left();
    int top = control->Top();
    switch (FPos) {
        case psTop: top = control->Top() - Height() - FGap; break;
        case psBottom: top = control->Top() + control->Height() + FGap; break;
        case psLeft:
        case psRight:
            // Worked example for psLeft: a control at Left 100, Top 50, Height 21 and a label 40
            // wide and 13 high with gap 4 give top 50+10-6=54 and left 100-40-4=56.
            if (Height() != control->Height()) top = control->Top() + control->Height() / 2 - Height() / 2;
            left = FPos == psLeft ? control->Left() - Width() - FGap : control->Left() + control->Width() + FGap;
            break;
    }
    // Negative coordinates are clamped to 0; the label's size is unchanged.
    SetBounds(std::max(0, left), std::max(0, top), Width(), Height());
}

void TDBLabel::AdjustBounds() {
    TLabel::AdjustBounds();
    AlignToControl();
}

void TDBLabel::Loaded() {
    TLabel::Loaded();
    Realign();
}

void TDBLabel::Realign() {
    // The caption comes first so the alignment uses the size of the new caption.
    RefreshCaption();
    AlignToControl();
}

TDBLabel* TDBLabel::OtherLabelBoundTo(const TWinControl* control) const {
    const TWinControl* parent = Parent();
    if (!parent) return nullptr;
    auto boundOther = [&](QObject* candidate) -> TDBLabel* {
        auto* label = qobject_cast<TDBLabel*>(candidate);
        return label && label != this && label->FocusControl() == control ? label : nullptr;
    };
    // The labels placed on the parent, and those it owns.
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (TDBLabel* other = boundOther(parent->Controls(i))) return other;
    for (int i = 0; i < parent->ComponentCount(); ++i)
        if (TDBLabel* other = boundOther(parent->Components(i))) return other;
    return nullptr;
}

void TDBLabel::WatchControl() {
    // The label stays beside the control as the control is moved or resized.
    FLink.Bind(this, FocusControl(), [this](TControlChange change) {
        if (change == TControlChange::Bounds)
            Realign();
        else if (change == TControlChange::Gone)
            TLabel::SetFocusControl(nullptr);
    });
}

}  // namespace kv
