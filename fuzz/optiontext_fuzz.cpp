// libFuzzer entry for the scheme option texts that come back from the server: a
// field list and value text put back into a small form with every kind of input.
// The first byte picks the date type and separator; the rest is the field list, a
// NUL byte, and the value text. Restoring must neither crash nor hang, and what
// was put back can be captured again.
#include "forms/OptionText.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "components/SelectPnl.h"
#include "platform/Forms.h"
#include "platform/Mask.h"
#include "platform/StdCtrls.h"

namespace {

const char* const kSeparators[] = {"/", ".", "", ";"};

struct SmallForm {
    SmallForm() : form(new kv::TForm(nullptr)) {
        form->SetName("frmFuzz");
        kv::CreateNamed<kv::TEdit>(form, "edEmp");
        kv::CreateNamed<kv::TMaskEdit>(form, "meDate");
        kv::CreateNamed<kv::TMaskEdit>(form, "meMonth");
        auto* combo = kv::CreateNamed<kv::TComboBox>(form, "cbo06");
        combo->Items()->SetStrings({"a", "b"});
        kv::CreateNamed<kv::TCustomComboBox>(form, "cboPlain");
        kv::CreateNamed<kv::TCheckBox>(form, "chkA");
        kv::CreateNamed<kv::TSelectPanel>(form, "sp01");
        kv::CreateNamed<kv::TSelectPanel>(form, "sp02")->SetStyle(kv::TSelectPanel::sp_Discrete);
        kv::CreateNamed<kv::TSelectPanel>(form, "sp03")->SetStyle(kv::TSelectPanel::sp_UserChoice);
        kv::CreateNamed<kv::TSelectPanel>(form, "sp04");
    }
    ~SmallForm() { form->Free(); }

    kv::TForm* form;
};

}  // namespace

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The application object, fonts and styles are set up once, here.
    SmallForm warmUp;
    kv::TOptionContext context;
    context.Root = warmUp.form;
    kv::RestoreOptions(context, QStringLiteral("edEmp.text;sp02.style;"), QStringLiteral("x\r\nsp_Discrete\x03" "a\x04\r\n"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t pick = data[0];
    const kv::TDateStyle style{pick % 7, QString::fromLatin1(kSeparators[(pick / 7) % 4])};
    const QString rest = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const qsizetype nul = rest.indexOf(QChar(0));
    const QString fieldList = nul < 0 ? rest : rest.left(nul);
    const QString values = nul < 0 ? QString() : rest.mid(nul + 1);

    SmallForm small;
    kv::TOptionContext context;
    context.Root = small.form;
    context.DateFields = QStringLiteral("meDate,sp04");
    context.YearMonthFields = QStringLiteral("meMonth");
    context.DateStyle = style;
    context.DynamicDateEntries = {QStringLiteral("1\x03meDate\x03Y\x03-1\x03" "1\x03" "2\x03" "0\x03" "D")};
    kv::RestoreOptions(context, fieldList, values);
    // What was put back can be captured again.
    kv::SchemeValueText(context, fieldList);
    return 0;
}
