// TfrmBaseGene from the keyboard: the first usable input of a page when the page
// changes, the page guard, Enter as a move to the next input or page, the page
// keys, F1 help, F2 lookups, the module-properties shortcut; and lists of codes
// pasted into a selection panel.
#include "forms/BaseGene.h"

#include <QPointer>
#include <QSet>

#include <exception>

#include "components/ExtPage.h"
#include "components/KvRadioGroup.h"
#include "components/SelectPnl.h"
#include "forms/ModulePropertiesCF.h"
#include "kv/Automation.h"
#include "platform/Buttons.h"
#include "platform/Grids.h"
#include "platform/Mask.h"
#include "platform/PageControl.h"
#include "platform/StdCtrls.h"
#include "runtime/LibStrs.h"

namespace kv {

namespace {

// The key's modifiers alone (mouse buttons held do not count).
TShiftState Modifiers(TShiftState shift) { return shift & (ssShift | ssAlt | ssCtrl); }

// The line of a multi-line edit that holds the caret, counted from 1.
int CaretLine(const TCustomMemo* memo) { return memo->CaretPos().y() + 1; }

}  // namespace

void TfrmBaseGene::BindKeysAndChecks() {
    TForm::OnKeyDown = [this](TObject* s, std::uint16_t& key, TShiftState shift) { FormKeyDown(s, key, shift); };
    TForm::OnKeyPress = [this](TObject* s, QChar& key) { FormKeyPress(s, key); };
    pgOption->OnChange = [this](TObject* s) { pgOptionChange(s); };
    pgOption->OnChanging = [this](TObject* s, bool& allow) { pgOptionChanging(s, allow); };
    tsOption2->OnShow = [this](TObject* s) { tsOption2Show(s); };
}

// ---- pages ----------------------------------------------------------------------------------

void TfrmBaseGene::pgOptionChange(TObject*) {
    TTabSheet* page = pgOption->ActivePage();
    if (!page) return;
    // The tab orders in turn: the first enabled control takes the focus; a number
    // no control of the page has ends the search.
    for (int order = 0;; ++order) {
        TWinControl* found = nullptr;
        for (TWinControl* control : page->TabList())
            if (control->TabOrder() == order) {
                found = control;
                break;
            }
        if (!found) return;
        if (!found->Enabled()) continue;
        if (auto* panel = qobject_cast<TSelectPanel*>(found))
            FocusInput(panel->IsRangeMode() ? static_cast<TWinControl*>(panel->BeginEdit()) : panel->ListView());
        else
            FocusInput(found);
        return;
    }
}

void TfrmBaseGene::pgOptionChanging(TObject*, bool& AllowChange) {
    QPointer<TfrmBaseGene> alive(this);
    FMessages.SetPageChanging(true);
    try {
        RunExitCheck(ActiveControl());
    } catch (...) {
        if (alive) FMessages.SetPageChanging(false);
        throw;
    }
    if (!alive) return;
    FMessages.SetPageChanging(false);
    AllowChange = !FValidationFailed;
}

void TfrmBaseGene::tsOption2Show(TObject*) { PrepareSystemPage(); }

void TfrmBaseGene::AddPageEndControl(TWinControl* control) {
    if (control) FPageEndControls.emplace_back(control);
}

bool TfrmBaseGene::IsPageEndControl(TWinControl* control) const {
    if (!control) return false;
    auto listed = [this](const TComponent* c) {
        for (const QPointer<TWinControl>& end : FPageEndControls)
            if (end && end == c) return true;
        return false;
    };
    if (listed(control)) return true;
    for (TControl* c = control->Parent(); c; c = c->Parent())
        if (auto* panel = qobject_cast<TSelectPanel*>(c)) {
            if ((control == panel->EndEdit() || control == panel->ListView()) && listed(panel)) return true;
            break;
        }
    return qobject_cast<TKvRadioGroup*>(control->Owner()) && listed(control->Owner());
}

void TfrmBaseGene::SelectNextPageUnlessLast() {
    TTabSheet* active = pgOption->ActivePage();
    TTabSheet* next = pgOption->FindNextPage(active, true, true);
    // Past the last page the search wraps to the first: there is no next page.
    if (!active || !next || next->PageIndex() <= active->PageIndex()) return;
    pgOption->SelectNextPage(true);
}

// ---- keys -------------------------------------------------------------------------------------

void TfrmBaseGene::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState Shift) {
    const TShiftState keys = Modifiers(Shift);
    switch (Key) {
        case VK_ESCAPE:
            // The key goes on to the cancel button as well.
            Close();
            return;
        case VK_F1: ShowHelp(); return;
        case VK_F2:
            LookupControl(VK_F2, ActiveControl());
            // Taken here: the input must not open a second lookup of its own.
            Key = 0;
            return;
        case 'V':
            if (keys == TShiftState(ssCtrl | ssAlt)) {
                Key = 0;
                ShowFileProperties();
            }
            return;
        case VK_TAB:
            if (keys == TShiftState(ssCtrl)) {
                Key = 0;
                pgOption->SelectNextPage(true);
            } else if (keys == TShiftState(ssCtrl | ssShift)) {
                Key = 0;
                pgOption->SelectNextPage(false);
            }
            return;
        case VK_PRIOR:
        case VK_NEXT:
            if (keys == TShiftState(ssCtrl)) {
                const bool forward = Key == VK_NEXT;
                Key = 0;
                pgOption->SelectNextPage(forward);
            }
            return;
        default: return;
    }
}

void TfrmBaseGene::FormKeyPress(TObject*, QChar& Key) {
    if (Key != QChar(13)) return;
    TWinControl* control = ActiveControl();
    if (!control) return;
    if (auto* grid = qobject_cast<TCustomDrawGrid*>(control)) {
        Key = QChar();
        if (grid->Col() == grid->ColCount() - 1) {
            if (grid->Row() == grid->RowCount() - 1) grid->SetRowCount(grid->RowCount() + 1);
            grid->SetRow(grid->Row() + 1);
            grid->SetCol(grid->FixedCols());
        } else {
            grid->SetCol(grid->Col() + 1);
        }
        return;
    }
    auto* memo = qobject_cast<TCustomMemo*>(control);
    // The first two lines of a multi-line edit take the Enter as a line break.
    if (memo && CaretLine(memo) <= 2) return;
    Key = QChar();
    if (IsPageEndControl(control) && !qobject_cast<TCustomGrid*>(control))
        SelectNextPageUnlessLast();
    else
        SelectNext(control, true, true);
}

// ---- help and the module file -----------------------------------------------------------------

QString TfrmBaseGene::HelpTopic(const QString& programCode) {
    auto upperAt = [&](int i) { return i < programCode.size() ? programCode.at(i).toUpper() : QChar(); };
    QChar c = upperAt(3);
    QString topic = QStringLiteral("1");
    if (c == QLatin1Char('A') || c == QLatin1Char('M')) {
        topic = c == QLatin1Char('A') ? QStringLiteral("6") : QStringLiteral("8");
        c = upperAt(4);
    }
    if (c == QLatin1Char('B'))
        topic += QLatin1Char('3');
    else if (c == QLatin1Char('R'))
        topic += QLatin1Char('2');
    else
        return QString();
    return topic + programCode.right(2) + QStringLiteral("0000");
}

bool TfrmBaseGene::ShowHelp() {
    const QString topic = HelpTopic(FProgramCode);
    if (topic.isEmpty()) return false;
    try {
        FHostObject.Call("CallHelp", Variant::ArrayOf({Variant(FProgramCode.left(3).toStdString()),
                                                      Variant(topic.toStdString())}));
    } catch (const std::exception& e) {
        // A host without help: the user stays in the dialog, the reason is kept.
        RecordError(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TfrmBaseGene::ShowFileProperties() {
    QPointer<TfrmModuleProperties> dialog = TForm::Create<TfrmModuleProperties>(this);
    dialog->ShowFacts(ModuleFileFacts(FModuleFile, FProgramVersion));
    try {
        dialog->ShowModal();
    } catch (...) {
        if (dialog) dialog->Free();
        throw;
    }
    if (dialog) dialog->Free();
}

// ---- pasted lists -----------------------------------------------------------------------------

void TfrmBaseGene::SetPasteCheck(TSelectPanel* panel, const QString& table, const QString& key) {
    if (!panel) return;
    for (TPasteCheck& check : FPasteChecks)
        if (check.Panel == panel) {
            check.Table = table;
            check.Key = key;
            return;
        }
    FPasteChecks.push_back({panel, table, key});
}

bool TfrmBaseGene::AnswerPasteRequest(TMessage& message) {
    if (message.Msg != WM_PASTELIST) return false;
    auto* request = reinterpret_cast<TPasteListRequest*>(message.LParam);
    if (request && request->Panel && ContainsControl(request->Panel)) {
        PasteCodes(request->Panel, request->Codes);
        message.Result = 1;
    }
    return true;
}

int TfrmBaseGene::PasteCodes(TSelectPanel* panel, const QStringList& codes) {
    if (!panel || codes.isEmpty()) return 0;
    QPointer<TSelectPanel> alive(panel);
    const TPasteCheck* check = nullptr;
    for (const TPasteCheck& c : FPasteChecks)
        if (c.Panel == panel) check = &c;
    // Without the host's validator nothing can be checked: the codes are taken as
    // typed, as they would be in the range inputs.
    const bool checking = check && !IsEmptyValue(FValidatorService);
    const QString table = check ? check->Table : QString();
    const QString key = check ? check->Key : QString();

    TMavListView* list = panel->ListView();
    list->PlaceWaitingRows();
    // A code counts as listed by the list's duplicate rule, or exactly without one.
    QSet<QString> listed;
    for (const QStringList& row : list->RowTexts())
        if (!row.isEmpty()) listed.insert(panel->DuplicateKey(row.first()));

    QStringList unknown;
    QStringList repeated;
    std::vector<QStringList> rows;
    for (const QString& code : codes) {
        if (listed.contains(panel->DuplicateKey(code))) {
            repeated << code;
            continue;
        }
        QStringList row{code};
        if (checking) {
            Variant found;
            if (!QueryTableRow(table, key, false, found, Variant::ArrayOf({Variant(code.toStdString())}))) {
                unknown << code;
                continue;
            }
            if (found.IsArray() && found.DimCount() == 1 && found.HighBound() >= found.LowBound())
                row = LookupRowColumns(found, false);
            if (panel->UseDiscard()) row = QStringList{row.join(panel->Discard())};
        }
        listed.insert(panel->DuplicateKey(code));
        if (!row.first().isEmpty()) listed.insert(panel->DuplicateKey(row.first()));
        rows.push_back(row);
    }
    if (!alive) return 0;

    TListItems* items = panel->Items();
    items->BeginUpdate();
    for (const QStringList& row : rows) list->AddRow(row);
    items->EndUpdate();

    if (!unknown.isEmpty() || !repeated.isEmpty()) {
        // One message for the whole paste, naming every code left out.
        QStringList lines;
        if (!unknown.isEmpty()) {
            QString text = FMessages.MessageText(QStringLiteral("W"), QStringLiteral("000004"));
            const QString what =
                FMessages.MessageText(QStringLiteral("I"), QStringLiteral("000008")) + QStringLiteral(": ") +
                unknown.join(QStringLiteral(", "));
            if (text.contains(QLatin1String("%s")))
                text.replace(text.indexOf(QLatin1String("%s")), 2, what);
            else
                text += QLatin1Char(' ') + what;
            lines << text;
        }
        if (!repeated.isEmpty())
            lines << BaseText(QStringLiteral("sPasteRepeated"), QStringLiteral("已在清单中, 未重复加入: %1"))
                         .arg(repeated.join(QStringLiteral(", ")));
        FMessages.ShowDialog(lines.join(QLatin1Char('\r')), mtWarning, MsgDlgButton(mbOK));
    }
    return static_cast<int>(rows.size());
}

}  // namespace kv
