// The option form of the tests' own report program TST001, built into the test
// module TST001C.so only: a selection panel in list style whose rows come from
// the host's lookup window, a date and a year-month input, and an OK that builds
// the request and hands it back to the host as the outcome, so a host can see
// exactly what the dialog produced.
#pragma once

#include "forms/BaseGene.h"

namespace kv {

class TEdit;
class TLabel;
class TMaskEdit;
class TSelectPanel;

namespace e2e {

class TfrmTST001 : public TfrmBaseGene {
    Q_OBJECT
    // How often OK ran, and whether its last run built a request; a host reads
    // them by name while the form is alive.
    Q_PROPERTY(int OkRuns READ OkRuns)
    Q_PROPERTY(bool LastBuildPassed READ LastBuildPassed)
public:
    // The outcome code of an OK whose request was built.
    static constexpr std::int32_t kRequestBuilt = 1;

    TfrmTST001();

    int OkRuns() const { return FOkRuns; }
    bool LastBuildPassed() const { return FLastBuildPassed; }

    TSelectPanel* sp01 = nullptr;
    TLabel* lblPayDate = nullptr;
    TMaskEdit* edPayDate = nullptr;
    TLabel* lblYM = nullptr;
    TMaskEdit* edYM = nullptr;

    void DeclareProgram() override;
    void ConfigureConnection(TSocketConnection* connection) override;
    bool BuildConditionCaptions(Variant& captions, int count) override;
    bool BuildConditions(Variant& conditions, int count) override;
    void LookupControl(std::uint16_t key, TWinControl* control) override;

public slots:
    void btnOkClick(kv::TObject* Sender) override;

private:
    int FOkRuns = 0;
    bool FLastBuildPassed = false;
};

}  // namespace e2e
}  // namespace kv
