// The job layer of the option dialog.
#include "jobs/BaseOpt.h"

#include <QHostInfo>

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(BaseOptComputerNameTest, HostNameCutToFifteen) {
    TfrmBaseOpt* form = TForm::Create<TfrmBaseOpt>(nullptr);
    const QString host = QHostInfo::localHostName();
    const QString expected = host.isEmpty() ? QStringLiteral("Unknown") : host.left(15);
    EXPECT_EQ(form->ComputerName(), expected);
    EXPECT_LE(form->ComputerName().size(), 15);
    form->Free();
}

}  // namespace
}  // namespace kv
