#include "jobs/BaseOpt.h"

#include "platform/SysUtils.h"

namespace kv {

TfrmBaseOpt::TfrmBaseOpt(TComponent* AOwner) : TfrmBaseGene(AOwner) {}

TfrmBaseOpt::~TfrmBaseOpt() = default;

QString TfrmBaseOpt::ComputerName() { return QString::fromStdString(GetComputerName()); }

}  // namespace kv
