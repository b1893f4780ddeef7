// TfrmBaseGene's side of the host's services (counter, validator, lookup window),
// the rights answer, the socket configuration and the run of a program's server
// module in this process.
#include "forms/BaseGene.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <exception>

#include "components/SelectPnl.h"
#include "forms/OptionDates.h"
#include "kv/Automation.h"
#include "kv/Library.h"
#include "kv/ServerModule.h"
#include "language/LibRTTI.h"
#include "localize/CodeConverter.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Mask.h"
#include "platform/SocketConnection.h"
#include "runtime/KVDownLoadNewFileU.h"
#include "runtime/LibStrs.h"
#include "runtime/VornikINI.h"

namespace kv {

namespace {

std::string Std(const QString& text) { return text.toStdString(); }
QString Text(const Variant& value) { return QString::fromStdString(value.ToString()); }

// The code page number of a configured code page ("936", "950", "437").
int CodePageNumber(const QString& codePage) {
    bool ok = false;
    const int n = codePage.toInt(&ok);
    // A code page that does not read as a whole number, the empty text included, falls back to
    // 936. So "437" gives 437 and "" gives 936.
    return ok ? n : 936;
}

// The text of a value from outside, empty for one that is no text (an array, an
// object): an answer of the wrong shape reads as an empty answer.
QString ScalarText(const Variant& value) {
    // Arrays and dispatch objects are turned away before any conversion is tried. A value whose
    // conversion to text throws also comes back as empty text.
    if (value.IsArray() || value.Type() == VarType::Dispatch) return QString();
    try {
        return Text(value);
    } catch (const std::exception&) {
        return QString();
    }
}

bool IsNonEmptyArray(const Variant& value) {
    // True only for a one-dimensional array with at least one element. Bounds 0..0 count; bounds
    // 0..-1 do not.
    return value.IsArray() && value.DimCount() == 1 && value.HighBound() >= value.LowBound();
}

}  // namespace

QStringList LookupRowColumns(const Variant& row, bool allColumns) {
    QStringList columns;
    const int high = allColumns ? row.HighBound() : std::min(row.HighBound(), row.LowBound() + 3);
    for (int i = row.LowBound(); i <= high; ++i) columns << Text(row[i]);
    return columns;
}

// ---- conversion at the server boundary ---------------------------------------------------

Variant TfrmBaseGene::ToDatabase(const Variant& value) {
#if KV_EDITION >= 9
    return KvConverter->ToServer(value);
#else
    const int kind = KvConverter->DBConvertKind();
    // The outgoing direction reverses the database conversion kind. ckBig5ToGB becomes ckGBToBig5
    // and ckGBToBig5 becomes ckBig5ToGB; any other kind becomes ckNone.
    const int reverse = kind == ckBig5ToGB ? ckGBToBig5 : kind == ckGBToBig5 ? ckBig5ToGB : ckNone;
    try {
        return KvConverter->ConvertValue(reverse, value);
    } catch (const std::exception&) {
        // A failed conversion sends the value as it came, so the caller still gets a value.
        return value;
    }
#endif
}

Variant TfrmBaseGene::FromDatabase(const Variant& value) {
#if KV_EDITION >= 9
    return KvConverter->FromServer(value);
#else
    try {
        // The incoming direction applies the conversion kind unchanged, the opposite of
        // ToDatabase. A failure again yields the value as given.
        return KvConverter->ConvertValue(KvConverter->DBConvertKind(), value);
    } catch (const std::exception&) {
        return value;
    }
#endif
}

// ---- services ------------------------------------------------------------------------------

void TfrmBaseGene::ConnectHostServices() {
    // Only outside a library is the host object created here. In a library, FHostObject is used as
    // it stands.
    if (!IsLibrary()) {
        try {
            FHostObject = CreateOleObject(kWorkCenterManagerProgId);
        } catch (const std::exception&) {
            // A failed creation leaves FHostObject empty.
            FHostObject = Variant();
        }
    }
    try {
        FCounterService = FHostObject.Get("Com_Counter");
        // The empty-name call loads FSettingsCache, so KVN002 can then be read from it. If loading
        // throws, the counter service is dropped along with the title.
        GetSysParam(QString());
        FSystemTitle = GetSysParam(QStringLiteral("KVN002"));
    } catch (const std::exception&) {
        FCounterService = Variant();
    }
    try {
        FValidatorService = FHostObject.Get("Com_Validator");
    } catch (const std::exception&) {
        FValidatorService = Variant();
    }
}

void TfrmBaseGene::ConnectLookupService() {
    // The lookup service is taken only when the bit with value 4 is set in FLookupFlags; otherwise
    // FLookupService is left as it is.
    if (!(FLookupFlags & 4)) return;
    try {
        FLookupService = FHostObject.Get("Com_F2Window");
    } catch (const std::exception&) {
        FLookupService = Variant();
    }
}

// An empty name loads the settings cache from the counter service and returns empty text. Any
// other name is looked up in that cache.
QString TfrmBaseGene::GetSysParam(const QString& name) {
    if (name.isEmpty()) {
        if (IsEmptyValue(FCounterService)) return QString();
        // Filling the cache may raise: ConnectHostServices treats that as a
        // counter service it cannot use.
        const Variant answer = FCounterService.Call("GetSysInfo", Variant(Std(FCompanyID)));
        // The answer is read as a two-row table: the first row holds names, the second row values,
        // one column per setting. Each column becomes a "name=value" line. Lines are appended
        // without clearing, so after a second load the earlier line still wins the search below.
        if (answer.IsArray() && answer.DimCount() == 2)
            for (int i = answer.LowBound(2); i <= answer.HighBound(2); ++i)
                FSettingsCache.append(Text(answer.At(answer.LowBound(1), i)) + QLatin1Char('=') +
                                      Text(answer.At(answer.LowBound(1) + 1, i)));
        // FSettingsLoaded is set even when the answer held no table.
        FSettingsLoaded = true;
        return QString();
    }
    QString value;
    // The search is case-insensitive on "name=", so "sys001" finds "SYS001=1" and yields "1". The
    // '=' keeps "Sys00" from matching "Sys001=...".
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : FSettingsCache)
        if (line.startsWith(prefix, Qt::CaseInsensitive)) {
            value = line.mid(prefix.size());
            break;
        }
    // A missing or empty value is returned unconverted. In edition 9 only, SYS007 to SYS010 get
    // built-in captions instead.
    if (value.isEmpty()) {
        const QString upper = name.toUpper();
#if KV_EDITION >= 9
        static const char* const kEnglish[] = {"Inv.Cate.1", "Inv.Cate.2", "Inv.Cate.3", "Inv.Cate.4"};
        static const char* const kChinese[] = {"商品分类方式一", "商品分类方式二", "商品分类方式三",
                                               "商品分类方式四"};
        // i from 0 to 3 builds "SYS007" to "SYS010" (7+i padded to three digits). UI code page 437
        // picks the English caption, any other code page the other set.
        for (int i = 0; i < 4; ++i)
            if (upper == QStringLiteral("SYS%1").arg(7 + i, 3, 10, QLatin1Char('0')))
                return GetUICodePage() == QLatin1String("437") ? QString::fromLatin1(kEnglish[i])
                                                                : QString::fromUtf8(kChinese[i]);
#endif
        return value;
    }
    // Only text that was found goes through FromDatabase, and only when TextsConverted is set.
    if (TextsConverted) value = Text(FromDatabase(Variant(Std(value))));
    return value;
}

int TfrmBaseGene::GetDateFormatKind() {
    bool ok = false;
    const int kind = GetSysParam(QStringLiteral("Sys001")).trimmed().toInt(&ok);
    // Sys001 is trimmed first; a missing or non-numeric value gives date type 1.
    return ok ? kind : 1;
}

QString TfrmBaseGene::GetDateSeparator() {
    const QString separator = GetSysParam(QStringLiteral("Sys002"));
    // An empty or missing Sys002 gives "/".
    return separator.isEmpty() ? QStringLiteral("/") : separator;
}

bool TfrmBaseGene::QueryTableRow(const QString& table, const QString& key, bool query, Variant& row,
                                 const Variant& params) {
    try {
        Variant converted = ToDatabase(params);
        // Without a validator nothing is found, and callers read false as "not found".
        if (IsEmptyValue(FValidatorService)) return false;
        try {
            // A failure while setting these properties is ignored so the query still runs.
            // BaseLimited is sent as bytes in the database code page.
            FValidatorService.Set("ProductID", Variant(static_cast<std::int32_t>(FProductID)));
            FValidatorService.Set("BaseLimited",
                                  WideToCodePage(Variant(Std(FBaseLimited)), CodePageNumber(KvConverter->DBCodePage())));
        } catch (const std::exception&) {
        }
        // query picks QueryData, otherwise CheckValue. row receives the answer, and the call's
        // result read as a boolean is the found flag.
        const bool found = FValidatorService
                               .Call(query ? "QueryData" : "CheckValue", Variant(Std(table)), Variant(Std(key)),
                                     Variant(Std(FDbName)), converted, row)
                               .ToBool();
        if (TextsConverted) row = FromDatabase(row);
        return found;
    } catch (const std::exception&) {
        // Any exception, from conversion or from the call, reads as not found.
        return false;
    }
}

bool TfrmBaseGene::CheckTableValue(const QString& table, const Variant& key, const QString& kind, int index,
                                   Variant& result, const Variant& params) {
#if KV_EDITION >= 9
    // The user is leaving: nothing is checked and nothing is said.
    if (btnCancel && ActiveControl() == btnCancel) return true;
#endif
    Variant rows;
    // With empty params no query runs and rows stays empty, so the check passes with an empty
    // result.
    if (!IsEmptyValue(params)) {
        // Index -2 asks for QueryData; any other index asks for CheckValue.
        if (!QueryTableRow(table, Text(key), index == -2, rows, params)) {
            const QString notFound = FMessages.MessageText(QStringLiteral("I"), QStringLiteral("000008"));
            // Kind "E" shows an error and "W" a warning, each with the catalogue text I/000008 as
            // its parameter. Any other kind fails without a message.
            if (kind == QLatin1String("E"))
                ShowMessageCode(QStringLiteral("E;000001;") + notFound);
            else if (kind == QLatin1String("W"))
                ShowMessageCode(QStringLiteral("W;000004;") + notFound);
            return false;
        }
    }
    result = Variant();
    if (IsEmptyValue(rows)) return true;
    // A one-dimensional answer with index in its bounds gives that element. Otherwise, including
    // index -1 or -2, the whole answer is returned. Rows with bounds 0..5 and index 2 give
    // rows[2].
    if (rows.IsArray() && rows.DimCount() == 1 && index >= rows.LowBound() && index <= rows.HighBound())
        result = rows[index];
    else
        result = rows;
    return true;
}

void TfrmBaseGene::FetchLookupData(const QString& table, const QString& key, Variant& result, bool multiple,
                                   const QString& extra, const Variant& params) {
    // The result is cleared first, so every early return and every failure leaves it empty.
    result = Variant();
    if (IsEmptyValue(FLookupService) || IsEmptyValue(params)) return;
#if KV_EDITION >= 9
    // The request has elements 0..18 in edition 9 and 0..16 otherwise. The two extra slots carry
    // the host object and the user ID.
    Variant request = Variant::Array(0, 18);
#else
    Variant request = Variant::Array(0, 16);
#endif
    request[0] = Variant(Std(table));
    request[1] = Variant(Std(key));
    // Only params and the extra text go through ToDatabase; the other texts are sent as they
    // stand.
    request[2] = ToDatabase(params);
    request[3] = Variant(multiple);
    request[4] = ToDatabase(Variant(Std(extra)));
    request[5] = Variant(Std(FCompanyID));
    request[6] = Variant(Std(FDbName));
    request[7] = Variant(static_cast<std::int32_t>(Handle()));
    request[8] = Variant(std::int32_t{1});
    request[9] = Variant(false);
    request[10] = Variant(static_cast<std::int32_t>(FProductID));
    request[11] = Variant("");
    request[12] = Variant("");
    request[13] = Variant("");
    request[14] = WideToCodePage(Variant(Std(FBaseLimited)), CodePageNumber(KvConverter->DBCodePage()));
    // FRightsFlagB goes in slot 15 and FRightsFlagA in slot 16.
    request[15] = Variant(FRightsFlagB);
    request[16] = Variant(FRightsFlagA);
#if KV_EDITION >= 9
    request[17] = FHostObject;
    request[18] = Variant(Std(FUserID));
#endif
    try {
        Variant answer = FLookupService.Call("F2GetData", request);
        result = TextsConverted ? FromDatabase(answer) : answer;
    } catch (const std::exception& e) {
        // The error is recorded and the result stays empty.
        RecordError(QString::fromUtf8(e.what()));
        result = Variant();
    }
}

void TfrmBaseGene::LookupToControl(TWinControl* control, const QString& table, const QString& key) {
    // A single-value lookup for the panel's edits, with empty-text params, no extra text and at
    // most four columns.
    LookupToPanel(control, table, false, QString(), Variant(""), key);
}

void TfrmBaseGene::LookupToPanel(TWinControl* control, const QString& table, bool allColumns, const QString& extra,
                                 const Variant& params, const QString& key) {
    TSelectPanel* panel = nullptr;
    // Walks up the owner chain from the control to the first TSelectPanel.
    for (TComponent* c = control; c && !panel; c = c->Owner()) panel = qobject_cast<TSelectPanel*>(c);
    // The control must be the panel's list view or one of its two edits. Anything else gets an
    // error dialog and no fetch.
    if (!panel || !control ||
        (control != panel->ListView() && control != panel->BeginEdit() && control != panel->EndEdit())) {
        ShowMessageDialog(BaseText(QStringLiteral("sBBM"),
                                   QStringLiteral("同学, 你吗帮帮忙, 这个 Procedure 是专门给TSelectPanel元件用的!")),
                          mtError, MsgDlgButton(mbOK));
        return;
    }
    if (control == panel->ListView()) {
        Variant answer;
        FetchLookupData(table, key, answer, true, extra, params);
        // Only a one-dimensional array of rows is used; any entry that is not itself a
        // one-dimensional array is skipped.
        if (!answer.IsArray() || answer.DimCount() != 1) return;
        for (int i = answer.LowBound(); i <= answer.HighBound(); ++i) {
            const Variant& row = answer[i];
            if (!row.IsArray() || row.DimCount() != 1) continue;
            const QStringList columns = LookupRowColumns(row, allColumns);
            // With UseDiscard, each row becomes one cell joined by panel->Discard(); otherwise
            // each column text gets a cell of its own.
            if (panel->UseDiscard())
                panel->ListView()->AddRow({columns.join(panel->Discard())});
            else
                panel->ListView()->AddRow(columns);
        }
        return;
    }
    Variant answer;
    // The edits ask for a single answer (multiple is false).
    FetchLookupData(table, key, answer, false, extra, params);
    if (IsEmptyValue(answer)) return;
    QString text;
    // Three answer shapes are accepted. With UseDiscard, the first row's columns are joined;
    // otherwise the first column of the first row is used; otherwise a scalar answer is used as
    // text. Any other array leaves the edit unchanged.
    if (panel->UseDiscard() && answer.IsArray() && IsNonEmptyArray(answer) && answer[answer.LowBound()].IsArray())
        text = LookupRowColumns(answer[answer.LowBound()], allColumns).join(panel->Discard());
    else if (IsNonEmptyArray(answer) && IsNonEmptyArray(answer[answer.LowBound()]))
        text = Text(answer[answer.LowBound()][answer[answer.LowBound()].LowBound()]);
    else if (!answer.IsArray())
        text = Text(answer);
    else
        return;
    static_cast<TMaskEdit*>(control)->SetTextValue(text);
}

QString TfrmBaseGene::PickDate(const QString& text, bool wholeDate) {
    // Without the host's date picker the date in the field stays as it is.
    if (IsEmptyValue(FLookupService)) return text;
    const int dateType = GetDateFormatKind();
    const QString separator = GetDateSeparator();
    // The picker starts at the field's date when it holds one, read in the date
    // type the user sees, else at today.
    const QString stored = ToStoredDate(text, DateStyle()).value_or(QString());
    int year = 0, month = 0, day = 0;
    DecodeDate(Today(), year, month, day);
    // A stored date is used as the start only when it has exactly eight characters. Otherwise
    // today is formatted as a four-digit year followed by a two-digit month and a two-digit day.
    const QString start = stored.size() == 8 ? stored : QString::asprintf("%04d%02d%02d", year, month, day);
    try {
        const Variant answer = FLookupService.Call(
            "ShowInputDay", Variant::ArrayOf({Variant(dateType > 3), Variant(Std(start)), Variant(Std(FDbName))}));
        const QString picked = Text(answer).trimmed();
        // An empty answer keeps the field's text.
        if (picked.isEmpty()) return text;
        const TDateTime date = StorageToDate(picked);
        // wholeDate chooses the full date; otherwise only year and month are formatted, both in
        // the configured type and separator.
        return wholeDate ? FormatDate(dateType, separator, date) : FormatYearMonth(dateType, separator, date);
    } catch (const std::exception& e) {
        RecordError(QString::fromUtf8(e.what()));
        return text;
    }
}

#if KV_EDITION >= 9
Variant TfrmBaseGene::GetCounterValue(const QString& name, const Variant& argument) {
    if (IsEmptyValue(FCounterService)) return Variant();
    try {
        // The counter name is upper-cased, and company and database are passed as one two-element
        // array.
        Variant answer = FCounterService.Call("GetCounter", Variant(Std(name.toUpper())), argument,
                                              Variant::ArrayOf({Variant(Std(FCompanyID)), Variant(Std(FDbName))}));
        return TextsConverted ? FromDatabase(answer) : answer;
    } catch (const std::exception& e) {
        RecordError(QString::fromUtf8(e.what()));
        return Variant();
    }
}
#endif

void TfrmBaseGene::ApplyRights(const Variant& answer) {
    // element yields an empty Variant for a non-array answer or an index out of bounds. A
    // malformed answer therefore gives empty fields rather than an exception.
    auto element = [&](int i) -> Variant {
        if (!answer.IsArray() || answer.DimCount() != 1 || i < answer.LowBound() || i > answer.HighBound())
            return Variant();
        return answer[i];
    };
    const QString first = ScalarText(element(1));
    FRightsFields.clear();
    // Exactly six comma-separated fields are kept, counted from 1, so FRightsFields[3] is the
    // fourth field.
    for (int i = 1; i <= 6; ++i) FRightsFields << FieldAt(first, QStringLiteral(","), i);
    FRightsText = FRightsFields[3];
    FRightsPart2 = element(2);
    FRightsPart3 = element(3);
    // Offsets 6 and 7 of the fourth field set the flags. Anything but "N", including a character
    // that is not there, turns a flag on. "YYYYYYNY" gives A false and B true.
    FRightsFlagA = FRightsText.mid(6, 1) != QLatin1String("N");
    FRightsFlagB = FRightsText.mid(7, 1) != QLatin1String("N");
    FBaseLimited = CountedListText(ScalarText(element(4)), element(5));
    // AfterRightsLoaded runs only after every rights field is set.
    AfterRightsLoaded();
}

void TfrmBaseGene::SetProgramCode(const QString& code) {
    FProgramCode = code.toUpper();
    // "ab" becomes program code "AB" and server class "ABS.Class1".
    FServerClassName = FProgramCode + QStringLiteral("S.Class1");
    try {
        Variant row;
        // The program is looked up in ADMMB with key "01" through CheckValue, since query is
        // false.
        if (QueryTableRow(QStringLiteral("ADMMB"), QStringLiteral("01"), false, row,
                          Variant::ArrayOf({Variant(Std(FProgramCode))}))) {
            // The name at offset 7 is used only when the row has more than seven columns and the
            // UI code page is 437. A "Y" at offset 4 turns logging on.
            const bool english = row.HighBound() - row.LowBound() + 1 > 7 && GetUICodePage() == QLatin1String("437");
            FProgramName = Text(row[row.LowBound() + (english ? 7 : 0)]);
            FWantLog = Text(row[row.LowBound() + 4]) == QLatin1String("Y");
        } else {
            // When the program is not found, the name is cleared but FWantLog keeps its previous
            // value.
            FProgramName.clear();
        }
    } catch (const std::exception&) {
        // After an exception, the program code stands as the name and logging is off.
        FProgramName = FProgramCode;
        FWantLog = false;
    }
    FCaptionName = FProgramName;
}

bool TfrmBaseGene::ConfigureSocket() {
    try {
        // The connection is closed before the configuration is read, so every failure below leaves
        // it disconnected.
        MainMidas->SetConnected(false);
        TVornikIniC config;
        if (!config.ErrorCode().isEmpty()) {
            ShowMessageCode(config.ErrorCode());
            return false;
        }
        // Any message code already recorded stops the setup; only the first code of the ";
        // "-separated log is shown.
        if (!FMessages.MessageCodes().isEmpty()) {
            // An error of this initialisation is shown again where the
            // connection gives up because of it.
            ShowMessageCode(FieldAt(FMessages.MessageCodes(), QStringLiteral("; "), 1));
            return false;
        }
        const Variant& servers = config.ServerList();
        // Without a usable server table the setup still reports success and keeps the earlier
        // address and port.
        if (!servers.IsArray() || servers.DimCount() != 2 || servers.HighBound(2) < servers.LowBound(2)) return true;
        // The first column holds the address in row 1 and the port in row 2.
        MainMidas->SetAddress(Text(servers.At(servers.LowBound(1), servers.LowBound(2))));
        MainMidas->SetObjectBroker(nullptr);
        MainMidas->SetPort(servers.At(servers.LowBound(1) + 1, servers.LowBound(2)).ToInt());
        return true;
    } catch (const std::exception& e) {
        RecordError(QString::fromUtf8(e.what()));
        return false;
    }
}

// ---- the server module -----------------------------------------------------------------------

bool TfrmBaseGene::ServerModuleReady(const QString& file) {
    // The host's listing of the central copy, which the new-file check compares
    // with; a host that cannot list it describes no central copy.
    Variant listing;
    try {
        // The file name is lower-cased for the host. A failed call leaves the listing empty.
        listing = FHostObject.Call("GetFileList", Variant::ArrayOf({Variant(Std(QFileInfo(file).fileName().toLower()))}));
    } catch (const std::exception&) {
    }
    QString errorText;
    // The callback answers true only when the user picks Retry in the Abort/Retry dialog.
    const bool ready = CheckServerModuleFile(listing, file, errorText, [](const QString& message) {
        return MessageDlg(message, mtError, MsgDlgButton(mbAbort) | MsgDlgButton(mbRetry)) == mrRetry;
    });
    if (!ready && !errorText.isEmpty()) RecordError(errorText);
    return ready;
}

bool TfrmBaseGene::RunServerJob(const QString& jobNo, const QString& programCode, const QString& fileBase,
                                const Variant& flag, const Variant& conditions, const QString& dbName,
                                const QString& jobKind, const QString& /*serverClassName*/, const QString& userID,
                                const QString& companyID, const QString& extName) {
    // Pending UI events are handled before the search and again after the run.
    QCoreApplication::processEvents();
    QStringList folders;
    TVornikIniS().GetWorkDLLPaths(folders);
    const QString moduleName = programCode + QStringLiteral("S.so");
    auto fileIn = [&](const QString& folder) { return IncludeTrailingSeparator(folder) + moduleName; };
    QString module;
    QString packageFolder;
    for (const QString& folder : folders) {
        // Remembers the first folder whose upper-cased path contains "S_PKG", whether or not it
        // holds the module.
        if (packageFolder.isEmpty() && folder.toUpper().contains(QLatin1String("S_PKG"))) packageFolder = folder;
        const QString file = fileIn(folder);
        // The first folder where the file exists and passes the readiness check wins.
        if (QFileInfo::exists(file) && ServerModuleReady(file)) {
            module = file;
            break;
        }
    }
    // When no folder held a ready module, the readiness check decides for the path in the package
    // folder, or in the first folder when there is none.
    if (module.isEmpty()) {
        if (folders.isEmpty()) return false;
        const QString file = fileIn(packageFolder.isEmpty() ? folders.front() : packageFolder);
        if (!ServerModuleReady(file)) return false;
        module = file;
    }

    std::string loadError;
    void* library = LoadLibraryByName(Std(module), &loadError);
    if (!library) {
        RecordError(QString::fromStdString(loadError));
        return false;
    }
    auto getController = reinterpret_cast<GetSvrControllerFn>(GetProcAddress(library, kGetSvrControllerExport));
    // A missing export or a null controller fails without recording an error.
    if (!getController) return false;
    TSvrController* controller = getController();
    if (!controller) return false;
    bool ok = true;
    try {
        // Any kind other than "B", in any case, gets the twelve-element argument list. "B" gets
        // seven elements in a different order, with conditions before dbName.
        if (jobKind.toUpper() != QLatin1String("B")) {
            controller->RunJob(Variant::ArrayOf(
                {Variant(Std(jobNo)), Variant(Std(extName)), Variant(Std(companyID)), Variant(Std(userID)),
                 Variant(Std(dbName)), conditions, flag, Variant(Std(jobKind.toUpper())), Variant(Std(fileBase)),
                 Variant(static_cast<std::int32_t>(FProductID)), Variant(FRequestBuilt),
                 Variant(Std(GetUICodePage()))}));
        } else {
            controller->RunJob(Variant::ArrayOf({Variant(Std(jobNo)), Variant(Std(companyID)), Variant(Std(userID)),
                                                 conditions, Variant(Std(dbName)), Variant(Std(fileBase)),
                                                 Variant(static_cast<std::int32_t>(FProductID))}));
        }
    } catch (const std::exception& e) {
        RecordError(QString::fromUtf8(e.what()));
        ok = false;
    }
    try {
        // Finish runs even after RunJob failed. Its error is recorded but does not change the
        // result.
        controller->Finish();
    } catch (const std::exception& e) {
        RecordError(QString::fromUtf8(e.what()));
    }
    controller->Release();
    // The library stays loaded: what the module handed out may still be in use
    // (see kv/Library.h).
    QCoreApplication::processEvents();
    // The result reflects only whether RunJob raised.
    return ok;
}

}  // namespace kv
