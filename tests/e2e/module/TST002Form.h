// The option form of the tests' job program TST002, built into the test module
// TST002C.so only: the job layer over the option dialog with a date input, a
// date-range panel and a year-month input, so that a host can submit queue,
// timed and periodic jobs through the SDK and find them in the server's store.
#pragma once

#include "jobs/BaseOpt.h"

namespace kv {

class TMaskEdit;
class TSelectPanel;

namespace e2e {

class TfrmTST002 : public TfrmBaseOpt {
    Q_OBJECT
public:
    TfrmTST002();

    TLabel* lblPayDate = nullptr;
    TMaskEdit* edPayDate = nullptr;
    TSelectPanel* sp02 = nullptr;
    TLabel* lblYM = nullptr;
    TMaskEdit* edYM = nullptr;

    void DeclareProgram() override;
    bool BuildConditionCaptions(Variant& captions, int count) override;
    bool BuildConditions(Variant& conditions, int count) override;
};

}  // namespace e2e
}  // namespace kv
