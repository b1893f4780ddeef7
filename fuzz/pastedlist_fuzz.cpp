// libFuzzer target for a text pasted into a selection panel's list (the
// clipboard's text, from a spreadsheet or anywhere else). The bytes are read as
// UTF-8 and pasted into a list panel whose owner takes no paste request, so the
// panel adds the codes itself under its duplicate rule. Built with -DKV_FUZZ=ON
// (docs/fuzzing.md); run e.g. as pastedlist_fuzz -max_len=4096.
//
// Whatever arrives: no crash, no exception, every code a non-empty piece without
// separators, and the list holds each code once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QRegularExpression>
#include <QSet>
#include <QString>

#include "components/SelectPnl.h"
#include "platform/Forms.h"

namespace {

kv::TSelectPanel* Panel() {
    static kv::TSelectPanel* panel = [] {
        kv::EnsureApplication("pastedlist_fuzz");
        kv::SetModalDriver([](kv::TForm& f) { f.SetModalResult(kv::mrOk); });
        auto* form = kv::TForm::Create<kv::TForm>(nullptr);
        auto* created = kv::CreateNamed<kv::TSelectPanel>(form, QStringLiteral("sp01"));
        created->SetParent(form);
        created->SetStyle(kv::sp_Discrete);
        created->SetCheckDuplicate(kv::cd_CaseInsensitive);
        return created;
    }();
    return panel;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    static const QRegularExpression separator(QStringLiteral("[\\s,\\x{3000}]"));
    const QStringList codes = kv::SplitPastedCodes(text);
    for (const QString& code : codes)
        if (code.isEmpty() || code.contains(separator)) std::abort();
    kv::TSelectPanel* panel = Panel();
    try {
        panel->ListView()->ClearRows();
        panel->PasteList(text);
    } catch (...) {
        std::abort();  // a paste never raises
    }
    QSet<QString> seen;
    for (const QStringList& row : panel->ListView()->RowTexts()) {
        const QString key = panel->DuplicateKey(row.value(0));
        if (row.value(0).isEmpty() || seen.contains(key)) std::abort();
        seen.insert(key);
    }
    return 0;
}
