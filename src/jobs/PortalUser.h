// The picker of portal users: the users the portal's web service listed, one per
// row (ID and name), the whole row selected. Closing in any way keeps the chosen
// row's pair; the caller takes it only after "确定".
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "forms/KVDialogCF.h"
#include "jobs/KvNotifyXml.h"

namespace kv {

class TBitBtn;
class TStringGrid;

class TfrmPortalUser : public TfrmKVDialog {
    Q_OBJECT
public:
    // The owner gives the dialog its caption (see TfrmKVDialog).
    TfrmPortalUser(TComponent* AOwner, const std::vector<PortalUser>& users);

    TStringGrid* grUser = nullptr;
    TBitBtn* BitBtn1 = nullptr;
    TBitBtn* BitBtn2 = nullptr;

    // The pair of the row that was chosen when the dialog closed.
    const PortalUser& Chosen() const { return FChosen; }

public slots:
    void FormCloseQuery(kv::TObject* Sender, bool& CanClose);

private:
    void CreateComponents(const std::vector<PortalUser>& users);
    PortalUser FChosen;
};

// Shows the picker modally for the users; the chosen pair after "确定", nothing
// after a cancel (or for an empty list, which shows nothing).
std::optional<PortalUser> PickPortalUser(TComponent* owner, const std::vector<PortalUser>& users);

}  // namespace kv
