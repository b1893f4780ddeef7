/*
 * Builds a modal picker that lists portal users in a two-column grid under a header row, with OK
 * and Cancel buttons that close it through their modal results. Every close runs FormCloseQuery,
 * which copies the selected data row's ID and name into FChosen. PickPortalUser creates the
 * dialog, shows it, reads Chosen only after mrOk, and frees it. A QPointer tells it whether the
 * dialog still exists after the modal loop.
 */
#include "jobs/PortalUser.h"

#include <QPointer>

#include "platform/Buttons.h"
#include "platform/Grids.h"

namespace kv {

TfrmPortalUser::TfrmPortalUser(TComponent* AOwner, const std::vector<PortalUser>& users) : TfrmKVDialog(AOwner) {
    CreateComponents(users);
}

void TfrmPortalUser::CreateComponents(const std::vector<PortalUser>& users) {
    SetName(QStringLiteral("frmPortalUser"));
    SetCaption(QStringLiteral("Portal 用户信息查询"));
    SetPosition(poOwnerFormCenter);
    SetClientWidth(338);
    SetClientHeight(300);
    // Wired here so that every way of closing, buttons or window close, records the selected row
    // before the form goes.
    OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };

    grUser = CreateNamed<TStringGrid>(this, QStringLiteral("grUser"));
    grUser->SetParent(this);
    grUser->SetBounds(4, 4, 330, 252);
    grUser->SetColCount(2);
    grUser->SetFixedCols(0);
    grUser->SetFixedRows(1);
    // The header row and at least one data row, as a grid with a fixed row needs.
    grUser->SetRowCount(1 + std::max<int>(1, static_cast<int>(users.size())));
    grUser->SetColWidths(0, 154);
    grUser->SetColWidths(1, 143);
    grUser->SetDefaultRowHeight(18);
    // Selecting a cell highlights its whole row.
    grUser->SetOptions(grUser->Options() | goRowSelect);
    grUser->SetCells(0, 0, QStringLiteral("用户编号"));
    grUser->SetCells(1, 0, QStringLiteral("用户名称"));
    for (std::size_t i = 0; i < users.size(); ++i) {
        // Data rows start at 1 below the header, so users[0] fills row 1 and users[2] fills row 3.
        grUser->SetCells(0, static_cast<int>(i) + 1, users[i].Id);
        grUser->SetCells(1, static_cast<int>(i) + 1, users[i].Name);
    }

    BitBtn1 = CreateNamed<TBitBtn>(this, QStringLiteral("BitBtn1"));
    BitBtn1->SetParent(this);
    BitBtn1->SetBounds(166, 266, 80, 25);
    BitBtn1->SetCaption(QStringLiteral("确定"));
    // Default and Cancel let Enter and Esc close the dialog with mrOk or mrCancel.
    BitBtn1->SetDefault(true);
    BitBtn1->SetModalResult(mrOk);
    BitBtn2 = CreateNamed<TBitBtn>(this, QStringLiteral("BitBtn2"));
    BitBtn2->SetParent(this);
    BitBtn2->SetBounds(254, 266, 80, 25);
    BitBtn2->SetCaption(QStringLiteral("取消"));
    BitBtn2->SetCancel(true);
    BitBtn2->SetModalResult(mrCancel);
    SetActiveControl(grUser);
}

void TfrmPortalUser::FormCloseQuery(TObject*, bool&) {
    const int row = grUser->Row();
    // Only a data row counts: the fixed header row 0 is never taken as a choice.
    if (row >= grUser->FixedRows() && row < grUser->RowCount())
        FChosen = {grUser->Cells(0, row), grUser->Cells(1, row)};
}

std::optional<PortalUser> PickPortalUser(TComponent* owner, const std::vector<PortalUser>& users) {
    // No dialog is created for an empty list.
    if (users.empty()) return std::nullopt;
    TfrmPortalUser* dialog = TForm::Create<TfrmPortalUser>(owner, users);
    // The QPointer becomes null if the dialog is destroyed while it is shown, so the code below
    // never touches a freed form.
    QPointer<TfrmPortalUser> alive(dialog);
    std::optional<PortalUser> chosen;
    try {
        if (dialog->ShowModal() == mrOk && alive) chosen = dialog->Chosen();
    } catch (...) {
        // On an exception the dialog is still freed if it exists, and the exception is passed on.
        if (alive) dialog->Free();
        throw;
    }
    if (alive) dialog->Free();
    return chosen;
}

}  // namespace kv
