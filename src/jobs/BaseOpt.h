// The job layer of the option dialog: when the job is generated (work queue, real
// time, or a set date and time), the completion notice, the exit-or-stay choice
// on OK, and the submission of the request to the report-counter server object,
// which answers with a job number.
#pragma once

#include "forms/BaseGene.h"

namespace kv {

class TfrmBaseOpt : public TfrmBaseGene {
    Q_OBJECT
public:
    explicit TfrmBaseOpt(TComponent* AOwner);
    ~TfrmBaseOpt() override;

    // The name of this computer as the report requests carry it: the host name
    // cut to 15 characters, "Unknown" when it cannot be read.
    virtual QString ComputerName();
};

}  // namespace kv
