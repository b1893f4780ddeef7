// The payroll report's request dialog: companies, departments and employees (each
// a range or a list), a brief or detailed layout, the pay year-month and the
// half-month period, handed to the report and job layers below.
//
// Contracts:
// - ExtName follows the layout: "A" brief, "B" detailed.
// - The period can be chosen only where the payroll setting pays twice a month;
//   otherwise it stays "全月".
#pragma once

#include "report/BaseRpt.h"

namespace kv {

class TKvRadioGroup;

// The version the payroll program reports.
inline constexpr const char* kHrwr07Version = "881013-0.00.01";

class TfrmHrwr07 : public TfrmBaseRpt {
    Q_OBJECT
public:
    explicit TfrmHrwr07(TComponent* AOwner = nullptr);
    ~TfrmHrwr07() override;

    TSelectPanel* sp01 = nullptr;
    TSelectPanel* sp02 = nullptr;
    TSelectPanel* sp03 = nullptr;
    TKvRadioGroup* rg04 = nullptr;
    TLabel* lbl05 = nullptr;
    TMaskEdit* me05 = nullptr;
    TLabel* lbl06 = nullptr;
    TComboBox* cbo06 = nullptr;

    void DeclareProgram() override;
    bool Initialize(const Variant& params) override;
    bool BuildConditions(Variant& conditions, int count) override;
    bool BuildConditionCaptions(Variant& captions, int count) override;
    void LookupControl(std::uint16_t key, TWinControl* control) override;

public slots:
    void FormCreate(kv::TObject* Sender) override;
};

}  // namespace kv
