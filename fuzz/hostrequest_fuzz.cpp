// libFuzzer target for what a host and a server hand the option dialog as
// values: host requests ([mode, [check flag, [names, values]]]), the names they
// ask to check, and the rights answer. The bytes are read as one CBOR value
// (kv/Wire.h), so every shape a Variant can take reaches the dialog. Built with
// -DKV_FUZZ=ON (docs/fuzzing.md); run e.g. as hostrequest_fuzz -max_len=4096.
//
// Whatever arrives, the dialog must neither crash nor raise: a request of the
// wrong shape is ignored or refused with its message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <QByteArray>

#include "forms/BaseGene.h"
#include "kv/Wire.h"
#include "platform/Forms.h"

namespace {

kv::TfrmBaseGene* Dialog() {
    static kv::TfrmBaseGene* form = [] {
        kv::EnsureApplication("hostrequest_fuzz");
        // Message boxes are answered at once instead of waiting for a user.
        kv::SetModalDriver([](kv::TForm& f) { f.SetModalResult(kv::mrOk); });
        auto* created = kv::TForm::Create<kv::TfrmBaseGene>(nullptr);
        created->SetName(QStringLiteral("frmTST001"));
        return created;
    }();
    return form;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kv::Variant value;
    try {
        value = kv::wire::DecodeVariant(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0;  // not a value: the codec's own target covers refusals
    }
    kv::TfrmBaseGene* form = Dialog();
    try {
        form->ApplyHostRequest(kv::Variant::ArrayOf({true, value}));
        form->ApplyHostRequestValue(value);
        (void)form->CheckHostNames(value);
        form->ApplyRights(value);
        form->RecordError(QString());
    } catch (...) {
        std::abort();  // the dialog's entries never raise
    }
    return 0;
}
