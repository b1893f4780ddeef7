#include "forms/BaseGeneU.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"
#include "localize/CodeConverter.h"
#include "runtime/LibStrs.h"

namespace kv {

// ---- kinds, buttons and captions ----------------------------------------------

TMsgDlgType MessageKindType(const QString& kind) {
    if (kind == u"C" || kind == u"D" || kind == u"W") return mtWarning;
    if (kind == u"E") return mtError;
    if (kind == u"I") return mtInformation;
    if (kind == u"Q") return mtConfirmation;
    return mtCustom;
}

TMsgDlgButtons MessageKindButtons(const QString& kind) {
    if (kind == u"C" || kind == u"Q" || kind == u"W") return mbOKCancel;
    if (kind == u"D") return mbYesNoCancel;
    return MsgDlgButton(mbOK);
}

QString MessageButtonCaption(const QString& buttonName) {
    static const struct {
        const char16_t* Name;
        const char16_t* Caption;
    } kCaptions[] = {
        {u"Yes", u"是(&Y)"},      {u"No", u"否(&N)"},        {u"OK", u"确定"},
        {u"Cancel", u"取消"},     {u"Abort", u"中断(&A)"},   {u"Retry", u"重试(&R)"},
        {u"Ignore", u"忽略(&I)"}, {u"All", u"全部(&A)"},     {u"NoToAll", u"全否(&o)"},
        {u"YesToAll", u"全是(&A)"}, {u"Help", u"帮助(&H)"},
    };
    for (const auto& c : kCaptions)
        if (buttonName == QStringView(c.Name)) return QString::fromUtf16(c.Caption);
    return {};
}

void PostLeftButtonUp(TControl* control) {
    // Posted, not sent: it arrives after the dialog's own events, and is dropped
    // when the control is gone by then.
    if (control) PostMessage(control, WM_LBUTTONUP);
}

IGeneMessageSite::~IGeneMessageSite() = default;

// ---- the message path -----------------------------------------------------------

namespace {

const QString kCodeSeparator = QStringLiteral(";");
const QString kLogSeparator = QStringLiteral("; ");

// Blanks and control characters off both ends, as the classic Trim does.
QString TrimControls(const QString& text) {
    qsizetype first = 0, last = text.size();
    while (first < last && text[first].unicode() <= ' ') ++first;
    while (last > first && text[last - 1].unicode() <= ' ') --last;
    return text.mid(first, last - first);
}

// The catalogue's answer as text; single-byte answers are in the database's code page.
QString AnswerText(const Variant& answer, const TCodeConverter* converter) {
    if (answer.Type() != VarType::Bytes) return VarToStr(answer);
    const int codePage = converter ? converter->DBCodePage().toInt() : 936;
    std::string utf8;
    if (CodePageToUnicode(answer.ToString(), codePage, utf8)) return QString::fromStdString(utf8);
    return VarToStr(answer);
}

// A conversion failure must not cost the user the message: the text stays as it is.
QString ConvertedOrKept(TCodeConverter* converter, int kind, const QString& text) {
    if (!converter) return text;
    try {
        return converter->ConvertText(kind, text);
    } catch (const std::exception&) {
        return text;
    }
}

}  // namespace

TGeneMessages::TGeneMessages(IGeneMessageSite& site, TWinControl* lastFocused)
    : FSite(site), FLastFocused(lastFocused) {}

QString TGeneMessages::MessageText(const QString& kind, const QString& id) {
    TCodeConverter* converter = FSite.MessageConverter();
    const Variant host = FSite.MessageHostObject();
    QString text;
    bool answered = false;
    if (host.Type() == VarType::Dispatch && host.ToDispatch()) {
        // A catalogue that fails (no such member, an error of its own) is no
        // catalogue: the message still reaches the user with its kind and id.
        try {
            text = AnswerText(host.Call("GetMessage", Variant(kind.toStdString()), Variant(id.toStdString())), converter);
            answered = true;
        } catch (const std::exception&) {
        }
    }
    if (!answered)
        text = Format(QStringLiteral("Can not Get Message\rType= %s, ID= %s "),
                      {Variant(kind.toStdString()), Variant(id.toStdString())});
    return ConvertedOrKept(converter, converter ? converter->DBConvertKind() : ckNone, text);
}

void TGeneMessages::ShowMessageCode(const QString& code) {
    if (CancelIsActive()) return;
    if (code.isEmpty()) {
        ClearLogs();
        return;
    }
    AppendCode(code);
    QString rest = code;
    const QString kind = CutField(rest, kCodeSeparator);
    QString id = CutField(rest, kCodeSeparator);
    bool isNumber = false;
    const bool shown = id.toInt(&isNumber) > 0 && isNumber;

    // Always ten arguments, the first at least an empty text; parameters past the
    // tenth are not carried.
    std::vector<Variant> params;
    do {
        params.emplace_back(CutField(rest, kCodeSeparator).toStdString());
    } while (!rest.isEmpty() && params.size() < kMaxCodeParameters);
    params.resize(kMaxCodeParameters);

    // Only the silence mark goes: any other id is looked up as it was given.
    if (!shown && id.startsWith(u'-')) id.remove(0, 1);
    const QString text = FormatOrFallback(MessageText(kind, id), params);
    AppendText(text);
    if (shown) ShowDialog(text, MessageKindType(kind), MsgDlgButton(mbOK));
}

void TGeneMessages::RecordError(const QString& text) {
    if (CancelIsActive()) return;
    const QString trimmed = TrimControls(text);
    if (trimmed.isEmpty()) {
        ClearLogs();
        return;
    }
    AppendCode(QStringLiteral("E;-1"));
    AppendText(trimmed);
}

TModalResult TGeneMessages::ShowMessageById(const QString& kind, const QString& id, const std::vector<Variant>& params,
                                            int lastIndex, TMsgDlgButtons buttons) {
    // A last index past the array cannot name arguments that are not there.
    const auto count = static_cast<std::size_t>(std::clamp(lastIndex + 1, 0, static_cast<int>(params.size())));
    const std::vector<Variant> args(params.begin(), params.begin() + static_cast<std::ptrdiff_t>(count));
    const QString text = FormatOrFallback(MessageText(kind, id), args);
    return ShowDialog(text, MessageKindType(kind), !buttons.Empty() ? buttons : MessageKindButtons(kind));
}

TModalResult TGeneMessages::ShowDialog(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    // A page change asks its checks quietly; only errors stop it visibly.
    if (FPageChanging && type != mtError) return mrNone;
    TCodeConverter* converter = FSite.MessageConverter();
    TModalResult result = mrNone;
    {
        const std::unique_ptr<TForm> dialog(CreateMessageDialog(text, type, buttons));
        dialog->SetCaption(FSite.MessageCaption());
        if (!converter || converter->UICodePage() != u"437") LocalizeButtons(dialog.get());
        TCodeConverter::SetConvertFont(converter ? converter->UIConvertKind() : ckNone, dialog->Font());
        if (auto* messageForm = dynamic_cast<TMessageForm*>(dialog.get())) messageForm->ArrangeControls();
        result = dialog->ShowModal();
    }
    if (TWinControl* active = FSite.MessageActiveControl()) FSite.ReleaseMouseCapture(active);
    if (type == mtError && FLastFocused && FLastFocused->CanFocus()) FSite.FocusMessageControl(FLastFocused);
    return result;
}

bool TGeneMessages::CancelIsActive() const {
#if KV_EDITION >= 9
    TWinControl* cancel = FSite.MessageCancelButton();
    return cancel && FSite.MessageActiveControl() == cancel;
#else
    // The earlier edition reports messages even while the user is leaving.
    return false;
#endif
}

void TGeneMessages::ClearLogs() {
    FMessageCodes.clear();
    FMessageTexts.clear();
    FDistinctTexts.clear();
}

void TGeneMessages::AppendCode(const QString& code) { FMessageCodes += code + kLogSeparator; }

void TGeneMessages::AppendText(const QString& text) {
    // Whole texts are compared: a short text that happens to stand inside a
    // longer one is a message of its own.
    if (FDistinctTexts.contains(text)) return;
    FDistinctTexts.append(text);
    FMessageTexts += text + kLogSeparator;
}

QString TGeneMessages::FormatOrFallback(const QString& text, const std::vector<Variant>& args) {
    try {
        return Format(text, args);
    } catch (const EFormatError&) {
        QString fallback = text + u'\r';
        for (const Variant& arg : args) {
            try {
                fallback += VarToStr(arg);
            } catch (const EFormatError&) {
                // An argument no text can show stands as nothing.
            }
            fallback += kCodeSeparator;
        }
        return fallback;
    }
}

void TGeneMessages::LocalizeButtons(TComponent* dialog) {
    TCodeConverter* converter = FSite.MessageConverter();
    const int kind = converter ? converter->UIConvertKind() : ckNone;
    for (int i = 0; i < dialog->ComponentCount(); ++i) {
        auto* button = qobject_cast<TButton*>(dialog->Components(i));
        if (!button) continue;
        const QString caption = MessageButtonCaption(button->Name());
        if (!caption.isNull()) button->SetCaption(ConvertedOrKept(converter, kind, caption));
    }
}

}  // namespace kv
